// Layout mode and word boxes end to end: small tables drawn in awkward orders, each with the
// grid a reader expects in the text file beside it.
#include <gtest/gtest.h>

#include <string>

#include "common/ExpectedText.h"
#include "facade/AppLibrary.h"
#include "text/ExtractionOptions.h"

namespace {

using Orvane::TPDFLibrary;

const std::string cDir = std::string(PDF_FIXTURES_DIR) + "/layout/";

std::u16string Widen(const std::string& S) {
    return std::u16string(S.begin(), S.end());
}

std::u16string Expected(const std::string& Name) {
    return ExpectedPageText(cDir + Name + ".txt");
}

std::u16string Page(const std::string& File, int Mode, int Options = 0) {
    TPDFLibrary Lib;
    Lib.SetTextMode(Mode);
    return Lib.ExtractFilePageText(Widen(File), u"", 1, Options);
}

TEST(Layout, FixturesKeepRowsAndColumns) {
    for (const char* Name : {"table-by-column", "wrapped-cell", "superscript", "side-by-side",
                             "right-aligned", "rotated-table"}) {
        const std::u16string Want = Expected(Name);
        ASSERT_FALSE(Want.empty()) << Name;
        EXPECT_EQ(Page(cDir + Name + ".pdf", Orvane::tmLayout), Want) << Name;
    }
}

TEST(Layout, WordBoxesFromTheTopLeftCornerInTheModesOrder) {
    // Courier at 10 points: 6 points a character; the page is 800 high, so a baseline at
    // y = 700 gives a box from 92 (ascent) to 102 (descent).
    const std::string File = cDir + "table-by-column.pdf";
    const std::u16string Content = Page(File, Orvane::tmContent, Orvane::cWordBoxesTSV);
    EXPECT_EQ(Content.substr(0, Content.find(u"\r\n", Content.find(u"\r\n") + 2) + 2),
              u"1\t50\t92\t74\t102\t10\tItem\r\n1\t50\t106\t86\t116\t10\tApples\r\n");
    // In layout mode they come row by row: Item, then Qty beside it.
    const std::u16string Json = Page(File, Orvane::tmLayout, Orvane::cWordBoxesJSON);
    const size_t Second = Json.find(u"\r\n") + 2;
    EXPECT_EQ(
        Json.substr(0, Second),
        u"{\"page\":1,\"x0\":50,\"y0\":92,\"x1\":74,\"y1\":102,\"size\":10,\"text\":\"Item\"}\r\n");
    EXPECT_EQ(Json.find(u"\"text\":\"Qty\""), Json.find(u"\"text\"", Second));
    // Every word once, in both orders.
    size_t Lines = 0;
    for (size_t At = 0; (At = Json.find(u"\r\n", At)) != std::u16string::npos; At += 2) ++Lines;
    EXPECT_EQ(Lines, 12u);
}

} // namespace
