// Damaged copies of small documents of our own, in each way files reach users damaged: junk
// before the header, a "startxref" a few bytes off, every offset of the table shifted, a file
// cut before its table or inside its last page. Both readers must mend each one: the page
// reader gives every page the intact file's text, the loader opens it and says it was
// rebuilt. A page whose objects were cut away fails on its own, with a code.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "direct/PageText.h"
#include "direct/DirectReader.h"
#include "common/PDFBuilder.h"
#include "facade/DocumentLoader.h"
#include "syntax/ListsAndStreams.h"

using namespace Orvane;
using PDFBuilder::TBuilder;

namespace {

const char* const cPageTexts[] = {"first page text", "second page text", "third page text"};

// Catalog and page tree first, the pages and their content after, so that a file cut near its
// end loses only the last page.
std::string ThreePages() {
    TBuilder B("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    B.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    B.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    B.Obj(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int I = 0; I < 3; ++I) {
        B.Obj(3 + I, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(7 + I) +
                         " 0 R /Resources << /Font << /F1 6 0 R >> >> >>");
        B.Stream(7 + I, "<<", "BT /F1 12 Tf 72 700 Td (" + std::string(cPageTexts[I]) + ") Tj ET");
    }
    return B.Tail(B.Table(10, "/Root 1 0 R")).Data();
}

std::string ReadFile(const std::string& Path) {
    std::ifstream F(Path, std::ios::binary);
    std::stringstream S;
    S << F.rdbuf();
    return S.str();
}

// The ways of damage, each applied to an intact file.
std::string JunkBeforeHeader(const std::string& Good) {
    return "From: gateway@example.org\r\nX-Scanned: clean\r\n\r\n" + Good;
}
std::string StartXRefOff(const std::string& Good, int64_t By) {
    const size_t Key = Good.rfind("startxref\n") + 10;
    const size_t End = Good.find('\n', Key);
    const int64_t X = std::stoll(Good.substr(Key, End - Key));
    return Good.substr(0, Key) + std::to_string(X + By) + Good.substr(End);
}
// Bytes inserted after the header line move every object and the table, while the table and
// "startxref" keep the old numbers: the table is still found (a few bytes off is within reach)
// but every entry points beside its object.
std::string EveryOffsetShifted(const std::string& Good) {
    const size_t Line = Good.find('\n') + 1;
    return Good.substr(0, Line) + "%%%%\n" + Good.substr(Line);
}
std::string CutBeforeTable(const std::string& Good) {
    return Good.substr(0, Good.rfind("xref"));
}

std::u16string Words(std::u16string Text) {
    std::u16string Out;
    for (char16_t C : Text) {
        if (C == u'\r' || C == u'\n') C = u' ';
        if (C == u' ' && (Out.empty() || Out.back() == u' ')) continue;
        Out += C;
    }
    while (!Out.empty() && Out.back() == u' ') Out.pop_back();
    return Out;
}

TVedadIVIPageText PageOf(const std::string& Data, int Page, const std::string& Password = "") {
    TBVDMemoryStream Stream(Data);
    return ExtractDirectPageText(Stream, Password, Page, 0);
}

struct TDamage {
    const char* Name;
    std::string Data;
};

std::vector<TDamage> DamagedCopies(const std::string& Good) {
    return {
        {"junk before the header", JunkBeforeHeader(Good)},
        {"startxref 15 bytes past the table", StartXRefOff(Good, 15)},
        {"startxref 40 bytes before the table", StartXRefOff(Good, -40)},
        {"every offset shifted by 5 bytes", EveryOffsetShifted(Good)},
        {"cut before its table", CutBeforeTable(Good)},
        {"junk before the header and cut before its table", JunkBeforeHeader(CutBeforeTable(Good))},
    };
}

} // namespace

