// The whole-document loader: header forms, cross-reference reading and its repairs, the
// rebuild by scanning, lazy objects and their stream data, object streams, passwords, the page
// tree, linearization, and the limits that keep hostile files finite.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "facade/DocumentLoader.h"
#include "common/PDFBuilder.h"
#include "direct/XRefRebuild.h"
#include "syntax/Limits.h"

using namespace Orvane;
using PDFBuilder::TBuilder;
using PDFBuilder::TStreamEntry;

namespace {

const std::string cHeader = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";

// Catalog 1, page-tree root 2 with PagesEntries, and Kids pages numbered 3, 4, ...
TBuilder Pages(const std::string& PagesEntries, int Kids = 1, const std::string& Header = cHeader) {
    TBuilder B(Header);
    B.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string KidsText;
    for (int K = 0; K < Kids; ++K) KidsText += std::to_string(3 + K) + " 0 R ";
    B.Obj(2, "<< /Type /Pages /Kids [" + KidsText + "] " + PagesEntries + " >>");
    for (int K = 0; K < Kids; ++K)
        B.Obj(3 + K, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    return B;
}

// A complete file: Pages(...) plus Extra objects, a table and the tail.
std::string Finish(TBuilder B, int Size, const std::string& TrailerEntries = "/Root 1 0 R") {
    const int64_t X = B.Table(Size, TrailerEntries);
    B.Tail(X);
    return B.Data();
}

// Loads Bytes from a file, the way the program loads documents (reading parts of the file as
// they are wanted), and checks that loading them from memory comes to the same document.
TBVDLoadResult Load(TPDFDocument& Doc, const std::string& Bytes,
                    const std::u16string& Password = u"") {
    // Tests run in parallel processes: each file has a name of its own.
    static int Serial = 0;
    const std::string Path = testing::TempDir() + "document-test-" +
                             std::to_string(static_cast<long>(getpid())) + "-" +
                             std::to_string(++Serial) + ".pdf";
    {
        std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
        Out << Bytes;
    }
    const TBVDLoadResult FromFile =
        Doc.LoadFromFile(std::u16string(Path.begin(), Path.end()), Password);
    TPDFDocument InMemory;
    TBVDMemoryStream Input(Bytes);
    EXPECT_EQ(InMemory.LoadFromStream(Input, Password), FromFile);
    EXPECT_EQ(InMemory.PageCount(), Doc.PageCount());
    EXPECT_EQ(InMemory.Repaired(), Doc.Repaired());
    EXPECT_EQ(InMemory.Linearized(), Doc.Linearized());
    EXPECT_EQ(InMemory.Version(), Doc.Version());
    EXPECT_EQ(InMemory.IndObjCount(), Doc.IndObjCount());
    std::remove(Path.c_str());
    return FromFile;
}

std::string Fixture(const std::string& Name) {
    std::ifstream In(std::string(PDF_FIXTURES_DIR) + "/loader/" + Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

// The object with that number, parsed (and decrypted) now.
TPDFObject* ObjectOf(TPDFDocument& Doc, int Num) {
    TPDFIndObj* I = Doc.FindObj(Num, 0);
    return I ? I->Obj() : nullptr;
}

std::string StringOf(TPDFObject* O) {
    const auto* S = PDFCast<TPDFString>(O);
    return S ? S->AsString() : "<not a string>";
}

// ---------------------------------------------------------------------------------------------
// Opening and the page count

TEST(Loader, WellFormedFileLoads) {
    TPDFDocument Doc;
    ASSERT_EQ(Load(Doc, Finish(Pages("/Count 1"), 4)), lrOkay);
    EXPECT_FALSE(Doc.Repaired());
    EXPECT_FALSE(Doc.Linearized());
    EXPECT_EQ(Doc.Version(), "1.4");
    EXPECT_EQ(Doc.Encrypted(), peDecrypted);
    EXPECT_EQ(Doc.PageCount(), 1);
    EXPECT_EQ(Doc.MaxObjNum(), 3);
    EXPECT_EQ(Doc.PageTree()->Page(1), ObjectOf(Doc, 3));
}

TEST(Loader, PageCountIsTheRootsCount) {
    struct TCase {
        const char* Entries;
        int Kids;
        int Expected;
    };
    // The leaves are never counted: only /Count speaks, up to the number of objects (four
    // here, for the hostile two billion).
    const TCase Cases[] = {
        {"/Count 12", 10, 12},   {"", 1, 0},           {"/Count -3", 1, 0},
        {"/Count 20 0 R", 6, 7}, {"/Count (2)", 2, 0}, {"/Count 2147483647", 1, 4},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Entries);
        TBuilder B = Pages(C.Entries, C.Kids);
        B.Obj(20, "7");
        TPDFDocument Doc;
        ASSERT_EQ(Load(Doc, Finish(B, 21)), lrOkay);
        EXPECT_EQ(Doc.PageCount(), C.Expected);
    }
}

TEST(Loader, ATreeWithoutItsFirstPageOpensAsThePageReaderReadsIt) {
    struct TCase {
        const char* Name;
        const char* Root;
        bool FirstPageFound;
    };
    // The file opens with the root's count whatever the walk finds, as the page reader (and
    // other readers) open it: a page the tree does not lead to is an empty page there.
    const TCase Cases[] = {
        // Empty nodes and kids that are not dictionaries are passed over.
        {"empty node first", "<< /Type /Pages /Kids [10 0 R 11 0 R 99 0 R 3 0 R] /Count 1 >>",
         true},
        // A kid that leads back to the root is not walked again.
        {"loop, then a page", "<< /Type /Pages /Kids [12 0 R 3 0 R] /Count 1 >>", true},
        {"loop only", "<< /Type /Pages /Kids [12 0 R] /Count 1 >>", false},
        {"no kids", "<< /Type /Pages /Count 1 >>", false},
        {"kids not an array", "<< /Type /Pages /Kids 3 0 R /Count 1 >>", false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TBuilder B(cHeader);
        B.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        B.Obj(2, C.Root);
        B.Obj(3, "<< /Parent 2 0 R >>"); // no /Type: a page all the same
        B.Obj(10, "<< /Type /Pages /Kids [] /Count 0 >>");
        B.Obj(11, "(not a node)");
        B.Obj(12, "<< /Kids [2 0 R] >>");
        TPDFDocument Doc;
        ASSERT_EQ(Load(Doc, Finish(B, 13)), lrOkay);
        EXPECT_EQ(Doc.PageCount(), 1);
        if (C.FirstPageFound)
            EXPECT_EQ(Doc.PageTree()->Page(1), ObjectOf(Doc, 3));
        else
            EXPECT_THROW(Doc.PageTree()->Page(1), EPDFError);
    }
}

TEST(Loader, CatalogAndPageTreeRootMustBeDictionaries) {
    const char* Catalogs[] = {"<< /Type /Catalog >>", "<< /Type /Catalog /Pages 9 0 R >>",
                              "<< /Type /Catalog /Pages [2 0 R] >>", "(catalog)"};
    for (const char* Catalog : Catalogs) {
        SCOPED_TRACE(Catalog);
        TBuilder B(cHeader);
        B.Obj(1, Catalog);
        B.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        B.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
        TPDFDocument Doc;
        EXPECT_EQ(Load(Doc, Finish(B, 4)), lrError);
        EXPECT_EQ(Doc.PageCount(), 0);
    }
}

TEST(Loader, HeaderForms) {
    const std::string Body = Finish(Pages("/Count 1"), 4);
    // The same document written after a PostScript header.
    TBuilder PS("%!PS-Adobe-3.0 PDF-1.3\n");
    PS.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    PS.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    PS.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
    std::string TwoDots = Body;
    TwoDots.replace(0, 8, "%PDF-1.4.1");

    struct TCase {
        const char* Name;
        std::string Bytes;
        TBVDLoadResult Expected;
        const char* Version;
    };
    const TCase Cases[] = {
        {"plain", Body, lrOkay, "1.4"},
        // Offsets counted from the header, 2000 bytes of something else in front: the header
        // is not in the first 1024 bytes, and the second attempt starts at "%PDF-".
        {"2000 bytes before", std::string(2000, 'x') + Body, lrOkay, "1.4"},
        // Offsets counted from the start of the file: the first attempt loads it.
        {"offsets from the file", Finish(Pages("/Count 1", 1, "junk\n%PDF-1.4\n"), 4), lrOkay,
         "1.4"},
        {"PostScript form", Finish(PS, 4), lrOkay, "1.3"},
        {"two points in the version", TwoDots, lrError, ""},
        {"not a PDF", "Hello, this is plain text.\n" + std::string(3000, 'o'), lrError, ""},
        {"empty", "", lrError, ""},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TPDFDocument Doc;
        ASSERT_EQ(Load(Doc, C.Bytes), C.Expected);
        EXPECT_EQ(Doc.Version(), C.Version);
        if (C.Expected == lrOkay) {
            EXPECT_EQ(Doc.PageCount(), 1);
        }
    }
}

TEST(Loader, DocumentWithBytesBeforeItsHeaderKeepsOnlyTheDocument) {
    const std::string Body = Finish(Pages("/Count 1"), 4);
    TPDFDocument Doc;
    ASSERT_EQ(Load(Doc, std::string(2000, '\n') + Body), lrOkay);
    EXPECT_EQ(Doc.Source(), Body);
    EXPECT_EQ(Doc.SourceFileSize(), 2000 + Body.size());
    // Read only once the junk was dropped: damaged, and the user is told so.
    EXPECT_TRUE(Doc.Repaired());
}

// ---------------------------------------------------------------------------------------------
// Cross-reference data and its repairs

TEST(Loader, WrongStartxrefIsRebuilt) {
    TBuilder B = Pages("/Count 1");
    const int64_t X = B.Table(4, "/Root 1 0 R");
    B.Tail(X - 50);
    TPDFDocument Doc;
    ASSERT_EQ(Load(Doc, B.Data()), lrOkay);
    EXPECT_TRUE(Doc.Repaired());
    EXPECT_EQ(Doc.PageCount(), 1);
    EXPECT_EQ(Doc.IndObjCount(), 3);
}

TEST(Loader, RebuiltFileWithoutTrailerDictionary) {
    // Only a cross-reference stream, and its startxref pointing nowhere: no "trailer" names
    // the catalog, the stream's dictionary does.
    TBuilder B = Pages("/Count 1");
    B.XRefStream(4, {1, 4, 2},
                 {{0, 0, 65535}, {1, B.Offset(1), 0}, {1, B.Offset(2), 0}, {1, B.Offset(3), 0}},
                 "/Size 5 /Root 1 0 R");
    B.Tail(7);
    TPDFDocument Doc;
    EXPECT_EQ(Load(Doc, B.Data()), lrOkay);
    EXPECT_TRUE(Doc.Repaired());
    EXPECT_EQ(Doc.PageCount(), 1);
    // Neither a trailer nor a stream: the catalog is found by its type.
    TPDFDocument Cut;
    const std::string Objects = B.Data().substr(0, static_cast<size_t>(B.Offset(4)));
    EXPECT_EQ(Load(Cut, Objects), lrOkay);
    EXPECT_EQ(Cut.PageCount(), 1);
    // Nothing says it is a catalog: nothing leads to a page.
    std::string NoCatalog = Objects;
    NoCatalog.replace(NoCatalog.find("/Catalog"), 8, "/Katalog");
    TPDFDocument None;
    EXPECT_EQ(Load(None, NoCatalog), lrError);
}

TEST(Loader, RebuiltTrailerWithoutCatalogTakesItFromAnOlderTrailer) {
    // As in linearized files: the first trailer names the catalog, the last one does not.
    const std::string Header = "%PDF-1.4\n";
    const std::string Bytes =
        Header + "xref\n0 0\ntrailer\n<< /Size 4 /Root 1 0 R /Info 9 0 R >>\n" +
        Pages("/Count 1", 1, Header).Data().substr(Header.size()) +
        "xref\n0 0\ntrailer\n<< /Size 4 /Info 8 0 R >>\nstartxref\n999999\n%%EOF\n";
    TPDFDocument Doc;
    ASSERT_EQ(Load(Doc, Bytes), lrOkay);
    EXPECT_TRUE(Doc.Repaired());
    EXPECT_EQ(Doc.PageCount(), 1);
    // What the last trailer says itself stays.
    const auto* Info = PDFCast<TPDFIndRef>(Doc.Trailer()->FindValueByKeyName("Info", false));
    ASSERT_NE(Info, nullptr);
    EXPECT_EQ(Info->ObjNum, 8);
}

TEST(Loader, ChainThatReadsButMissesTheObjectsIsRebuilt) {
    // A file shifted by three bytes after it was written: the section is still found (its
    // probe looks around the offset), every object offset misses.
    std::string Bytes = Finish(Pages("/Count 1"), 4);
    Bytes.erase(10, 3); // three of the header's four binary bytes
    TPDFDocument Doc;
    ASSERT_EQ(Load(Doc, Bytes), lrOkay);
    EXPECT_TRUE(Doc.Repaired());
    EXPECT_EQ(Doc.PageCount(), 1);
}

TEST(Loader, FirstSubsectionNumberedFromOneIsRenumbered) {
    // "1 4" where "0 4" was meant: the free head is read as object 1, object 1 as 2 and so on.
    TBuilder B = Pages("/Count 1");
    const int64_t X = B.Pos();
    B.Raw("xref\n1 4\n0000000000 65535 f \n");
    for (int N = 1; N <= 3; ++N) {
        char Line[32];
        std::snprintf(Line, sizeof Line, "%010lld 00000 n \n", static_cast<long long>(B.Offset(N)));
        B.Raw(Line);
    }
    B.Raw("trailer\n<< /Size 4 /Root 1 0 R >>\n").Tail(X);
    TPDFDocument Doc;
    ASSERT_EQ(Load(Doc, B.Data()), lrOkay);
    EXPECT_FALSE(Doc.Repaired());
    EXPECT_EQ(Doc.XRefTable().front().ObjNum, 1);
    EXPECT_EQ(Doc.PageCount(), 1);
}

// An original with one page, and an update that adds a second and rewrites the root.
std::string UpdatedFile(bool BreakStartxref) {
    TBuilder B = Pages("/Count 1");
    const int64_t X1 = B.Table(4, "/Root 1 0 R");
    B.Tail(X1);
    B.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    B.Obj(4, "<< /Type /Page /Parent 2 0 R >>");
    const int64_t X2 =
        B.Update({2, 4}, "/Size 5 /Root 1 0 R /Prev " + std::to_string(X1) + " /Info 1 0 R");
    B.Tail(BreakStartxref ? X2 + 200 : X2);
    return B.Data();
}

TEST(Loader, IncrementalUpdateNewestSectionWins) {
    TPDFDocument Doc;
    ASSERT_EQ(Load(Doc, UpdatedFile(false)), lrOkay);
    EXPECT_FALSE(Doc.Repaired());
    EXPECT_EQ(Doc.PageCount(), 2);
    // The newest trailer, without what belonged to its section.
    EXPECT_NE(Doc.Trailer()->FindValueByKeyName("Info", false), nullptr);
    EXPECT_EQ(Doc.Trailer()->FindValueByKeyName("Prev", false), nullptr);
}

TEST(Loader, RebuiltIncrementalUpdateNewestDefinitionWins) {
    // Regression: the rebuilt table lists object 2 twice; it used to be a matter of sort order
    // which of the two was found, and the page count could come from the original.
    TPDFDocument Doc;
    ASSERT_EQ(Load(Doc, UpdatedFile(true)), lrOkay);
    EXPECT_TRUE(Doc.Repaired());
    EXPECT_EQ(Doc.PageCount(), 2);
    // One object per number: the newest definition.
    EXPECT_EQ(Doc.IndObjCount(), 4);
}

// ---------------------------------------------------------------------------------------------
// Objects and their stream data

TEST(Loader, StreamDataFollowsEndstream) {
    const std::string Content = "0123456789";
    struct TCase {
        std::string Length;
        std::string Expected; // "<dict>": no stream data, the object stays a dictionary
    };
    const TCase Cases[] = {
        {"10", "0123456789"},
        // Short: lengthened up to "endstream", the line end before it included.
        {"7", "0123456789\n"},
        // Ending on the keyword's first letters, or a little inside it: taken as it is, the
        // data ending before the keyword once the length reaches into it.
        {"12", "0123456789\ne"},
        {"15", "0123456789"},
        // Past "endstream" but within the object: no stream.
        {"25", "<dict>"},
        // Longer than the object: cut where "endstream" starts.
        {"100000", "0123456789\n"},
        {"-5", "0123456789\n"},
        {"6 0 R", "0123456789"},
        // A length that is the object itself, or not a number.
        {"5 0 R", "<dict>"},
        {"(ten)", "<dict>"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Length);
        TBuilder B = Pages("/Count 1");
        B.Stream(5, "<< /Kind /Test", Content, C.Length);
        B.Obj(6, "10");
        TPDFDocument Doc;
        ASSERT_EQ(Load(Doc, Finish(B, 7)), lrOkay);
        TPDFObject* O = ObjectOf(Doc, 5);
        if (C.Expected == "<dict>") {
            ASSERT_TRUE(PDFIs<TPDFDictionary>(O));
            continue;
        }
        auto* S = PDFCast<TPDFStream>(O);
        ASSERT_NE(S, nullptr);
        EXPECT_EQ(S->Stream(), C.Expected);
        EXPECT_EQ(S->Dictionary()->IntValue("Length", -1), static_cast<int>(C.Expected.size()));
        EXPECT_EQ(S->Dictionary()->StringValue("Kind"), "Test");
        EXPECT_TRUE(S->IsIndirect());
        EXPECT_EQ(S->IndObjNum(), 5);
    }
}

TEST(Loader, ObjectMustCarryTheNumberItIsListedUnder) {
    TBuilder B = Pages("/Count 1");
    // Listed with generation 0: the generation is not compared, as the page reader reads it
    // (tables with wrong generations over right objects are common).
    B.Obj(5, "(five)", 1);
    B.Obj(6, "(six)");
    B.Mark(7).Raw("7 0 objx (seven)\nendobj\n");
    B.Mark(8).Raw("8 0 obj<</Eight 8>>\nendobj\n");
    TPDFDocument Doc;
    ASSERT_EQ(Load(Doc, Finish(B, 9)), lrOkay);
    EXPECT_EQ(StringOf(ObjectOf(Doc, 5)), "five");
    EXPECT_EQ(StringOf(ObjectOf(Doc, 6)), "six");
    EXPECT_TRUE(PDFIs<TPDFNull>(ObjectOf(Doc, 7)));
    EXPECT_TRUE(PDFIs<TPDFDictionary>(ObjectOf(Doc, 8)));
    EXPECT_EQ(Doc.FindObj(99, 0), nullptr);
}

TEST(Loader, ObjectsInObjectStreams) {
    TBuilder B(cHeader);
    B.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    B.ObjStm(4, {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                 {3, "<< /Type /Page /Parent 2 0 R >>"},
                 {10, "(ten)"},
                 {12, "(twelve)"}});
    B.ObjStm(16, {{16, "(inside itself)"}});
    const int64_t X = B.XRefStream(5, {1, 4, 2},
                                   {{0, 0, 65535},
                                    {1, B.Offset(1), 0},
                                    {2, 4, 0},
                                    {2, 4, 1},
                                    {1, B.Offset(4), 0},
                                    {0, 0, 0},
                                    // 10 .. 16
                                    {2, 4, 2},
                                    {2, 4, 7},
                                    {2, 4, 3},
                                    {2, 4, 0},
                                    {2, 3, 0},
                                    {2, 99, 0},
                                    {2, 16, 0}},
                                   "/Size 17 /Index [0 6 10 7] /Root 1 0 R");
    B.Tail(X);
    TPDFDocument Doc;
    ASSERT_EQ(Load(Doc, B.Data()), lrOkay);
    EXPECT_EQ(Doc.PageCount(), 1);
    EXPECT_EQ(StringOf(ObjectOf(Doc, 10)), "ten");
    // The last object runs to the end of the data.
    EXPECT_EQ(StringOf(ObjectOf(Doc, 12)), "twelve");
    EXPECT_TRUE(ObjectOf(Doc, 12)->IsIndirect());
    // An index beyond N, a number that does not match the stream's header, a "stream" that is
    // a page, one that is nowhere, one that holds itself: null objects, no hang.
    for (const int N : {11, 13, 14, 15, 16}) {
        SCOPED_TRACE(N);
        EXPECT_TRUE(PDFIs<TPDFNull>(ObjectOf(Doc, N)));
    }
}

// An object stream's header may hold numbers of any length. Offsets are added to /First; one
// of 2^63 - 1 used to overflow in the addition.
TEST(Loader, ObjectStreamOffsetsOfAnyLength) {
    const struct {
        std::string Offset7, Offset5;
        bool Seven, Five; // whether the object is found
    } Cases[] = {
        {"0", "7", true, true},
        {std::string(40, '0'), "7", true, true},
        // Beyond 64 bits an offset is 0: object 7's own.
        {"1234567890123456789012345", "7", true, true},
        {"99999999999", "7", false, true},
        {"9223372036854775807", "7", false, true},
        {"-9223372036854775808", "7", false, true},
        // Object 7 then runs to the end of the data, and holds its string first.
        {"0", "9223372036854775807", true, false},
    };
    for (const auto& C : Cases) {
        const std::string Head = "7 " + C.Offset7 + " 5 " + C.Offset5 + " ";
        SCOPED_TRACE(Head);
        TBuilder B(cHeader);
        B.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        B.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        B.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
        B.Stream(4, "<< /Type /ObjStm /N 2 /First " + std::to_string(Head.size()),
                 Head + "(seven)(five)");
        const int64_t X = B.XRefStream(6, {1, 4, 2},
                                       {{0, 0, 65535},
                                        {1, B.Offset(1), 0},
                                        {1, B.Offset(2), 0},
                                        {1, B.Offset(3), 0},
                                        {1, B.Offset(4), 0},
                                        {2, 4, 1},
                                        {0, 0, 0},
                                        {2, 4, 0}},
                                       "/Size 8 /Root 1 0 R");
        B.Tail(X);
        TPDFDocument Doc;
        ASSERT_EQ(Load(Doc, B.Data()), lrOkay);
        EXPECT_EQ(StringOf(ObjectOf(Doc, 7)), C.Seven ? "seven" : "<not a string>");
        EXPECT_EQ(StringOf(ObjectOf(Doc, 5)), C.Five ? "five" : "<not a string>");
    }
}

TEST(Loader, QpdfObjectStreamsAndCrossReferenceStream) {
    TPDFDocument Doc;
    ASSERT_EQ(Load(Doc, Fixture("objstm.pdf")), lrOkay);
    EXPECT_FALSE(Doc.Repaired());
    EXPECT_EQ(Doc.PageCount(), 3);
    const auto* Info = PDFCast<TPDFDictionary>(Doc.Trailer()->FindValueByKeyName("Info"));
    ASSERT_NE(Info, nullptr);
    EXPECT_EQ(Info->StringValue("Title"), "Loader Title");
    // What described the cross-reference stream is not part of the trailer.
    for (const char* Key : {"Type", "W", "Index", "Length", "Filter", "Prev"})
        EXPECT_EQ(Doc.Trailer()->FindValueByKeyName(Key, false), nullptr) << Key;
}

// ---------------------------------------------------------------------------------------------
// Passwords

TEST(Loader, RC4WithEmptyUserPassword) {
    const std::string File = Fixture("rc4-blank-user.pdf");
    {
        TPDFDocument Doc;
        ASSERT_EQ(Load(Doc, File, u""), lrOkay);
        EXPECT_TRUE(Doc.UserPasswordBlank());
        EXPECT_TRUE(Doc.IsUserPassword());
        EXPECT_EQ(Doc.Encrypted(), peEncrypted);
        EXPECT_EQ(Doc.EncryptionStrength(), es128Bit);
        EXPECT_EQ(Doc.PageCount(), 3);
        const auto* Info = PDFCast<TPDFDictionary>(Doc.Trailer()->FindValueByKeyName("Info"));
        ASSERT_NE(Info, nullptr);
        EXPECT_EQ(Info->StringValue("Title"), "Loader Title");
    }
    {
        TPDFDocument Doc;
        ASSERT_EQ(Load(Doc, File, u"owner-pw"), lrOkay);
        EXPECT_TRUE(Doc.UserPasswordBlank());
        EXPECT_TRUE(Doc.IsOwnerPassword());
        EXPECT_FALSE(Doc.IsUserPassword());
    }
    // The second test replaces the first: a wrong password does not fall back to the empty one.
    TPDFDocument Doc;
    EXPECT_EQ(Load(Doc, File, u"wrong"), lrWrongPassword);
    EXPECT_EQ(Doc.PageCount(), 0);
}

TEST(Loader, AES256Revision6UserAndOwnerPasswords) {
    for (const char* Name : {"aes256-r6.pdf", "aes256-r6-objstm.pdf"}) {
        SCOPED_TRACE(Name);
        const std::string File = Fixture(Name);
        struct TCase {
            std::u16string Password;
            TBVDLoadResult Expected;
            bool User;
        };
        const TCase Cases[] = {{u"user-pw", lrOkay, true},
                               {u"owner-pw", lrOkay, false},
                               {u"", lrWrongPassword, false},
                               {u"User-pw", lrWrongPassword, false}};
        for (const TCase& C : Cases) {
            TPDFDocument Doc;
            ASSERT_EQ(Load(Doc, File, C.Password), C.Expected);
            if (C.Expected != lrOkay) continue;
            EXPECT_EQ(Doc.IsUserPassword(), C.User);
            EXPECT_EQ(Doc.IsOwnerPassword(), !C.User);
            EXPECT_FALSE(Doc.UserPasswordBlank());
            EXPECT_EQ(Doc.EncryptionStrength(), esAES256Bit);
            EXPECT_EQ(Doc.Encryption().R, 6);
            EXPECT_EQ(Doc.PageCount(), 3);
            // Strings are decrypted on first access, also those in an encrypted object stream.
            const auto* Info = PDFCast<TPDFDictionary>(Doc.Trailer()->FindValueByKeyName("Info"));
            ASSERT_NE(Info, nullptr);
            EXPECT_EQ(Info->StringValue("Title"), "Loader Title");
        }
    }
}

TEST(Loader, PermissionsWrittenUnsignedGiveTheSameKey) {
    // Regression: /P written as an unsigned 32-bit number saturated on conversion, which
    // changed the file key and refused every password.
    std::string File = Fixture("rc4-blank-user.pdf");
    const size_t P = File.find("/P -4 ");
    ASSERT_NE(P, std::string::npos);
    File.replace(P, 6, "/P 4294967292 ");
    TPDFDocument Doc;
    ASSERT_EQ(Load(Doc, File, u""), lrOkay);
    EXPECT_EQ(Doc.Encryption().P, 0xFFFFFFFCu);
    EXPECT_EQ(Doc.Permissions(), 0xFFFFFFFCu);
}

TEST(Loader, EncryptionThisLoaderDoesNotAcceptRefusesEveryPassword) {
    const std::string Hash(32, 'A');
    const std::string OU = "/O <" + Hash + Hash + "> /U <" + Hash + Hash + "> /P -4";
    const std::string CF = " /CF << /StdCF << /CFM /AESV2 /Length 16 >> >>";
    const std::string Dicts[] = {
        "<< /Filter /PubSec /V 2 /R 3 /Length 128 " + OU + " >>",
        "<< /Filter /Standard /V 3 /R 3 " + OU + " >>",
        "<< /Filter /Standard /V 2 /R 4 /Length 128 " + OU + " >>",
        "<< /Filter /Standard /V 4 /R 4 /StmF /Identity /StrF /StdCF " + OU + CF + " >>",
        "<< /Filter /Standard /V 4 /R 4 /StmF /StdCF /StrF /StdCF " + OU +
            " /CF << /StdCF << /CFM /None >> >> >>",
    };
    for (const std::string& D : Dicts) {
        SCOPED_TRACE(D);
        TBuilder B = Pages("/Count 1");
        B.Obj(4, D);
        TPDFDocument Doc;
        EXPECT_EQ(Load(Doc, Finish(B, 5, "/Root 1 0 R /Encrypt 4 0 R /ID [<00> <00>]"), u""),
                  lrWrongPassword);
    }
    // An /Encrypt entry that is not a dictionary, or a reference to something else, is not
    // encryption (as the page reader reads it).
    TPDFDocument Doc;
    EXPECT_EQ(Load(Doc, Finish(Pages("/Count 1"), 4, "/Root 1 0 R /Encrypt null")), lrOkay);
    TBuilder B = Pages("/Count 1");
    B.Obj(4, "(not a dictionary)");
    TPDFDocument NotADictionary;
    EXPECT_EQ(Load(NotADictionary, Finish(B, 5, "/Root 1 0 R /Encrypt 4 0 R /ID [<00> <00>]")),
              lrOkay);
    EXPECT_EQ(NotADictionary.Encrypted(), peDecrypted);
}

TEST(Loader, AnsiPasswordBytes) {
    EXPECT_EQ(PDFWideToAnsi(u"gar\u00E7on"), "gar\xE7on");
    EXPECT_EQ(PDFWideToAnsi(u"\u20AC\u2122\u0178"), "\x80\x99\x9F");
    // Characters the code page cannot hold, a surrogate pair counting as one.
    EXPECT_EQ(PDFWideToAnsi(u"a\u0100b\U0001F600c"), "a?b?c");
}

// ---------------------------------------------------------------------------------------------
// Linearization

TEST(Loader, Linearization) {
    struct TCase {
        const char* Name;
        std::string Prefix;  // text right after the header
        std::string Object4; // written first when not empty
        TBVDLoadResult Expected;
        bool Linearized;
    };
    const TCase Cases[] = {
        {"parameters", "", "<< /Linearized 1 /L 999 /N 1 >>", lrOkay, true},
        {"named object is no dictionary", "", "(/Linearized)", lrOkay, false},
        // The numbers before the first " obj" name an object that exists nowhere: not
        // linearized, and no reason to refuse a file the page reader reads.
        {"named object missing", "%77 0 obj /Linearized\n", "", lrOkay, false},
        {"no numbers", "% /Linearized obj\n", "", lrOkay, false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TBuilder B("%PDF-1.4\n" + C.Prefix);
        if (!C.Object4.empty()) B.Obj(4, C.Object4);
        B.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        B.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        B.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
        TPDFDocument Doc;
        ASSERT_EQ(Load(Doc, Finish(B, 5)), C.Expected);
        EXPECT_EQ(Doc.Linearized(), C.Linearized);
        if (C.Linearized) {
            // Its values would be wrong after any change: emptied.
            auto* D = PDFCast<TPDFDictionary>(ObjectOf(Doc, 4));
            ASSERT_NE(D, nullptr);
            EXPECT_EQ(D->Count(), 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Limits

TEST(Loader, PageTreeDepthLimit) {
    // A leaf cMaxPageTreeDepth levels below the root is found; one level more is not (the
    // file opens all the same, with the root's count, as the page reader opens it).
    for (const int Depth : {cMaxPageTreeDepth, cMaxPageTreeDepth + 1}) {
        SCOPED_TRACE(Depth);
        TBuilder B(cHeader);
        B.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        B.Obj(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>");
        B.Obj(3, "<< /Type /Page >>");
        const int Last = 10 + Depth - 2;
        for (int N = 10; N <= Last; ++N)
            B.Obj(N,
                  "<< /Type /Pages /Kids [" + std::to_string(N == Last ? 3 : N + 1) + " 0 R] >>");
        TPDFDocument Doc;
        ASSERT_EQ(Load(Doc, Finish(B, Last + 1)), lrOkay);
        if (Depth <= cMaxPageTreeDepth)
            EXPECT_NE(Doc.PageTree()->Page(1), nullptr);
        else
            EXPECT_THROW(Doc.PageTree()->Page(1), EPDFError);
    }
}

TEST(Loader, NestedFetchLimit) {
    // Object 200 sits in stream 101, whose /Length is object 201 in stream 102, and so on:
    // reading object 200 takes two nested fetches per stream. Sixteen streams reach exactly
    // cMaxNestedObjectFetch; seventeen go one past it.
    static_assert(cMaxNestedObjectFetch == 32);
    for (const int Streams : {16, 17}) {
        SCOPED_TRACE(Streams);
        TBuilder B = Pages("/Count 1");
        std::vector<TStreamEntry> Rows{
            {0, 0, 65535}, {1, B.Offset(1), 0}, {1, B.Offset(2), 0}, {1, B.Offset(3), 0}};
        std::vector<TStreamEntry> StreamRows, NumberRows;
        for (int K = 1; K <= Streams; ++K) {
            const std::string Body = "7";
            const std::string Head = std::to_string(200 + K - 1) + " 0 ";
            const std::string Data = Head + Body;
            const std::string Length =
                K < Streams ? std::to_string(200 + K) + " 0 R" : std::to_string(Data.size());
            B.Stream(100 + K, "<< /Type /ObjStm /N 1 /First " + std::to_string(Head.size()), Data,
                     Length);
            StreamRows.push_back({1, B.Offset(100 + K), 0});
            NumberRows.push_back({2, 100 + K, 0});
        }
        Rows.insert(Rows.end(), StreamRows.begin(), StreamRows.end());
        Rows.insert(Rows.end(), NumberRows.begin(), NumberRows.end());
        const std::string Index =
            "/Index [0 4 101 " + std::to_string(Streams) + " 200 " + std::to_string(Streams) + "]";
        const int64_t X = B.XRefStream(9, {1, 4, 2}, Rows, "/Size 300 " + Index + " /Root 1 0 R");
        B.Tail(X);
        TPDFDocument Doc;
        ASSERT_EQ(Load(Doc, B.Data()), lrOkay);
        const auto* N = PDFCast<TPDFNumeric>(ObjectOf(Doc, 200));
        if (Streams == 16) {
            ASSERT_NE(N, nullptr);
            EXPECT_EQ(N->AsInteger(), 7);
        } else {
            EXPECT_EQ(N, nullptr);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Blank documents and file loading

TEST(Loader, BlankDocument) {
    TPDFDocument Doc;
    Doc.CreateBlank();
    EXPECT_EQ(Doc.Version(), "1.4");
    EXPECT_EQ(Doc.PageCount(), 1);
    TPDFDictionary* Page = Doc.PageTree()->Page(1);
    ASSERT_NE(Page, nullptr);
    TPDFRectangle Box(PDFCast<TPDFArray>(Page->FindValueByKeyName("MediaBox")));
    EXPECT_EQ(Box.Width(), 612);
    EXPECT_EQ(Box.Height(), 792);
    EXPECT_EQ(PDFCast<TPDFName>(Doc.RootDict()->FindValueByKeyName("Type"))->Value(), "Catalog");
    EXPECT_NE(PDFCast<TPDFDictionary>(Doc.Trailer()->FindValueByKeyName("Info")), nullptr);
    const auto* ID = PDFCast<TPDFArray>(Doc.Trailer()->FindValueByKeyName("ID"));
    ASSERT_NE(ID, nullptr);
    ASSERT_EQ(ID->Count(), 2);
    EXPECT_EQ(StringOf(ID->GetItem(0)).size(), 16u);
    EXPECT_EQ(Doc.Encrypted(), peDecrypted);
}

TEST(Loader, LoadFromFile) {
    TPDFDocument Doc;
    const std::string Path = std::string(PDF_FIXTURES_DIR) + "/loader/source.pdf";
    ASSERT_EQ(Doc.LoadFromFile(std::u16string(Path.begin(), Path.end()), u""), lrOkay);
    EXPECT_EQ(Doc.PageCount(), 3);
    EXPECT_EQ(Doc.LoadFromFile(u"/nonexistent/file.pdf", u""), lrError);
    EXPECT_EQ(Doc.PageCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// The rebuild scan

struct THeader {
    int32_t Num, Gen;
    int64_t Location;
};

std::vector<THeader> Scan(const std::string& Data, std::string* Trailer = nullptr) {
    TBVDMemoryStream Input(Data);
    TBVDRawAnalyser A;
    A.LoadFromStream(Input);
    std::vector<THeader> Out;
    for (int I = 0; I < A.ObjectCount(); ++I)
        Out.push_back({A.GetObjNum(I), A.GetGenNum(I), A.GetLocation(I)});
    EXPECT_EQ(A.GetObjNum(A.ObjectCount()), 0);
    EXPECT_EQ(A.GetLocation(-1), 0);
    if (Trailer) *Trailer = A.Trailer();
    return Out;
}

TEST(Rebuild, ObjectHeaders) {
    const std::string Pad(60, '-');
    struct TCase {
        const char* Name;
        std::string Text; // a header in the middle of Pad-ding
        bool Found;
        int32_t Num, Gen;
    };
    const TCase Cases[] = {
        {"plain", "\n12 0 obj", true, 12, 0},
        {"runs of white space", "\r\n12 \t\r\n 3\n\f obj", true, 12, 3},
        {"no white space before the number", "x12 0 obj", false, 0, 0},
        {"no white space before obj", "\n12 0obj", false, 0, 0},
        {"one number only", "\n12 obj", false, 0, 0},
        {"not obj", "\n12 0 obx", false, 0, 0},
        {"number beyond the object number limit", "\n8388608 0 obj", false, 0, 0},
        {"highest object number", "\n8388607 0 obj", true, 8388607, 0},
        {"forty digits", "\n" + std::string(40, '9') + " 0 obj", false, 0, 0},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Data = Pad + C.Text + Pad;
        const std::vector<THeader> H = Scan(Data);
        ASSERT_EQ(H.size(), C.Found ? 1u : 0u);
        if (!C.Found) continue;
        EXPECT_EQ(H[0].Num, C.Num);
        EXPECT_EQ(H[0].Gen, C.Gen);
        EXPECT_EQ(H[0].Location, static_cast<int64_t>(Data.find(std::to_string(C.Num))));
    }
}

TEST(Rebuild, WindowEdges) {
    // At the very start a number runs into the start of the window; near the end the window
    // is not complete; a header across the boundary of two read blocks is found.
    EXPECT_TRUE(Scan("1 0 obj" + std::string(60, ' ')).empty());
    EXPECT_EQ(Scan(" 1 0 obj" + std::string(60, ' ')).size(), 1u);
    // Near the start the window is the first 50 bytes, which must all be there.
    EXPECT_TRUE(Scan(" 1 0 obj" + std::string(41, ' ')).empty());
    EXPECT_EQ(Scan(" 1 0 obj" + std::string(42, ' ')).size(), 1u);
    EXPECT_EQ(Scan(std::string(60, ' ') + "\n1 0 obj").size(), 1u);
    for (const size_t At : {2040u, 2044u, 2046u, 2047u, 2048u, 4095u}) {
        SCOPED_TRACE(At);
        std::string Data(6000, ' ');
        Data.replace(At - 6, 9, "\n5 0 obj\n");
        const std::vector<THeader> H = Scan(Data);
        ASSERT_EQ(H.size(), 1u);
        EXPECT_EQ(H[0].Num, 5);
        EXPECT_EQ(H[0].Location, static_cast<int64_t>(At - 5));
    }
    // Several, in the order found.
    const std::vector<THeader> H =
        Scan(std::string(50, ' ') + "\n3 0 obj\n1 2 obj\n" + std::string(50, ' '));
    ASSERT_EQ(H.size(), 2u);
    EXPECT_EQ(H[0].Num, 3);
    EXPECT_EQ(H[1].Num, 1);
    EXPECT_EQ(H[1].Gen, 2);
}

TEST(Rebuild, Trailer) {
    struct TCase {
        const char* Name;
        std::string Data;
        std::string Expected;
    };
    const TCase Cases[] = {
        {"last one", "trailer << /Size 1 >> trailer\n<< /Size 2 >> x", "<< /Size 2 >>"},
        {"cut at the first >>", "trailer << /Info << /T (x) >> /Size 2 >>",
         "<< /Info << /T (x) >>"},
        {"none", "<< /Size 2 >>", ""},
        {"no <<", "trailer /Size 2 >>", ""},
        {"no >> in 2048 bytes", "trailer << /Size 2 " + std::string(2100, ' ') + ">>", ""},
        {"<< far away", "trailer" + std::string(5000, ' ') + "<</Size 3>>", "<</Size 3>>"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::string Trailer;
        Scan(C.Data, &Trailer);
        EXPECT_EQ(Trailer, C.Expected);
    }
}

} // namespace
