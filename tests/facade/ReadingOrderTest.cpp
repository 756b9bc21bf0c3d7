// Reading order end to end: each fixture page draws its lines in some order and says, in the
// text file beside it, how a person reads them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/ExpectedText.h"
#include "facade/AppLibrary.h"
#include "text/ExtractionOptions.h"

namespace {

using Orvane::TPDFLibrary;

const std::string cDir = std::string(PDF_FIXTURES_DIR) + "/order/";

std::u16string Widen(const std::string& S) {
    return std::u16string(S.begin(), S.end());
}

std::u16string Expected(const std::string& Name) {
    return ExpectedPageText(cDir + Name + ".txt");
}

// The non-empty lines of a text, to compare orders whatever the spacing.
std::vector<std::u16string> Lines(const std::u16string& Text) {
    std::vector<std::u16string> Out;
    size_t Start = 0;
    while (Start <= Text.size()) {
        size_t End = Text.find(u"\r\n", Start);
        if (End == std::u16string::npos) End = Text.size();
        std::u16string Line = Text.substr(Start, End - Start);
        while (!Line.empty() && Line.back() == u' ') Line.pop_back();
        while (!Line.empty() && Line.front() == u' ') Line.erase(0, 1);
        if (!Line.empty()) Out.push_back(Line);
        Start = End + 2;
    }
    return Out;
}

std::u16string Page(const std::string& Name, int Mode) {
    TPDFLibrary Lib;
    Lib.SetTextMode(Mode);
    return Lib.ExtractFilePageText(Widen(cDir + Name + ".pdf"), u"", 1, 0);
}

TEST(ReadingOrder, FixturesReadAsAPersonReadsThem) {
    const struct {
        const char* Name;
        // The content draws the lines in another order, so content order gets it wrong.
        bool Scrambled;
    } Cases[] = {
        {"two-columns", false},     {"three-columns", false}, {"rows-across", true},
        {"columns-reversed", true}, {"shuffled-lines", true}, {"spanning-band", true},
        {"footer-first", true},     {"tagged", true},         {"rotated", true},
    };
    for (const auto& C : Cases) {
        const std::u16string Want = Expected(C.Name);
        ASSERT_FALSE(Want.empty()) << C.Name;
        EXPECT_EQ(Page(C.Name, Orvane::tmReading), Want) << C.Name;
        const std::u16string Content = Page(C.Name, Orvane::tmContent);
        if (C.Scrambled)
            EXPECT_NE(Lines(Content), Lines(Want)) << C.Name;
        else
            EXPECT_EQ(Lines(Content), Lines(Want)) << C.Name;
    }
}

TEST(ReadingOrder, StructureTreeOutranksGeometry) {
    // The tagged page's geometry alone reads the two left paragraphs before the sidebar;
    // its structure tree puts the sidebar second. With the tree cut off (the catalog entry
    // renamed) the geometry holds.
    std::ifstream In(cDir + "tagged.pdf", std::ios::binary);
    std::string Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    const size_t At = Bytes.find("/StructTreeRoot 6 0 R");
    ASSERT_NE(At, std::string::npos);
    Bytes.replace(At, 15, "/StructTreeRooX");
    const std::string Path = testing::TempDir() + "untagged-order.pdf";
    std::ofstream(Path, std::ios::binary) << Bytes;
    TPDFLibrary Lib;
    Lib.SetTextMode(Orvane::tmReading);
    const std::u16string Text = Lib.ExtractFilePageText(Widen(Path), u"", 1, 0);
    EXPECT_EQ(Lines(Text),
              (std::vector<std::u16string>{u"The opening paragraph", u"The closing paragraph",
                                           u"A sidebar the author puts second", u"9"}));
}

} // namespace