TEST(DamagedFile, EveryWayGivesTheIntactText) {
    const std::string Good = ThreePages();
    for (int Page = 1; Page <= 3; ++Page) {
        const TVedadIVIPageText R = PageOf(Good, Page);
        ASSERT_EQ(R.Code, ptOkay);
        ASSERT_EQ(Words(R.Text), UTF8ToUTF16(cPageTexts[Page - 1]));
    }
    for (const TDamage& D : DamagedCopies(Good)) {
        SCOPED_TRACE(D.Name);
        for (int Page = 1; Page <= 3; ++Page) {
            const TVedadIVIPageText R = PageOf(D.Data, Page);
            EXPECT_EQ(R.Code, ptOkay) << "page " << Page << ": " << R.Reason;
            EXPECT_EQ(Words(R.Text), UTF8ToUTF16(cPageTexts[Page - 1])) << "page " << Page;
        }
        TBVDMemoryStream Stream(D.Data);
        TVedadIVIReader Reader(&Stream);
        ASSERT_EQ(Reader.ErrorCode(), ecNone);
        // The shifted table reads; the damage shows on the first object fetched through it.
        EXPECT_NE(Reader.FindDict("Root"), nullptr);
        EXPECT_TRUE(Reader.Repaired());

        TPDFDocument Doc;
        TBVDMemoryStream Whole(D.Data);
        ASSERT_EQ(Doc.LoadFromStream(Whole, u""), lrOkay);
        // The loader skips what stands before an object's number, so shifted offsets do not
        // stop it; it says all the same that the file is damaged.
        EXPECT_TRUE(Doc.Repaired());
        EXPECT_EQ(Doc.PageCount(), 3);
    }
    // A few bytes short of its table, "startxref" still finds it: nothing is rebuilt, and the
    // object before the table is not cut short (it used to be, and an encryption dictionary
    // there then refused every password).
    const std::string Near = StartXRefOff(Good, -25);
    EXPECT_EQ(Words(PageOf(Near, 3).Text), UTF8ToUTF16(cPageTexts[2]));
    // The intact file is never rebuilt.
    TBVDMemoryStream Stream(Good);
    TVedadIVIReader Reader(&Stream);
    ASSERT_NE(Reader.FindDict("Root"), nullptr);
    ASSERT_NE(Reader.GetObject(9, nullptr), nullptr);
    EXPECT_FALSE(Reader.Repaired());
}

TEST(DamagedFile, AnEncryptedFileIsNoWrongPassword) {
    // Used to be refused as a wrong password (404): its encryption dictionary and identifier
    // were never found.
    const std::string Good = ReadFile(PDF_FIXTURES_DIR "/security/r4-aes-128.pdf");
    ASSERT_FALSE(Good.empty());
    for (const TDamage& D : DamagedCopies(Good)) {
        SCOPED_TRACE(D.Name);
        const TVedadIVIPageText R = PageOf(D.Data, 1, "user-pw");
        EXPECT_EQ(R.Code, ptOkay) << R.Reason;
        EXPECT_EQ(Words(R.Text), u"Hello, sealed world");
        EXPECT_EQ(PageOf(D.Data, 1, "wrong").Code, ptPassword);
        TPDFDocument Doc;
        TBVDMemoryStream Whole(D.Data);
        EXPECT_EQ(Doc.LoadFromStream(Whole, u"user-pw"), lrOkay);
    }
    const std::string Near = StartXRefOff(Good, -25);
    EXPECT_EQ(Words(PageOf(Near, 1, "user-pw").Text), u"Hello, sealed world");
    TPDFDocument Doc;
    TBVDMemoryStream Whole(Near);
    EXPECT_EQ(Doc.LoadFromStream(Whole, u"user-pw"), lrOkay);
}

TEST(DamagedFile, ACutFileGivesThePagesThatSurvive) {
    // Cut inside the last page's content stream: pages 1 and 2 are whole, page 3 has lost its
    // content and fails on its own, with a code and a reason. Never empty text with code 0.
    const std::string Good = ThreePages();
    const std::string Cut = Good.substr(0, Good.find(cPageTexts[2]) + 5);
    for (int Page = 1; Page <= 2; ++Page) {
        const TVedadIVIPageText R = PageOf(Cut, Page);
        EXPECT_EQ(R.Code, ptOkay) << R.Reason;
        EXPECT_EQ(Words(R.Text), UTF8ToUTF16(cPageTexts[Page - 1]));
    }
    const TVedadIVIPageText Lost = PageOf(Cut, 3);
    EXPECT_EQ(Lost.Code, ptUnreadable);
    EXPECT_EQ(Lost.Reason, "page content lost in the damaged file");
    EXPECT_TRUE(Lost.Text.empty());
    // Cut before the third page's dictionary: the page tree names a page that is gone.
    const std::string Shorter = Good.substr(0, Good.find("5 0 obj"));
    EXPECT_EQ(PageOf(Shorter, 3).Code, ptUnreadable);
    EXPECT_EQ(PageOf(Shorter, 3).Reason, "page lost in the damaged file");
    EXPECT_EQ(PageOf(Shorter, 2).Code, ptOkay);
    // Beyond the document is no damage.
    EXPECT_EQ(PageOf(Cut, 4).Code, ptOkay);
    EXPECT_EQ(PageOf(Cut, 4).Reason, "page not found");

    TPDFDocument Doc;
    TBVDMemoryStream Whole(Cut);
    ASSERT_EQ(Doc.LoadFromStream(Whole, u""), lrOkay);
    EXPECT_TRUE(Doc.Repaired());
    EXPECT_EQ(Doc.PageCount(), 3);
}
