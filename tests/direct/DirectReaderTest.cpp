// The direct-access reader: header check, opening and refusals, recording of entries across
// incremental updates and hybrid files, numbering repair, object fetch (plain objects, stream
// extents, object streams), the object cache, and what hostile files cannot make it do.
#include "direct/DirectReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "common/PDFBuilder.h"

using namespace Orvane;
using PDFBuilder::Entry;
using PDFBuilder::TBuilder;
using PDFBuilder::TStreamEntry;

namespace {

// A stream that counts the bytes handed out, to show what opening reads.
class TCountingStream : public TBVDMemoryStream {
public:
    using TBVDMemoryStream::TBVDMemoryStream;
    int64_t Read(void* ABuffer, int64_t ACount) override {
        const int64_t N = TBVDMemoryStream::Read(ABuffer, ACount);
        BytesRead += N;
        return N;
    }
    int64_t BytesRead = 0;
};

// A reader over bytes held in memory.
struct TOpened {
    explicit TOpened(std::string Data)
        : Stream(std::move(Data)), Reader(std::make_unique<TVedadIVIReader>(&Stream)) {}
    TVedadIVIReader* operator->() { return Reader.get(); }
    TCountingStream Stream;
    std::unique_ptr<TVedadIVIReader> Reader;
};

std::string ReadFile(const std::string& Path) {
    std::ifstream F(Path, std::ios::binary);
    std::stringstream S;
    S << F.rdbuf();
    return S.str();
}

// A small complete document: catalog, page tree, one page, its content, a number.
TBuilder SimpleDocument(const std::string& Header = "%PDF-1.4\n") {
    TBuilder B(Header);
    B.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    B.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    B.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
    B.Stream(4, "<<", "BT (Hi) Tj ET");
    B.Obj(5, "14");
    return B;
}

std::string SimpleFile(const std::string& Header = "%PDF-1.4\n") {
    TBuilder B = SimpleDocument(Header);
    return B.Tail(B.Table(6, "/Root 1 0 R")).Data();
}

std::string TypeOf(TPDFObject* O) {
    if (auto* D = PDFCast<TPDFDictionary>(O)) return D->DictType();
    if (auto* S = PDFCast<TPDFStream>(O)) return "stream:" + S->Dictionary()->DictType();
    return O ? O->Output() : "nil";
}

// The decoded content of every page reached from the catalog, in page order.
std::vector<std::string> PageContents(TVedadIVIReader& R) {
    std::vector<std::string> Pages;
    TPDFDictionary* Catalog = R.FindDict("Root");
    if (!Catalog) return Pages;
    auto* PagesRef = PDFCast<TPDFIndRef>(Catalog->FindValueByKeyName("Pages", false));
    auto* Tree =
        PagesRef ? PDFCast<TPDFDictionary>(R.GetObject(PagesRef->ObjNum, nullptr)) : nullptr;
    auto* Kids = Tree ? PDFCast<TPDFArray>(Tree->FindValueByKeyName("Kids", false)) : nullptr;
    for (int I = 0; Kids && I < Kids->Count(); ++I) {
        auto* Ref = PDFCast<TPDFIndRef>(Kids->GetItem(I));
        auto* Page = Ref ? PDFCast<TPDFDictionary>(R.GetObject(Ref->ObjNum, nullptr)) : nullptr;
        std::string Text;
        TPDFObject* Contents = Page ? Page->FindValueByKeyName("Contents", false) : nullptr;
        std::vector<TPDFIndRef*> Refs;
        if (auto* One = PDFCast<TPDFIndRef>(Contents)) Refs.push_back(One);
        if (auto* Many = PDFCast<TPDFArray>(Contents))
            for (int K = 0; K < Many->Count(); ++K)
                if (auto* C = PDFCast<TPDFIndRef>(Many->GetItem(K))) Refs.push_back(C);
        for (TPDFIndRef* C : Refs)
            if (auto* S = PDFCast<TPDFStream>(R.GetObject(C->ObjNum, nullptr)))
                Text += S->GetDecodedStream();
        Pages.push_back(Text);
    }
    return Pages;
}

// Object text for an uncompressed object stream: the header of pairs, then the objects.
std::string ObjectStreamData(const std::vector<std::pair<int, std::string>>& Objects, int& First) {
    std::string Head, Body;
    for (const auto& [Num, Text] : Objects) {
        Head += std::to_string(Num) + " " + std::to_string(Body.size()) + " ";
        Body += Text;
    }
    First = static_cast<int>(Head.size());
    return Head + Body;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Opening

TEST(Reader, OpensAClassicFile) {
    TBuilder B = SimpleDocument();
    const int64_t X = B.Table(7, "/Root 1 0 R /Info 6 0 R");
    TOpened R(B.Tail(X).Data());
    ASSERT_EQ(R->ErrorCode(), ecNone);
    EXPECT_EQ(R->Version(), "1.4");
    EXPECT_EQ(R->HeaderPosition(), 1);
    EXPECT_EQ(R->LastXRefPos(), X);
    EXPECT_EQ(R->ObjectCount(), 6);
    EXPECT_FALSE(R->IsEncrypted());
    EXPECT_FALSE(R->HasXRefStream());
    ASSERT_NE(R->TrailerDict(), nullptr);
    EXPECT_EQ(R->PreviousTrailer(), R->TrailerDict());

    EXPECT_EQ(TypeOf(R->FindDict("Root")), "Catalog");
    ASSERT_NE(R->FindDictRef("Root"), nullptr);
    EXPECT_EQ(R->FindDictRef("Root")->ObjNum, 1);
    EXPECT_EQ(R->FindDict("Info"), nullptr); // object 6 is free
    EXPECT_EQ(R->FindDict("Size"), nullptr); // not a dictionary
    EXPECT_EQ(R->FindDictRef("Size"), nullptr);

    auto* Content = PDFCast<TPDFStream>(R->GetObject(4, nullptr));
    ASSERT_NE(Content, nullptr);
    EXPECT_EQ(Content->Stream(), "BT (Hi) Tj ET");
    EXPECT_EQ(R->GetObject(5, nullptr)->Output(), "14");
    EXPECT_EQ(R->GetObjectSource(1).rfind("\n<< /Type /Catalog", 0), 0u);
    EXPECT_EQ(R->GetObjectPosition(3), B.Offset(3));
    EXPECT_EQ(R->GetGenNum(3), 0);
    EXPECT_FALSE(R->IsCompact(3));
    for (int N : {0, -1, 6, 7, 1000}) {
        EXPECT_EQ(R->GetObject(N, nullptr), nullptr) << N;
        EXPECT_EQ(R->GetObjectSource(N), "") << N;
    }
    for (int N : {0, -1, 7, 1000}) {
        EXPECT_EQ(R->GetObjectPosition(N), -1) << N;
        EXPECT_EQ(R->GetGenNum(N), 0) << N;
        EXPECT_FALSE(R->IsCompact(N)) << N;
    }
}

TEST(Reader, HeaderForms) {
    struct Case {
        std::string Header;
        TVedadIVIErrorCode Code;
        const char* Version;
        int Position;
    };
    const Case Cases[] = {
        {"%PDF-1.7\n", ecNone, "1.7", 1},
        {"%PDF-\n", ecNone, "", 1},
        {"%PDF-2.0abc\n", ecNone, "2.0", 1},
        // bytes in front of the header: accepted, offsets stay as they are
        {std::string(500, '#') + "\n%PDF-1.3\n", ecNone, "1.3", 502},
        {"%!PS-Adobe-3.0 PDF-1.2\n", ecNone, "1.2", 0},
        {"%PDF-1.4.1\n", ecBadHeader, "", 1},
        // a version with two points fails unless the other form succeeds
        {"%!PS-Adobe-3.0 PDF-1.6\n%PDF-1.4.1\n", ecNone, "1.6", 24},
        {"%!PS-Adobe-3.0 EPSF-3.0\n", ecBadHeader, "", 0},
        // past the first kilobyte: looked for further on, as other readers do
        {std::string(1020, '#') + "%PDF-1.4\n", ecNone, "1.4", 1021},
        {"%PDF 1.4\n", ecBadHeader, "", 0},
    };
    for (const Case& C : Cases) {
        TOpened R(SimpleFile(C.Header));
        EXPECT_EQ(R->ErrorCode(), C.Code) << C.Header;
        if (C.Code != ecNone) continue;
        EXPECT_EQ(R->Version(), C.Version) << C.Header;
        EXPECT_EQ(R->HeaderPosition(), C.Position) << C.Header;
        EXPECT_EQ(TypeOf(R->FindDict("Root")), "Catalog") << C.Header;
    }
}

// Cross-reference data that cannot be read no longer refuses the file: the table is rebuilt by
// scanning, and the catalog is found through the trailer the scan finds.
TEST(Reader, RebuildsWhatItCannotRead) {
    const std::string Good = SimpleFile();
    const size_t Tail = Good.rfind("startxref");
    std::vector<std::pair<std::string, std::string>> Cases = {
        {"no startxref", Good.substr(0, Tail) + "%%EOF\n"},
        {"no end-of-file marker", Good.substr(0, Good.rfind("%%EOF"))},
        {"offset 0", Good.substr(0, Tail) + "startxref\n0\n%%EOF\n"},
        {"offset into an object", Good.substr(0, Tail) + "startxref\n20\n%%EOF\n"},
    };
    {
        TBuilder B = SimpleDocument();
        const int64_t X = B.Table(6, "/Root 1 0 R");
        B.Raw("startxref\n" + std::to_string(X) + "\n\n%%EOF\n");
        Cases.push_back({"blank line before the marker", B.Data()});
    }
    {
        TBuilder B = SimpleDocument();
        const int64_t Dots = B.Pos();
        B.Raw(std::string(100, '.') + "\n");
        Cases.push_back(
            {"Prev to garbage",
             B.Tail(B.Table(6, "/Root 1 0 R /Prev " + std::to_string(Dots + 50))).Data()});
    }
    {
        TBuilder B = SimpleDocument();
        const int64_t X = B.Pos();
        B.Raw("xref\n0 1\n" + Entry(0, 65535, 'f') + "startxref\n");
        Cases.push_back({"table without trailer", B.Tail(X).Data()});
    }
    {
        TBuilder B = SimpleDocument();
        const int64_t X = B.Obj(9, "<< /Type /ObjStm /Size 5 /W [1 2 1] /Length 0 >>\nstream\n"
                                   "\nendstream");
        Cases.push_back({"stream section of the wrong type", B.Tail(X).Data()});
    }
    for (const auto& [Name, Data] : Cases) {
        TOpened R(Data);
        EXPECT_EQ(R->ErrorCode(), ecNone) << Name;
        EXPECT_TRUE(R->Repaired()) << Name;
        ASSERT_NE(R->TrailerDict(), nullptr) << Name;
        EXPECT_EQ(TypeOf(R->FindDict("Root")), "Catalog") << Name;
        auto* Content = PDFCast<TPDFStream>(R->GetObject(4, nullptr));
        ASSERT_NE(Content, nullptr) << Name;
        EXPECT_EQ(Content->Stream(), "BT (Hi) Tj ET") << Name;
    }
    // Objects but neither a trailer nor a catalog: nothing leads to a page.
    TOpened Nothing("%PDF-1.4\n1 0 obj\n<< /Type /Page >>\nendobj\n" + std::string(60, ' '));
    EXPECT_EQ(Nothing->ErrorCode(), ecBadTrailer);
    EXPECT_EQ(Nothing->TrailerDict(), nullptr);
    TOpened NoHeader("garbage\n" + Good.substr(9));
    EXPECT_EQ(NoHeader->ErrorCode(), ecBadHeader);
}

TEST(Reader, IncrementalUpdateRedefinesAndFrees) {
    TBuilder B = SimpleDocument();
    B.Obj(6, "<< /Title (old) >>");
    const int64_t OldFive = B.Offset(5);
    const int64_t Old = B.Table(7, "/Root 1 0 R /Info 6 0 R");
    B.Tail(Old);
    // The update redefines object 5, frees object 4 and adds object 7.
    B.Obj(5, "15");
    B.Obj(7, "(new)");
    const int64_t New = B.Pos();
    B.Raw("xref\n0 1\n" + Entry(0, 65535, 'f') + "4 2\n" + Entry(0, 1, 'f') +
          Entry(B.Offset(5), 0, 'n') + "7 1\n" + Entry(B.Offset(7), 0, 'n') +
          "trailer\n<< /Size 8 /Root 1 0 R /Prev " + std::to_string(Old) + " >>\n");
    TOpened R(B.Tail(New).Data());
    ASSERT_EQ(R->ErrorCode(), ecNone);
    EXPECT_EQ(R->ObjectCount(), 7);
    EXPECT_EQ(R->GetObject(5, nullptr)->Output(), "15");
    EXPECT_EQ(R->GetObject(4, nullptr), nullptr);
    EXPECT_EQ(R->GetObject(7, nullptr)->Output(), "(new)");
    EXPECT_EQ(TypeOf(R->GetObject(3, nullptr)), "Page");
    ASSERT_EQ(R->PreviousTrailers.size(), 2u);
    EXPECT_EQ(R->TrailerDict(), R->PreviousTrailers[0]);
    // Only the older trailer names the information dictionary.
    EXPECT_EQ(R->TrailerDict()->FindValueByKeyName("Info", false), nullptr);
    EXPECT_NE(R->FindDict("Info"), nullptr);
    EXPECT_EQ(R->FindDictRef("Info")->ObjNum, 6);
    // Superseded offsets are kept: they still bound the objects before them.
    bool Kept = false;
    for (int I = 0; I < R->ObjectPosList.Count(); ++I)
        Kept |= R->ObjectPosList.Values(I) == OldFive;
    EXPECT_TRUE(Kept);
}

TEST(Reader, HybridTableWinsOverItsStream) {
    // Object 5 is listed by the table and by its XRefStm stream; object 8 only by the
    // stream, as a compressed object.
    TBuilder B = SimpleDocument();
    int First = 0;
    const std::string Data = ObjectStreamData({{8, "(compressed)"}}, First);
    B.Stream(7, "<< /Type /ObjStm /N 1 /First " + std::to_string(First), Data);
    B.Obj(9, "99");
    const int64_t Stm =
        B.XRefStream(10, {1, 2, 1}, {{1, static_cast<uint64_t>(B.Offset(9)), 0}, {2, 7, 0}},
                     "/Size 11 /Index [5 1 8 1]");
    const int64_t X = B.Pos();
    B.Raw("xref\n0 8\n" + Entry(0, 65535, 'f'));
    for (int I = 1; I < 8; ++I) B.Raw(Entry(B.Offset(I == 6 ? 5 : I), 0, I == 6 ? 'f' : 'n'));
    B.Raw("trailer\n<< /Size 11 /Root 1 0 R /XRefStm " + std::to_string(Stm) + " >>\n");
    TOpened R(B.Tail(X).Data());
    ASSERT_EQ(R->ErrorCode(), ecNone);
    EXPECT_EQ(R->GetObject(5, nullptr)->Output(), "14");
    EXPECT_TRUE(R->IsCompact(8));
    EXPECT_EQ(R->GetObject(8, nullptr)->Output(), "(compressed)");
    EXPECT_EQ(R->PreviousTrailers.size(), 2u);
}

TEST(Reader, NumberingRepair) {
    // The first subsection says "1 5" but starts with the free-list head.
    for (const bool Evidence : {true, false}) {
        TBuilder B = SimpleDocument();
        const int64_t X = B.Pos();
        B.Raw("xref\n1 6\n" + Entry(0, 65535, 'f'));
        for (int I = 1; I <= 5; ++I) B.Raw(Entry(B.Offset(I) + (Evidence ? 0 : 1), 0, 'n'));
        B.Raw("trailer\n<< /Size 6 /Root 1 0 R >>\n");
        TOpened R(B.Tail(X).Data());
        ASSERT_EQ(R->ErrorCode(), ecNone);
        if (Evidence) {
            EXPECT_EQ(R->ObjectCount(), 5);
            EXPECT_EQ(R->GetObjectPosition(1), B.Offset(1));
            EXPECT_EQ(TypeOf(R->FindDict("Root")), "Catalog");
            EXPECT_EQ(R->GetObject(5, nullptr)->Output(), "14");
        } else {
            EXPECT_EQ(R->ObjectCount(), 6);
            EXPECT_EQ(R->GetObjectPosition(1), 0);
            EXPECT_EQ(R->GetObjectPosition(2), B.Offset(1) + 1);
        }
    }
}

TEST(Reader, HostileObjectNumbersAllocateNothing) {
    // Entries for numbers the file cannot hold read as unrecorded instead of growing the
    // entry array to their size.
    TBuilder B = SimpleDocument();
    const int64_t Stm = B.XRefStream(9, {1, 2, 1}, {{1, 15, 0}, {1, 16, 0}, {1, 17, 0}},
                                     "/Size 3 /Index [2000000000 2 2147483647 1]");
    const int64_t X = B.Pos();
    B.Raw("xref\n0 6\n" + Entry(0, 65535, 'f'));
    for (int I = 1; I <= 5; ++I) B.Raw(Entry(B.Offset(I), 0, 'n'));
    B.Raw("2147483600 3\n" + Entry(15, 0, 'n') + Entry(16, 0, 'n') + Entry(17, 0, 'n') +
          "trailer\n<< /Size 6 /Root 1 0 R /XRefStm " + std::to_string(Stm) + " >>\n");
    TOpened R(B.Tail(X).Data());
    ASSERT_EQ(R->ErrorCode(), ecNone);
    EXPECT_EQ(R->ObjectCount(), 5);
    EXPECT_EQ(R->GetObject(2147483601, nullptr), nullptr);
    EXPECT_EQ(R->GetObjectPosition(2147483647), -1);
    EXPECT_EQ(TypeOf(R->GetObject(3, nullptr)), "Page");
}

TEST(Reader, OpeningReadsOnlyCrossReferenceData) {
    // A large document: opening it must not read the objects, let alone the whole file.
    for (const bool Stream : {false, true}) {
        TBuilder B = SimpleDocument();
        B.Stream(6, "<<", std::string(3000000, 'x'));
        for (int I = 7; I < 300; ++I) B.Obj(I, "<< /Filler " + std::to_string(I) + " >>");
        int64_t X;
        if (Stream) {
            std::vector<TStreamEntry> Rows = {{0, 0, 255}};
            for (int I = 1; I < 300; ++I) Rows.push_back({1, uint64_t(B.Offset(I)), 0});
            Rows.push_back({1, uint64_t(B.Pos()), 0});
            X = B.XRefStream(300, {1, 4, 1}, Rows, "/Size 301 /Root 1 0 R");
        } else {
            X = B.Table(300, "/Root 1 0 R");
        }
        TOpened R(B.Tail(X).Data());
        ASSERT_EQ(R->ErrorCode(), ecNone) << Stream;
        EXPECT_EQ(R->ObjectCount(), Stream ? 300 : 299);
        EXPECT_LT(R.Stream.BytesRead, 60000) << Stream;
        // One object costs a read of about its own size.
        const int64_t Before = R.Stream.BytesRead;
        auto* Filler = PDFCast<TPDFDictionary>(R->GetObject(150, nullptr));
        ASSERT_NE(Filler, nullptr);
        EXPECT_EQ(Filler->IntValue("Filler", 0), 150);
        EXPECT_LT(R.Stream.BytesRead - Before, 20000) << Stream;
    }
}

// ---------------------------------------------------------------------------------------------
// Object fetch

TEST(Reader, StreamExtent) {
    TBuilder B = SimpleDocument();
    B.Obj(9, "5");
    TOpened R(B.Tail(B.Table(10, "/Root 1 0 R")).Data());
    ASSERT_EQ(R->ErrorCode(), ecNone);
    struct Case {
        const char* Name;
        std::string Content;
        bool Stream;
        std::string Data;
    };
    const std::string End = "\nendstream\nendobj\n";
    const Case Cases[] = {
        {"exact", "\n<< /Length 5 >>\nstream\nABCDE" + End, true, "ABCDE"},
        {"CR LF", "\n<< /Length 5 >>\nstream\r\nABCDE\r\nendstream", true, "ABCDE"},
        {"blanks then a lone CR", "<< /Length 5 >> stream \t\rABCDE" + End, true, "ABCDE"},
        {"indirect Length", "<< /Length 9 0 R >>\nstream\nABCDE" + End, true, "ABCDE"},
        // short: extended up to "endstream", the line end included
        {"short", "<< /Length 2 >>\nstream\nABCDE" + End, true, "ABCDE\n"},
        {"negative", "<< /Length -3 >>\nstream\nABCDE" + End, true, "ABCDE\n"},
        // ending on the line end, or one byte into "endstream": kept as it is
        {"on the line end", "<< /Length 6 >>\nstream\nABCDE" + End, true, "ABCDE\n"},
        {"one byte in", "<< /Length 7 >>\nstream\nABCDE" + End, true, "ABCDE\ne"},
        // further into the keyword (as the loader takes it): the data ends before the
        // keyword's line end; such a stream used to be lost, and its page with it
        {"two bytes in", "<< /Length 8 >>\nstream\nABCDE" + End, true, "ABCDE"},
        {"eleven bytes in", "<< /Length 17 >>\nstream\nABCDE\r\nendstream  ", true, "ABCDE"},
        // past the object's text: no better than a negative one, so the data runs to
        // "endstream" instead of the stream being lost
        {"too long", "<< /Length 99 >>\nstream\nABCDE" + End, true, "ABCDE\n"},
        {"huge", "<< /Length 4000000000 >>\nstream\nABCDE" + End, true, "ABCDE\n"},
        {"near 2^63", "<< /Length 9223372036854775807 >>\nstream\nABCDE" + End, true, "ABCDE\n"},
        {"no line end", "<< /Length 5 >>\nstream ABCDE" + End, false, ""},
        {"no Length", "<< /Filter /X >>\nstream\nABCDE" + End, false, ""},
        {"Length not a number", "<< /Length /Five >>\nstream\nABCDE" + End, false, ""},
        {"free Length object", "<< /Length 7 0 R >>\nstream\nABCDE" + End, false, ""},
        {"not a dictionary", "[1 2]\nstream\nABCDE" + End, false, ""},
        {"too little after the dictionary", "<< /Length 1 >>stream\nA\nend", false, ""},
        {"no endstream", "<< /Length 5 >>\nstream\nABCDE\nendobj\n", false, ""},
    };
    for (const Case& C : Cases) {
        int64_t SStart = -1, SLen = -1;
        ASSERT_EQ(R->IsStream(C.Content, SStart, SLen), C.Stream) << C.Name;
        if (C.Stream) {
            EXPECT_EQ(C.Content.substr(size_t(SStart - 1), size_t(SLen)), C.Data) << C.Name;
        }
    }
}

TEST(Reader, ObjectStreams) {
    TBuilder B("%PDF-1.5\n");
    B.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    int First = 0;
    const std::string Data = ObjectStreamData(
        {{2, "<< /Type /Pages /Kids [] /Count 0 >>\n"}, {3, "(three) "}, {4, "[4 (last)] %end"}},
        First);
    B.Stream(10, "<< /Type /ObjStm /N 3 /First " + std::to_string(First), Data);
    B.Stream(12, "<< /Type /Other /N 1 /First 4", "5 0 1");
    const std::vector<TStreamEntry> Rows = {{0, 0, 255},
                                            {1, uint64_t(B.Offset(1)), 0},
                                            {2, 10, 0},
                                            {2, 10, 1},
                                            {2, 10, 2},
                                            {2, 10, 7},
                                            {2, 12, 0},
                                            {2, 10, 1},
                                            {2, 1, 0},
                                            {0, 0, 0},
                                            {1, uint64_t(B.Offset(10)), 0},
                                            {1, uint64_t(B.Pos()), 0},
                                            {1, uint64_t(B.Offset(12)), 0}};
    const int64_t X = B.XRefStream(11, {1, 2, 1}, Rows, "/Size 13 /Root 1 0 R");
    TOpened R(B.Tail(X).Data());
    ASSERT_EQ(R->ErrorCode(), ecNone);
    EXPECT_EQ(TypeOf(R->GetObject(2, nullptr)), "Pages");
    EXPECT_EQ(R->GetObject(3, nullptr)->Output(), "(three)");
    // The last object runs to the end of the data.
    EXPECT_EQ(R->GetObjectSourceFromStream(10, 4, 2), "[4 (last)] %end");
    auto* Last = PDFCast<TPDFArray>(R->GetObject(4, nullptr));
    ASSERT_NE(Last, nullptr);
    EXPECT_EQ(Last->Count(), 2);
    EXPECT_TRUE(R->IsCompact(3));
    EXPECT_EQ(R->GetGenNum(3), 0);
    EXPECT_EQ(R->GetObjectPosition(3), -1);
    EXPECT_EQ(R->GetObject(5, nullptr), nullptr); // index beyond N
    EXPECT_EQ(R->GetObject(6, nullptr), nullptr); // not an ObjStm
    EXPECT_EQ(R->GetObject(7, nullptr), nullptr); // the pair names object 3
    EXPECT_EQ(R->GetObject(8, nullptr), nullptr); // object 1 is not a stream
    EXPECT_EQ(R->GetObjectSourceFromStream(10, 3, -1), "");
    EXPECT_FALSE(R->IsCompact(1));
}

// An object stream's header is read as plain digits while its numbers have up to nine digits,
// and by the object parser otherwise; a run of 19 or more digits used to overflow on the way.
// Whatever the length, a number is what the parser makes of it: a number beyond 64 bits is 0.
TEST(Reader, ObjectStreamHeaderNumbersOfAnyLength) {
    const std::string Long = "1234567890123456789012345";
    const struct {
        std::string Number7, Offset7;
        const char* Seven; // object 7, nullptr when it cannot be found
    } Cases[] = {
        {"7", "0", "(seven)"},
        {"000000007", "000000000", "(seven)"},
        {"0000000007", std::string(40, '0'), "(seven)"},
        // An offset beyond 64 bits is 0 (the first object's), one beyond 32 bits lies past the
        // data (nothing there).
        {"7", Long, "(seven)"},
        {"7", "9223372036854775807", ""},
        // An object number beyond 64 bits is 0, and one of 19 digits is no 7 either.
        {Long, "0", nullptr},
        {"9223372036854775807", "0", nullptr},
    };
    for (const auto& C : Cases) {
        // Object 5 follows object 7's seven bytes: "7 <offset> 5 7 (seven)(five)".
        const std::string Head = C.Number7 + " " + C.Offset7 + " 5 7 ";
        TBuilder B("%PDF-1.5\n");
        B.Obj(1, "<< /Type /Catalog >>");
        B.Stream(2, "<< /Type /ObjStm /N 2 /First " + std::to_string(Head.size()),
                 Head + "(seven)(five)");
        const std::vector<TStreamEntry> Rows = {{0, 0, 255},
                                                {1, uint64_t(B.Offset(1)), 0},
                                                {1, uint64_t(B.Offset(2)), 0},
                                                {0, 0, 0},
                                                {0, 0, 0},
                                                {2, 2, 1},
                                                {0, 0, 0},
                                                {2, 2, 0},
                                                {1, uint64_t(B.Pos()), 0}};
        const int64_t X = B.XRefStream(8, {1, 2, 1}, Rows, "/Size 9 /Root 1 0 R");
        TOpened R(B.Tail(X).Data());
        ASSERT_EQ(R->ErrorCode(), ecNone);
        TPDFObject* Five = R->GetObject(5, nullptr);
        ASSERT_NE(Five, nullptr) << Head;
        EXPECT_EQ(Five->Output(), "(five)") << Head;
        if (C.Seven)
            EXPECT_EQ(R->GetObjectSourceFromStream(2, 7, 0), C.Seven) << Head;
        else
            EXPECT_EQ(R->GetObject(7, nullptr), nullptr) << Head;
    }
}

TEST(Reader, ObjectStreamsOfEncryptedFilesAreDecryptedOnce) {
    // The stored object stream is "encrypted" by reversing it; the handler restores it.
    for (const bool Encrypted : {true, false}) {
        TBuilder B("%PDF-1.5\n");
        B.Obj(1, "<< /Type /Catalog >>");
        int First = 0;
        std::string Data = ObjectStreamData({{2, "(two) "}, {3, "(three)"}}, First);
        if (Encrypted) Data.assign(Data.rbegin(), Data.rend());
        B.Stream(4, "<< /Type /ObjStm /N 2 /First " + std::to_string(First), Data);
        const std::vector<TStreamEntry> Rows = {
            {0, 0, 255}, {1, uint64_t(B.Offset(1)), 0}, {2, 4, 0},
            {2, 4, 1},   {1, uint64_t(B.Offset(4)), 0}, {1, uint64_t(B.Pos()), 0}};
        const int64_t X = B.XRefStream(5, {1, 2, 1}, Rows,
                                       "/Size 6 /Root 1 0 R" +
                                           std::string(Encrypted ? " /Encrypt << /V 1 >>" : ""));
        TOpened R(B.Tail(X).Data());
        ASSERT_EQ(R->ErrorCode(), ecNone);
        EXPECT_EQ(R->IsEncrypted(), Encrypted);
        std::vector<int32_t> Calls;
        R->SetOnObjStreamDecrypt([&](int32_t ObjNum, TPDFStream* S) {
            Calls.push_back(ObjNum);
            std::string& Raw = S->RawStream();
            std::reverse(Raw.begin(), Raw.end());
        });
        EXPECT_EQ(R->GetObject(3, nullptr)->Output(), "(three)");
        EXPECT_EQ(R->GetObject(2, nullptr)->Output(), "(two)");
        EXPECT_EQ(Calls, Encrypted ? std::vector<int32_t>{4} : std::vector<int32_t>{});
    }
}

TEST(Reader, FetchesThatLeadBackEnd) {
    // A stream whose Length names itself, an object stream that holds itself, and a chain of
    // object streams, each with its Length in the next one, deeper than fetches may nest:
    // each fetch ends with an answer.
    TBuilder B("%PDF-1.5\n");
    B.Obj(1, "<< /Length 1 0 R >>\nstream\nABC\nendstream");
    B.Obj(2, "<< /Type /ObjStm /N 1 /First 4 /Length 7 >>\nstream\n2 0 (x)\nendstream");
    // Object stream 100+K holds object 200+K, the number 8: the length of every such stream.
    const int Chain = 40;
    for (int K = 0; K < Chain; ++K) {
        const std::string Length =
            K + 1 < Chain ? std::to_string(201 + K) + " 0 R" : std::string("8");
        B.Obj(100 + K, "<< /Type /ObjStm /N 1 /First 6 /Length " + Length + " >>\nstream\n" +
                           std::to_string(200 + K) + " 0 8 \nendstream");
    }
    std::vector<TStreamEntry> Rows = {{0, 0, 255}, {1, uint64_t(B.Offset(1)), 0}, {2, 2, 0}};
    for (int K = 0; K < Chain; ++K) Rows.push_back({1, uint64_t(B.Offset(100 + K)), 0});
    for (int K = 0; K < Chain; ++K) Rows.push_back({2, uint64_t(100 + K), 0});
    Rows.push_back({1, uint64_t(B.Pos()), 0});
    const int64_t X =
        B.XRefStream(300, {1, 2, 1}, Rows, "/Size 301 /Index [0 3 100 40 200 40 300 1]");
    B.Tail(X);
    TOpened R(B.Data());
    ASSERT_EQ(R->ErrorCode(), ecNone);
    EXPECT_EQ(TypeOf(R->GetObject(1, nullptr)), "");
    EXPECT_EQ(R->GetObject(2, nullptr), nullptr);
    EXPECT_EQ(TypeOf(R->GetObject(100, nullptr)), "ObjStm"); // 80 nested fetches: cut off
    TOpened Fresh(B.Data());
    EXPECT_EQ(TypeOf(Fresh->GetObject(135, nullptr)), "stream:ObjStm"); // 9 nested fetches
    EXPECT_EQ(Fresh->GetObject(236, nullptr)->Output(), "8");
}

TEST(Reader, ObjectCache) {
    TBuilder B;
    for (int I = 1; I <= 150; ++I) B.Obj(I, std::string("[").append(std::to_string(I)).append("]"));
    TOpened R(B.Tail(B.Table(151, "")).Data());
    ASSERT_EQ(R->ErrorCode(), ecNone);
    TPDFObject* One = R->GetObject(1, nullptr);
    EXPECT_EQ(R->GetObject(1, nullptr), One);
    EXPECT_EQ(One->Owner(), R->ReaderStructure());
    TPDFStructure Mine;
    TPDFObject* Fresh = R->GetObject(1, &Mine);
    EXPECT_NE(Fresh, One);
    EXPECT_EQ(Fresh->Owner(), &Mine);
    EXPECT_EQ(Fresh->Output(), One->Output());
    // 99 others keep object 1 in the cache; the 100th pushes it out.
    for (int I = 2; I <= 100; ++I) R->GetObject(I, nullptr);
    EXPECT_EQ(R->GetObject(1, nullptr), One);
    TPDFObject* Two = R->GetObject(2, nullptr);
    const std::string TwoText = Two->Output();
    for (int I = 101; I <= 150; ++I) R->GetObject(I, nullptr);
    EXPECT_NE(R->GetObject(2, nullptr), Two);
    EXPECT_EQ(Two->Output(), TwoText); // dropped objects stay alive
}

// ---------------------------------------------------------------------------------------------
// Files made by qpdf

TEST(Reader, QpdfObjectStreamsAndLinearization) {
    for (const char* Name : {"objstm.pdf", "linearized.pdf"}) {
        const std::string Data = ReadFile(std::string(PDF_FIXTURES_DIR) + "/direct/" + Name);
        ASSERT_FALSE(Data.empty()) << Name;
        TOpened R(Data);
        ASSERT_EQ(R->ErrorCode(), ecNone) << Name;
        EXPECT_EQ(R->Version(), "1.5");
        const std::vector<std::string> Pages = PageContents(*R.Reader);
        ASSERT_EQ(Pages.size(), 3u) << Name;
        EXPECT_NE(Pages[0].find("(Page one)"), std::string::npos) << Name;
        EXPECT_NE(Pages[1].find("(Page two)"), std::string::npos) << Name;
        EXPECT_NE(Pages[2].find("(Page three)"), std::string::npos) << Name;
        TPDFDictionary* Info = R->FindDict("Info");
        ASSERT_NE(Info, nullptr) << Name;
        EXPECT_EQ(Info->StringValue("Title"), "Fixture for the direct-access reader");
    }
}

// ---------------------------------------------------------------------------------------------
// Damaged files

TEST(Reader, DamagedFilesFailCleanly) {
    // Seeded byte damage to documents of every structure: each one opens or is refused, and
    // fetching its objects returns (the sanitizers watch every read).
    std::vector<std::string> Seeds = {SimpleFile()};
    {
        TBuilder B = SimpleDocument();
        int First = 0;
        const std::string Data = ObjectStreamData({{8, "(eight) "}, {9, "<< /Length 3 >>"}}, First);
        B.Stream(7, "<< /Type /ObjStm /N 2 /First " + std::to_string(First), Data);
        const int64_t Old = B.Table(7, "/Root 1 0 R");
        B.Tail(Old);
        const int64_t Stm = B.XRefStream(10, {1, 2, 1}, {{2, 7, 0}, {2, 7, 1}},
                                         "/Size 11 /Index [8 2] /Prev " + std::to_string(Old));
        const int64_t X = B.Pos();
        B.Raw("xref\n0 1\n" + Entry(0, 65535, 'f') + "4 1\n" + Entry(B.Offset(4), 0, 'n') +
              "trailer\n<< /Size 11 /Root 1 0 R /XRefStm " + std::to_string(Stm) + " /Prev " +
              std::to_string(Old) + " >>\n");
        Seeds.push_back(B.Tail(X).Data());
    }
    for (const char* Name : {"objstm.pdf", "linearized.pdf"})
        Seeds.push_back(ReadFile(std::string(PDF_FIXTURES_DIR) + "/direct/" + Name));
    const char* Tokens[] = {
        "obj",       "endobj",    "stream",     "endstream", "xref",    "trailer",
        "startxref", "%%EOF",     "<<",         ">>",        "/Prev 0", "/Length 9 0 R",
        "/N 99",     "/First -5", "9999999999", "\r\n",      " "};
    std::mt19937 Rng(20240611);
    int Opened = 0;
    for (int I = 0; I < 1500; ++I) {
        std::string D = Seeds[Rng() % Seeds.size()];
        for (int K = 1 + static_cast<int>(Rng() % 4); K > 0; --K) {
            const size_t P = Rng() % D.size();
            switch (Rng() % 4) {
            case 0: D[P] = static_cast<char>(Rng()); break;
            case 1: D.insert(P, Tokens[Rng() % std::size(Tokens)]); break;
            case 2: D.erase(P, Rng() % 20); break;
            default: D.insert(P, std::to_string(Rng() % (D.size() + 100)));
            }
            if (D.empty()) D.push_back('%');
        }
        TOpened R(D);
        if (R->ErrorCode() != ecNone) continue;
        ++Opened;
        R->SetOnObjStreamDecrypt([](int32_t, TPDFStream* S) { S->RawStream() += "x"; });
        for (int N = -1; N <= std::min(R->ObjectCount(), 100) + 1; ++N) {
            R->GetObject(N, nullptr);
            TPDFStructure Mine;
            R->GetObject(N, &Mine);
        }
        R->FindDict("Root");
    }
    EXPECT_GT(Opened, 100); // the damage leaves many files readable
}
