// The page-level document of the direct-access reader: finding page n in flat, nested,
// miscounted and looping page trees, joining content streams, inherited resources, the
// extraction options, and content decryption with the key of the reference that names it.
#include "direct/DirectDocument.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "common/PDFBuilder.h"
#include "syntax/Limits.h"

using namespace Orvane;
using PDFBuilder::TBuilder;

namespace {

// A stream object's text.
std::string Stm(const std::string& Content, const std::string& Dict = "") {
    return "<< " + Dict + " /Length " + std::to_string(Content.size()) + " >>\nstream\n" + Content +
           "\nendstream";
}

// A file of the given objects (number -> body); object 1 is the catalog.
std::string File(const std::map<int, std::string>& Objects, const std::string& Trailer = "") {
    TBuilder B;
    for (const auto& [Num, Body] : Objects) B.Obj(Num, Body);
    const int Size = Objects.rbegin()->first + 1;
    return B.Tail(B.Table(Size, "/Root 1 0 R " + Trailer)).Data();
}

const std::string cCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string cFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// Reader, information object and document over bytes held in memory.
struct TOpened {
    explicit TOpened(std::string Data, const std::string& Password = "")
        : Stream(std::move(Data)), Reader(&Stream) {
        Info = std::make_unique<TVedadIVIInfo>(&Reader, "", false);
        Info->SetPassword(Password);
        Info->GetBasic();
        Doc = std::make_unique<TVedadIVIDocument>(&Reader);
        Doc->SetSmartInfo(Info.get());
    }
    // The object number of page Page, 0 for none.
    int Page(int Page) {
        TPDFIndRef* Ref = Doc->FindPage(Page);
        return Ref ? Ref->ObjNum : 0;
    }
    std::u16string Text(int Page, int Options = 0) {
        return Doc->ExtractPageText(Doc->FindPage(Page), Options);
    }
    // The words of the page's plain text, one space apart: line breaks and spacing are the
    // extractor's business.
    std::u16string Words(int Page) {
        std::u16string Result, Word;
        for (char16_t C : Text(Page) + u" ") {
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
    TBVDMemoryStream Stream;
    TVedadIVIReader Reader;
    std::unique_ptr<TVedadIVIInfo> Info;
    std::unique_ptr<TVedadIVIDocument> Doc;
};

std::string Leaf(int Parent, const std::string& Extra = "") {
    return "<< /Type /Page /Parent " + std::to_string(Parent) + " 0 R " + Extra + " >>";
}

} // namespace

TEST(Document, FindsPagesInFlatAndNestedTrees) {
    // Nested: page order 10, 12, 13, 14, 11. A kid of another type and a kid written in place
    // count no page. Page 10 names a parent that does not list it, which must not lead the
    // next-sibling shortcut astray.
    const std::string Nested = File({
        {1, cCatalog},
        {2, "<< /Type /Pages /Kids [10 0 R 3 0 R 20 0 R << /Type /Page >> 11 0 R] /Count 5 >>"},
        {3, "<< /Type /Pages /Parent 2 0 R /Kids [12 0 R 4 0 R] /Count 3 >>"},
        {4, "<< /Type /Pages /Parent 3 0 R /Kids 5 0 R /Count 2 >>"},
        {5, "[13 0 R 14 0 R]"},
        {10, Leaf(4)},
        {11, Leaf(2)},
        {12, Leaf(3)},
        {13, Leaf(4)},
        {14, Leaf(4)},
        {20, "<< /Type /Annot >>"},
    });
    const std::string Flat = File({
        {1, cCatalog},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
        {3, Leaf(2)},
        {4, Leaf(2)},
        {5, Leaf(2)},
    });
    // An intermediate node that claims 4 pages but holds 2: the excess gives no page and
    // shifts the pages after it.
    const std::string Excess = File({
        {1, cCatalog},
        {2, "<< /Type /Pages /Kids [3 0 R 12 0 R] /Count 5 >>"},
        {3, "<< /Type /Pages /Parent 2 0 R /Kids [10 0 R 11 0 R] /Count 4 >>"},
        {10, Leaf(3)},
        {11, Leaf(3)},
        {12, Leaf(2)},
    });
    struct TCase {
        const std::string* File;
        std::map<int, int> Pages; // page -> object, 0 for none
    };
    const TCase Cases[] = {
        {&Nested, {{-1, 0}, {0, 0}, {1, 10}, {2, 12}, {3, 13}, {4, 14}, {5, 11}, {6, 0}}},
        {&Flat, {{0, 0}, {1, 3}, {2, 4}, {3, 5}, {4, 0}}},
        {&Excess, {{1, 10}, {2, 11}, {3, 0}, {4, 0}, {5, 12}, {6, 0}}},
    };
    for (const TCase& C : Cases) {
        // One document per page, as the converter does, then all pages through one document
        // in order, which takes the next-sibling shortcut.
        for (const auto& [Page, Obj] : C.Pages) EXPECT_EQ(TOpened(*C.File).Page(Page), Obj) << Page;
        TOpened Sequential(*C.File);
        for (const auto& [Page, Obj] : C.Pages) {
            if (Page < 1) continue;
            EXPECT_EQ(Sequential.Page(Page), Obj) << "in order " << Page;
        }
    }
}

TEST(Document, GivesNoPageFromALoopInThePageTree) {
    // Node 3 lists itself; node 4 lists the root. Both claim pages that only the loop holds.
    const std::string Loops = File({
        {1, cCatalog},
        {2, "<< /Type /Pages /Kids [10 0 R 3 0 R 4 0 R] /Count 9 >>"},
        {3, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 11 0 R] /Count 4 >>"},
        {4, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 4 >>"},
        {10, Leaf(2)},
        {11, Leaf(3)},
    });
    const std::map<int, int> Want = {{1, 10}, {2, 0}, {5, 0}, {6, 0}, {9, 0}, {10, 0}};
    for (const auto& [Page, Obj] : Want) EXPECT_EQ(TOpened(Loops).Page(Page), Obj) << Page;

    // A Parent chain that loops without ever holding the key.
    const std::string Parents = File({
        {1, cCatalog},
        {2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>"},
        {3, "<< /Type /Pages /Parent 4 0 R /Resources << /Font << /F1 6 0 R >> >> >>"},
        {4, "<< /Type /Pages /Parent 5 0 R >>"},
        {5, "<< /Type /Pages /Parent 4 0 R >>"},
        {6, cFont},
        {7, Stm("BT /F1 12 Tf (x) Tj ET")},
        {10, Leaf(4, "/Contents 7 0 R")},
        {11, Leaf(3)},
    });
    TOpened O(Parents);
    auto* Page = PDFCast<TPDFDictionary>(O.Reader.GetObject(10, nullptr));
    EXPECT_EQ(O.Doc->ReadInheritedValue(Page, "Resources"), nullptr);
    // Without resources the page cannot be read: a clear error, not a hang.
    EXPECT_THROW(O.Text(1), EPDFError);
    // The key found before the loop is reached.
    auto* Other = PDFCast<TPDFDictionary>(O.Reader.GetObject(11, nullptr));
    EXPECT_NE(O.Doc->ReadInheritedValue(Other, "Resources"), nullptr);
}

TEST(Document, WalksExactlyAsDeepAsTheLimit) {
    // The root, Depth - 1 nodes below it, then the page; resources come from the root.
    const auto Chain = [](int Depth) {
        std::map<int, std::string> Objects = {
            {1, cCatalog},
            {3, cFont},
            {4, Stm("BT /F1 12 Tf (deep) Tj ET")},
        };
        const int First = 10, Last = First + Depth - 2;
        Objects[2] = "<< /Type /Pages /Kids [" + std::to_string(First) +
                     " 0 R] /Count 1 /Resources << /Font << /F1 3 0 R >> >> >>";
        for (int N = First; N <= Last; ++N)
            Objects[N] = "<< /Type /Pages /Parent " + std::to_string(N == First ? 2 : N - 1) +
                         " 0 R /Kids [" + std::to_string(N + 1) + " 0 R] /Count 1 >>";
        Objects[Last + 1] = Leaf(Last, "/Contents 4 0 R");
        return File(Objects);
    };
    TOpened AtLimit(Chain(cMaxPageTreeDepth));
    EXPECT_EQ(AtLimit.Words(1), u"deep");
    TOpened Beyond(Chain(cMaxPageTreeDepth + 1));
    EXPECT_EQ(Beyond.Doc->FindPage(1), nullptr);
}

TEST(Document, JoinsContentStreamsWithALineFeed) {
    const std::string Doc = File({
        {1, cCatalog},
        {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
        {20, Stm("(a) Tj")},
        {21, Stm("0 -14 Td")},
        {22, Stm("")},
        {23, "<< /Not /AStream >>"},
        {24, "[20 0 R 21 0 R]"},
        {25, "20 0 R"},
        {26, Stm("789C4BD448D24C060004650178>", "/Filter [/ASCIIHexDecode /FlateDecode]")},
        {27, Stm("2861292054>", "/Filter 28 0 R")},
        {28, "/ASCIIHexDecode"},
        {30, Leaf(2, "/Contents 20 0 R")},
        {31, Leaf(2, "/Contents [20 0 R 21 0 R (text) 22 0 R 23 0 R 20 0 R]")},
        {32, Leaf(2, "/Contents 24 0 R")},
        {33, Leaf(2, "/Contents 25 0 R")},
        {34, Leaf(2, "/Contents [22 0 R 23 0 R 99 0 R]")},
        {35, Leaf(2)},
        {36, Leaf(2, "/Contents 26 0 R")},
        {37, Leaf(2, "/Contents 27 0 R")},
    });
    struct TCase {
        int Page;
        std::string Content;
    };
    const TCase Cases[] = {
        {30, "(a) Tj"},
        {31, "(a) Tj\n0 -14 Td\n(a) Tj"},
        {32, "(a) Tj\n0 -14 Td"},
        {33, "(a) Tj"},
        {34, ""},
        {35, ""},
        {36, "a(b)c"},
        {37, "(a) T"},
    };
    TOpened O(Doc);
    for (const TCase& C : Cases) {
        TPDFIndRef* Ref = O.Doc->LocalStructure()->NewIndirectRef(C.Page, 0);
        EXPECT_EQ(O.Doc->GetPageContents(Ref, nullptr), C.Content) << C.Page;
    }
}

TEST(Document, ExtractsTextWithInheritedResources) {
    const std::string Doc = File({
        {1, cCatalog},
        {2, "<< /Type /Pages /Kids [3 0 R 10 0 R 11 0 R 12 0 R] /Count 4 /Resources 4 0 R >>"},
        {3, "<< /Type /Pages /Parent 2 0 R /Kids [13 0 R] /Count 1 >>"},
        {4, "<< /Font << /F1 5 0 R >> >>"},
        {5, cFont},
        // The stream boundary falls between "Tj" and "0": joined as they stand, "Tj0" would
        // be one unknown token and "Hello" would be lost.
        {6, Stm("BT /F1 12 Tf 72 700 Td (Hello) Tj")},
        // Its filter is named through a reference, which the decoding must follow.
        {7, Stm("30202D31342054642028576F726C642920546A204554>", "/Filter 14 0 R")},
        {14, "[/ASCIIHexDecode]"},
        {8, Stm("")},
        {10, Leaf(2, "/Contents [6 0 R 7 0 R]")},
        // Empty content: no text, and no extractor that would refuse the missing resources.
        {11, Leaf(2, "/Contents 8 0 R /Resources 9 0 R")},
        {12, Leaf(2, "/Contents 7 0 R /Resources << /Font << /F1 5 0 R >> >>")},
        {13, Leaf(3, "/Contents [6 0 R 7 0 R]")},
    });
    TOpened O(Doc);
    EXPECT_EQ(O.Words(1), u"Hello World");
    EXPECT_EQ(O.Words(2), u"Hello World");
    EXPECT_EQ(O.Text(3), u"");
    EXPECT_EQ(O.Words(4), u"World");
    EXPECT_EQ(O.Text(5), u"");
    EXPECT_EQ(O.Doc->ExtractPageText(nullptr, 0), u"");

    // Records: Options 1 is Options 2; the laid-out outputs give nothing here.
    const std::u16string Records = O.Text(2, 2);
    EXPECT_NE(Records.find(u"\"Hello\""), std::u16string::npos);
    EXPECT_EQ(O.Text(2, 1), Records);
    for (int Options = 3; Options <= 8; ++Options) EXPECT_EQ(O.Text(2, Options), u"") << Options;
}

TEST(Document, PrefersRegisteredObjects) {
    const std::string Doc = File({
        {1, cCatalog},
        {2, "<< /Type /Pages /Kids [10 0 R] /Count 1 /Resources << /Font << /F1 3 0 R >> >> >>"},
        {3, cFont},
        {4, Stm("BT /F1 12 Tf (stored) Tj ET")},
        {5, Stm("BT /F1 12 Tf (changed) Tj ET")},
        {10, Leaf(2, "/Contents 4 0 R")},
    });
    TOpened O(Doc);
    TPDFStructure* S = O.Doc->LocalStructure();
    auto* Page =
        PDFCast<TPDFDictionary>(S->Decode("<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>"));
    O.Doc->RegisterObject(10, Page);
    EXPECT_EQ(O.Doc->GetObject(10, nullptr), Page);
    EXPECT_EQ(O.Words(1), u"changed");
}

TEST(Document, DecryptsContentWithTheKeyOfItsReference) {
    // The encryption dictionary and identifier of a qpdf-made RC4 file, whose user password
    // is known; the content is encrypted here under the key of object 7 generation 3, which
    // only that generation opens.
    std::ifstream F(std::string(PDF_FIXTURES_DIR) + "/security/r3-rc4-128.pdf", std::ios::binary);
    std::stringstream Bytes;
    Bytes << F.rdbuf();
    TBVDMemoryStream Source(Bytes.str());
    TVedadIVIReader SourceReader(&Source);
    TVedadIVIInfo SourceInfo(&SourceReader, "", false);
    ASSERT_EQ(SourceInfo.Encrypted(), spEncrypted);
    const std::string Encrypt = SourceInfo.EncryptDict()->Output();
    TVedadIVICrypt Crypt(SourceInfo.Encryption(), spEncrypted, SourceInfo.Crypt()->FileID());
    ASSERT_TRUE(Crypt.SetPassword("user-pw"));
    const std::string Content =
        Crypt.CryptData(Crypt.GetObjectKey(7, 3), "BT /F1 12 Tf (sealed) Tj ET");
    const std::string ID = SourceReader.TrailerDict()->FindValueByKeyName("ID", false)->Output();

    TBuilder B;
    B.Obj(1, cCatalog);
    B.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 4 0 R >> >> >>");
    B.Obj(3, Leaf(2, "/Contents 7 3 R"));
    B.Obj(4, cFont);
    B.Obj(7, Stm(Content), 3);
    const int64_t XRef = B.Pos();
    B.Raw("xref\n0 8\n" + PDFBuilder::Entry(0, 65535, 'f'));
    for (int N = 1; N < 8; ++N)
        B.Raw(N == 5 || N == 6 ? PDFBuilder::Entry(0, 0, 'f')
                               : PDFBuilder::Entry(B.Offset(N), N == 7 ? 3 : 0, 'n'));
    B.Raw("trailer\n<< /Size 8 /Root 1 0 R /Encrypt " + Encrypt + " /ID " + ID + " >>\n");
    TOpened O(B.Tail(XRef).Data(), "user-pw");
    ASSERT_TRUE(O.Info->Crypt()->HasPassword());
    EXPECT_EQ(O.Words(1), u"sealed");
    // A shared stream (here one registered with the document) is left as stored.
    auto* Shared = PDFCast<TPDFStream>(O.Reader.GetObject(7, nullptr));
    ASSERT_NE(Shared, nullptr);
    O.Doc->RegisterObject(7, Shared);
    EXPECT_EQ(O.Words(1), u"sealed");
    EXPECT_EQ(Shared->Stream(), Content);
}

TEST(Document, JoinsContentUpToTheSizeLimit) {
    // 17 mentions of one stream of P bytes, joined by 16 line feeds, fill the limit exactly:
    // 17 (P + 1) - 1 = 2^28. A last stream one byte longer goes one past it.
    static_assert(cMaxPageContentSize == (int64_t(1) << 28));
    const size_t P = ((size_t(1) << 28) + 1) / 17 - 1;
    const auto Packed = [](size_t Size) {
        return Stm(PDFDeflate(std::string(Size, ' ')), "/Filter /FlateDecode");
    };
    std::string AtLimit = "/Contents [", OnePast = "/Contents [";
    for (int I = 0; I < 17; ++I) {
        AtLimit += "3 0 R ";
        OnePast += I < 16 ? "3 0 R " : "4 0 R";
    }
    const std::string Doc = File({
        {1, cCatalog},
        {2, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 /Resources << >> >>"},
        {3, Packed(P)},
        {4, Packed(P + 1)},
        {10, Leaf(2, AtLimit + "]")},
        {11, Leaf(2, OnePast + "]")},
    });
    TOpened O(Doc);
    EXPECT_EQ(static_cast<int64_t>(O.Doc->GetPageContents(O.Doc->FindPage(1), nullptr).size()),
              cMaxPageContentSize);
    try {
        O.Doc->GetPageContents(O.Doc->FindPage(2), nullptr);
        ADD_FAILURE() << "no error";
    } catch (const EPDFError& E) {
        EXPECT_EQ(E.Code(), TPDFErrorCode::ecLimit);
    }
}
