// One page's text straight from a file: every revision of the standard security handler with
// user, owner and wrong passwords; fonts of encrypted files; and the result codes of the
// ways a file or page can fail.
#include "direct/PageText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/PDFBuilder.h"
#include "common/SecurityFixtures.h"
#include "syntax/ListsAndStreams.h"

using namespace Orvane;
using PDFBuilder::TBuilder;

namespace {

const std::string cFixtures = PDF_FIXTURES_DIR;

std::string ReadFile(const std::string& Path) {
    std::ifstream F(Path, std::ios::binary);
    std::stringstream S;
    S << F.rdbuf();
    return S.str();
}

TVedadIVIPageText Extract(const std::string& Data, const std::string& Password, int Page,
                          int Options = 0) {
    TBVDMemoryStream Stream(Data);
    return ExtractDirectPageText(Stream, Password, Page, Options);
}

TVedadIVIPageText ExtractFile(const std::string& Path, const std::string& Password, int Page) {
    return Extract(ReadFile(Path), Password, Page);
}

// The words of a text, one space apart.
std::u16string Words(const std::u16string& Text) {
    std::u16string Result, Word;
    for (char16_t C : Text + u" ") {
        if (C != u' ' && C != u'\r' && C != u'\n') {
            Word += C;
            continue;
        }
        if (Word.empty()) continue;
        Result += (Result.empty() ? u"" : u" ") + Word;
        Word.clear();
    }
    return Result;
}

std::string Stm(const std::string& Content) {
    return "<< /Length " + std::to_string(Content.size()) + " >>\nstream\n" + Content +
           "\nendstream";
}

// A one-page document with TrailerExtra in its trailer and PageExtra in its page.
std::string OnePage(const std::string& TrailerExtra, const std::string& PageExtra) {
    TBuilder B;
    B.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    B.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    B.Obj(3, "<< /Type /Page /Parent 2 0 R " + PageExtra + " >>");
    B.Obj(4, Stm("BT /F1 12 Tf (text) Tj ET"));
    B.Obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    return B.Tail(B.Table(6, "/Root 1 0 R " + TrailerExtra)).Data();
}

} // namespace

TEST(PageText, OpensEveryRevisionWithUserAndOwnerPasswords) {
    for (const SecurityFixtures::TSecurityFixture& C : SecurityFixtures::All()) {
        const std::string Data = ReadFile(SecurityFixtures::cFolder + C.File);
        for (const std::string& Password : {C.UserPassword, SecurityFixtures::cOwnerPassword}) {
            const TVedadIVIPageText R = Extract(Data, Password, 1);
            EXPECT_EQ(R.Code, ptOkay) << C.File << ": " << R.Reason;
            EXPECT_EQ(Words(R.Text), SecurityFixtures::cPageWords) << C.File;
        }
        const TVedadIVIPageText Wrong = Extract(Data, "wrong", 1);
        EXPECT_EQ(Wrong.Code, ptPassword) << C.File;
        EXPECT_EQ(Wrong.Reason, "password refused") << C.File;
        EXPECT_EQ(Wrong.Text, u"") << C.File;
    }
}

TEST(PageText, DecodesTheFontsOfEncryptedFiles) {
    // The composite font's characters are named only by its ToUnicode map, a stream that is
    // encrypted like the content (and lies beside fonts kept in an encrypted object stream).
    const std::string Dir = cFixtures + "/pages/";
    const std::u16string Page1 = Words(ExtractFile(Dir + "tounicode.pdf", "", 1).Text);
    const std::u16string Page2 = Words(ExtractFile(Dir + "tounicode.pdf", "", 2).Text);
    // Page 1's second content stream starts right after the first one's "Tj".
    EXPECT_EQ(Page1, u"Hidden plain words");
    EXPECT_EQ(Page2, u"nediH");
    for (const char* File : {"tounicode-r3-rc4.pdf", "tounicode-r6-objstm.pdf"})
        for (const char* Password : {"user-pw", "owner-pw"}) {
            EXPECT_EQ(Words(ExtractFile(Dir + File, Password, 1).Text), Page1) << File;
            EXPECT_EQ(Words(ExtractFile(Dir + File, Password, 2).Text), Page2) << File;
        }
}

TEST(PageText, ReportsEachFailureWithItsCode) {
    const std::string Content = "/Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>";
    const std::string Good = OnePage("", Content);
    const std::string NoXRef = Good.substr(0, Good.find("xref"));
    struct TCase {
        const char* Name;
        std::string Data;
        int Page;
        int Code;
        std::string Reason;
    };
    const TCase Cases[] = {
        {"plain page", Good, 1, ptOkay, ""},
        {"page beyond the document", Good, 2, ptOkay, "page not found"},
        {"page 0", Good, 0, ptOkay, "page not found"},
        {"not a PDF", "Hello, world\n", 1, ptNoDirectAccess, "not a PDF file"},
        // Cut before its table: rebuilt, the catalog found by its type.
        {"no cross-reference data, no trailer", NoXRef, 1, ptOkay, ""},
        {"neither trailer nor catalog", "%PDF-1.4\n1 0 obj\n<< /Type /Page >>\nendobj\n", 1,
         ptNoDirectAccess, "cross-reference data or trailer unreadable"},
        {"public-key handler",
         OnePage("/Encrypt << /Filter /Adobe.PubSec /V 4 /R 4 /SubFilter /adbe.pkcs7.s5 >>",
                 Content),
         1, ptPassword, "unsupported encryption"},
        {"encryption without V", OnePage("/Encrypt << /Filter /Standard /R 3 >>", Content), 1,
         ptPassword, "unsupported encryption"},
        {"content without resources", OnePage("", "/Contents 4 0 R"), 1, ptUnreadable,
         "page has no resources"},
        {"no content, no resources", OnePage("", ""), 1, ptOkay, ""},
    };
    for (const TCase& C : Cases) {
        const TVedadIVIPageText R = Extract(C.Data, "", C.Page);
        EXPECT_EQ(R.Code, C.Code) << C.Name;
        EXPECT_EQ(R.Reason, C.Reason) << C.Name;
        EXPECT_EQ(Words(R.Text),
                  C.Code == ptOkay && C.Reason.empty() && (C.Data == Good || C.Data == NoXRef)
                      ? u"text"
                      : u"")
            << C.Name;
    }
}

TEST(PageText, IgnoresThePasswordOfAPlainDocument) {
    const TVedadIVIPageText R =
        Extract(OnePage("", "/Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>"), "any", 1);
    EXPECT_EQ(R.Code, ptOkay);
    EXPECT_EQ(Words(R.Text), u"text");
}

TEST(PageText, ReadsFromAFileByName) {
    // The fixtures' path is plain ASCII.
    const std::string Path = cFixtures + "/pages/";
    const std::u16string Dir(Path.begin(), Path.end());
    const TVedadIVIPageText R = ExtractDirectPageText(Dir + u"tounicode.pdf", "", 2, 0);
    EXPECT_EQ(R.Code, ptOkay) << R.Reason;
    EXPECT_EQ(Words(R.Text), u"nediH");
    EXPECT_EQ(ExtractDirectPageText(Dir + u"missing.pdf", "", 1, 0).Code, ptUnreadable);
}
