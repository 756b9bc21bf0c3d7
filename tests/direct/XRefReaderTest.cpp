// Cross-reference sections: where the chain starts, how classic tables and streams are read,
// the order in which entries and trailers are reported, and the termination of hostile chains.
#include "direct/XRefReader.h"

#include <gtest/gtest.h>

#include <random>

#include "common/PDFBuilder.h"
#include "syntax/Limits.h"

using namespace Orvane;
using PDFBuilder::Entry;
using PDFBuilder::TBuilder;
using PDFBuilder::TStreamEntry;

namespace {

// One reported cross-reference entry in the callback's argument order: object number O, the second
// value N (the offset for 'n' entries), generation G and type T. The stream cases expect 'f', 'n',
// 'c', and ' ' for an entry of unknown type.
struct TItem {
    int32_t O;
    int64_t N;
    int32_t G;
    char T;
    // All four fields are compared, so EXPECT_EQ on a vector of items checks both the content and
    // the order of the reports.
    bool operator==(const TItem& B) const { return O == B.O && N == B.N && G == B.G && T == B.T; }
};

// Lets gtest print a mismatching item as "{O N G 'T'}" instead of raw bytes.
std::ostream& operator<<(std::ostream& S, const TItem& I) {
    return S << "{" << I.O << " " << I.N << " " << I.G << " '" << I.T << "'}";
}

// Runs ReadXRef and records every event in order.
struct TRecorder {
    // Items and Trailers hold what was reported. Reads holds every position passed to the read
    // callback, in order; in ClassicRefusals a refused section shows up as its start followed by
    // the same position negated.
    std::vector<TItem> Items;
    std::vector<std::string> Trailers;
    std::vector<int64_t> Reads;
    // One line per event: "read 12", "item 3", "trailer", "read -12".
    std::vector<std::string> Log;
    // ReadXRef's own return value, kept apart from the callbacks so that a test can tell a failed
    // chain from one that reported nothing.
    bool Result = false;
    bool Hybrid = false;

    // The whole read happens here. The stream and the reader are locals, and the callbacks write
    // into this object, so every result, including Hybrid(), must be copied out before the
    // constructor returns.
    TRecorder(const std::string& Data, int64_t Start) {
        TBVDMemoryStream S(Data);
        TPDFXRefReader R(&S);
        R.SetOnXRefItem([this](int32_t O, int64_t N, int32_t G, char T) {
            Items.push_back({O, N, G, T});
            Log.push_back("item " + std::to_string(O));
        });
        R.SetOnXRefTrailer([this](const std::string& T) {
            Trailers.push_back(T);
            Log.push_back("trailer");
        });
        R.SetOnXRefRead([this](int64_t P) {
            Reads.push_back(P);
            Log.push_back("read " + std::to_string(P));
        });
        Result = R.ReadXRef(Start);
        Hybrid = R.Hybrid();
    }
};

// Runs only the search for the last "startxref" value. The cases below expect 0 whenever the value
// is missing or refused.
int64_t FindXRefPos(const std::string& Data) {
    TBVDMemoryStream S(Data);
    return TPDFXRefReader(&S).FindXRefPos();
}

// A stream that counts the bytes handed out, to show what opening reads.
class TCountingStream : public TBVDMemoryStream {
public:
    using TBVDMemoryStream::TBVDMemoryStream;
    // Counts the bytes the stream actually returned, not the count asked for, so a short read at
    // the end of the data is counted correctly.
    int64_t Read(void* ABuffer, int64_t ACount) override {
        const int64_t N = TBVDMemoryStream::Read(ABuffer, ACount);
        BytesRead += N;
        return N;
    }
    int64_t BytesRead = 0;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Buffered input

TEST(BufferedInput, SearchesAcrossChunksAndClampsReads) {
    // The first "needle" covers bytes 65533 to 65538, across offset 65536, so a match split
    // between two search chunks must still be found.
    std::string Data(200000, 'x');
    Data.replace(65533, 6, "needle"); // straddles the first search chunk
    Data.replace(131070, 6, "needle");
    TBVDMemoryStream S(Data);
    TPDFBufferedInput In(&S);
    EXPECT_EQ(In.Find("needle", 0), 65533);
    // Starting one byte past the first match skips it and finds the second at 131070.
    EXPECT_EQ(In.Find("needle", 65534), 131070);
    EXPECT_EQ(In.Find("needle", 131071), -1);
    EXPECT_EQ(In.FindLast("needle", 0, In.Size()), 131070);
    // The second match would end at 131070 + 6 = 131076, past the limit of 131075, so only the one
    // at 65533 fits.
    EXPECT_EQ(In.FindLast("needle", 0, 131075), 65533); // the later one does not fit
    // With the lower bound at 65534, neither start qualifies: 65533 is below it and 131070 does
    // not fit under the limit.
    EXPECT_EQ(In.FindLast("needle", 65534, 131075), -1);
    // A negative position is clamped to 0. The count is not reduced by the amount clamped, so
    // three bytes come back.
    EXPECT_EQ(In.Read(-5, 3), "xxx");
    // A read running past the end is cut short: 199998 + 10 leaves only the 2 bytes that exist.
    EXPECT_EQ(In.Read(199998, 10), "xx");
    EXPECT_EQ(In.Read(200000, 1), "");
    // A position at or past the end gives -1, which no real byte value can produce.
    EXPECT_EQ(In.ByteAt(200000), -1);
    EXPECT_EQ(In.ByteAt(65533), 'n');
}

TEST(BufferedInput, ServesTheSameBytesAsTheStream) {
    std::mt19937 Rng(7);
    std::string Data(300000, '\0');
    for (char& C : Data) C = static_cast<char>(Rng());
    TBVDMemoryStream S(Data);
    TPDFBufferedInput In(&S);
    for (int I = 0; I < 2000; ++I) {
        // Positions run from -5000 to 304999, so some reads start before the data and some past
        // its end. Every tenth read asks for up to 69999 bytes, and the rest ask for fewer than
        // 3000.
        const int64_t Pos = static_cast<int64_t>(Rng() % 310000) - 5000;
        const int64_t Count = static_cast<int64_t>(Rng() % (I % 10 == 0 ? 70000 : 3000));
        const int64_t From = std::max<int64_t>(Pos, 0);
        // The expected bytes follow the same rules as Read: a negative start becomes 0, substr
        // clips the count at the end, and any start at or past 300000 gives an empty string.
        const std::string Want =
            From < 300000 ? Data.substr(static_cast<size_t>(From), static_cast<size_t>(Count)) : "";
        ASSERT_EQ(In.Read(Pos, Count), Want) << Pos << " " << Count;
    }
}

// Reads over a file several times larger than what the input keeps: random places, runs that
// read on through the file, reads across the partial last block and after evictions all give
// the stream's bytes.
TEST(BufferedInput, KeepsServingTheSameBytesBeyondWhatItKeeps) {
    std::mt19937 Rng(11);
    // 2000003 bytes, an odd size, so the last block the input keeps is only partly filled.
    std::string Data(2000003, '\0');
    for (char& C : Data) C = static_cast<char>(Rng());
    TBVDMemoryStream S(Data);
    TPDFBufferedInput In(&S);
    const auto Expect = [&](int64_t Pos, int64_t Count) {
        ASSERT_EQ(In.Read(Pos, Count),
                  Data.substr(static_cast<size_t>(Pos), static_cast<size_t>(Count)))
            << Pos << " " << Count;
    };
    for (int Round = 0; Round < 3; ++Round) {
        // Overlapping runs through the first 1.5 MB. Round 0 reads 900 bytes every 700, round 1
        // reads 5900 every 3700 starting at 1000, and round 2 reads 10900 every 6700 starting at
        // 2000, forcing blocks to be dropped and loaded again.
        for (int64_t Pos = Round * 1000; Pos < 1500000; Pos += 700 + Round * 3000)
            Expect(Pos, 900 + Round * 5000);
        for (int I = 0; I < 3000; ++I)
            Expect(static_cast<int64_t>(Rng() % 1990000), static_cast<int64_t>(Rng() % 9000));
    }
    // 1999990 + 13 = 2000003 reaches exactly the last byte, within the partial last block.
    Expect(1999990, 13);
    // ByteAt returns the byte as an unsigned value, so the expected char is cast to uint8_t; a
    // plain char may be signed.
    EXPECT_EQ(In.ByteAt(2000002), static_cast<uint8_t>(Data.back()));
}

// ---------------------------------------------------------------------------------------------
// Locating the last section

TEST(XRefReader, FindXRefPos) {
    struct Case {
        std::string Tail;
        int64_t Want;
    };
    // Want 0 stands for "not found or refused". Each tail is placed after a 9-byte header, so
    // every accepted value points into the file.
    const Case Cases[] = {
        {"startxref\n123\n%%EOF\n", 123},
        {"startxref\r\n123\r\n%%EOF\r\n", 123},
        {"startxref\r123\r%%EOF", 123},
        {"startxref 123 %%EOF", 123},
        {std::string("startxref\0"
                     "123\0%%EOF",
                     19),
         123},
        {"startxref\n  123  % a comment\n%%EOF\n", 123},
        {"startxref\n+7\n%%EOF\n", 7},
        // a marker cut short still ends the text
        {"startxref\n123\n%%EO", 123},
        {"startxref\n123\n%%E", 123},
        // the last "startxref" before the last marker counts
        {"startxref\n100\n%%EOF\nstartxref\n200\n%%EOF\n", 200},
        // junk after the marker is passed over
        {"startxref\n123\n%%EOF\n" + std::string(3000, ' '), 123},
        // the last line counts, even when it is empty
        {"startxref\n123\n\n%%EOF\n", 0},
        {"startxref\n123\r\n\r\n%%EOF\n", 0},
        {"startxref\n12a\n%%EOF\n", 0},
        {"startxref\n1 2\n%%EOF\n", 0},
        {"startxref\n% 123\n%%EOF\n", 0},
        {"startxref\n99999999999999999999\n%%EOF\n", 0},
        {"startxref\n123\n", 0},   // no marker
        {"xref\n123\n%%EOF\n", 0}, // no "startxref"
        {"%%EOF startxref 123", 0},
    };
    // An empty file holds no "startxref" at all and must also give 0.
    for (const Case& C : Cases) EXPECT_EQ(FindXRefPos("%PDF-1.4\n" + C.Tail), C.Want) << C.Tail;
    EXPECT_EQ(FindXRefPos(""), 0);
}

TEST(XRefReader, FindXRefPosReadsOnlyTheTail) {
    // About 2 MB of padding comes before the tail, so reading from the start would far exceed the
    // 200000-byte bound checked below.
    std::string Data = "%PDF-1.4\n" + std::string(2000000, ' ') + "startxref\n5\n%%EOF\n";
    TCountingStream S(Data);
    EXPECT_EQ(TPDFXRefReader(&S).FindXRefPos(), 5);
    EXPECT_LT(S.BytesRead, 200000);
}

// ---------------------------------------------------------------------------------------------
// Classic tables

TEST(XRefReader, ClassicEntriesWithAnyLineEnds) {
    // The last case has entries longer than 20 bytes: its last entry lies past the block
    // first read for the subsection.
    for (const std::string Eol : {" \n", "\r\n", " \r", "\n", "\r", "  \r\n\n"}) {
        // Objects 0 to 2 with the given line end after each entry. The section starts at 9, the
        // length of "%PDF-1.4\n".
        std::string T = "xref\n0 3\n" + Entry(0, 65535, 'f', Eol) + Entry(17, 0, 'n', Eol) +
                        Entry(81, 2, 'n', Eol) + "trailer\n<< /Size 3 >>\n";
        TRecorder R("%PDF-1.4\n" + T, 9);
        EXPECT_TRUE(R.Result);
        // The offset of each entry lands in N and its generation in G, so object 2 is {2, 81, 2,
        // 'n'}.
        const std::vector<TItem> Want = {{0, 0, 65535, 'f'}, {1, 17, 0, 'n'}, {2, 81, 2, 'n'}};
        EXPECT_EQ(R.Items, Want) << "line end of " << Eol.size() << " bytes";
        ASSERT_EQ(R.Trailers.size(), 1u);
        EXPECT_NE(R.Trailers[0].find("/Size 3"), std::string::npos);
    }
}

TEST(XRefReader, ClassicFieldsOutOfColumnsAreNotOffsets) {
    // The second entry "17 0 n" is not at the standard columns. The test only requires that 17 is
    // not taken as its offset; it does not say what is reported instead.
    TRecorder R("%PDF-1.4\nxref\n0 2\n0000000000 65535 f \n17 0 n\ntrailer\n<< /Size 2 >>\n", 9);
    ASSERT_GE(R.Items.size(), 2u);
    EXPECT_NE(R.Items[1].N, 17);
}

TEST(XRefReader, ClassicSubsectionsAndTheProbe) {
    // The second subsection header "3  2 " has a double space and a trailing space before CRLF,
    // and it yields objects 3 and 4. The trailer keyword shares its line with the dictionary.
    const std::string T = "xref\n0 1\n" + Entry(0, 65535, 'f') + "3  2 \r\n" + Entry(100, 0, 'n') +
                          Entry(200, 1, 'n') + "trailer << /Size 5 >>";
    const std::string Data = "%PDF-1.4\n" + T;
    const std::vector<TItem> Want = {{0, 0, 65535, 'f'}, {3, 100, 0, 'n'}, {4, 200, 1, 'n'}};
    // The offset may point up to 10 bytes past the start of "xref".
    for (int64_t Start : {9, 14, 19}) {
        TRecorder R(Data, Start);
        EXPECT_TRUE(R.Result) << Start;
        EXPECT_EQ(R.Items, Want) << Start;
    }
    EXPECT_FALSE(TRecorder(Data, 20).Result);
}

TEST(XRefReader, ClassicCountBeyondTheDataStopsAtTheEnd) {
    // The count announces far more entries than the file holds: only what is there is read.
    const std::string Data = "%PDF-1.4\nxref\n0 2000000000\n" + Entry(0, 65535, 'f') +
                             Entry(17, 0, 'n') + "trailer\n<< /Size 2 >>\n";
    TRecorder R(Data, 9);
    EXPECT_FALSE(R.Result); // the trailer was taken for entries
    // The number of items is bounded by the data size divided by 18, far below the announced
    // count, so reading cannot run on past the data.
    EXPECT_LE(R.Items.size(), Data.size() / 18);
    ASSERT_GE(R.Items.size(), 2u);
    EXPECT_EQ(R.Items[1], (TItem{1, 17, 0, 'n'}));
}

TEST(XRefReader, ClassicRefusals) {
    const std::string Head = "%PDF-1.4\n";
    // Each of these is refused, and the read callback must still see position 9 and then -9.
    for (const std::string T : {
             "xref\n0 1\n0000000000 65535 f \n",                   // no trailer
             "xref\n0 1\n0000000000 65535 f \ntrailer\n[1 2]\n",   // trailer not a dictionary
             "xref\n0 1\n0000000000 65535 f \ntrailer\n/Size 1\n", // no "<<"
             "1 0 obj\n<< /Type /Catalog >>\nendobj\n",            // an object, not a section
             "garbage garbage garbage",
         }) {
        TRecorder R(Head + T, 9);
        EXPECT_FALSE(R.Result) << T;
        ASSERT_GE(R.Reads.size(), 2u);
        EXPECT_EQ(R.Reads.front(), 9);
        EXPECT_EQ(R.Reads.back(), -9) << T;
    }
}

// ---------------------------------------------------------------------------------------------
// Cross-reference streams

TEST(XRefReader, StreamWidthsAndIndex) {
    struct Case {
        const char* Name;
        std::vector<int> W;
        std::vector<TStreamEntry> Rows;
        std::string Dict;
        std::vector<TItem> Want;
    };
    // Each case writes Rows at the widths W and expects Want. For example, /Index [5 2 10 1 99]
    // maps the three rows to objects 5, 6 and 10, and the lone 99 is ignored. A 5-byte generation
    // of 0x100000002 keeps only 2, and ~0 in an 8-byte offset saturates to INT64_MAX.
    const Case Cases[] = {
        {"no Index covers 0 to Size-1",
         {1, 2, 1},
         {{0, 0, 255}, {1, 300, 0}, {2, 7, 4}},
         "/Size 3",
         {{0, 0, 255, 'f'}, {1, 300, 0, 'n'}, {2, 7, 4, 'c'}}},
        {"type width 0 makes every entry in use with generation 0",
         {0, 3, 0},
         {{0, 70000, 0}, {0, 5, 0}},
         "/Size 2",
         {{0, 70000, 0, 'n'}, {1, 5, 0, 'n'}}},
        {"offset width 0 gives offset 0",
         {1, 0, 1},
         {{1, 0, 3}, {2, 0, 1}},
         "/Size 2",
         {{0, 0, 3, 'n'}, {1, 0, 1, 'c'}}},
        {"Index pairs, an odd last element ignored",
         {1, 2, 1},
         {{1, 10, 0}, {1, 20, 0}, {1, 30, 0}},
         "/Size 11 /Index [5 2 10 1 99]",
         {{5, 10, 0, 'n'}, {6, 20, 0, 'n'}, {10, 30, 0, 'n'}}},
        {"an unknown type is consumed and reported blank",
         {1, 2, 1},
         {{7, 123, 4}, {1, 9, 0}},
         "/Size 2",
         {{0, 0, 0, ' '}, {1, 9, 0, 'n'}}},
        {"wide type field", {2, 2, 1}, {{1, 9, 0}}, "/Size 1", {{0, 9, 0, 'n'}}},
        {"a width above 8 takes nothing",
         {1, 2, 9},
         {{1, 9, 0}, {1, 10, 0}},
         "/Size 2",
         {{0, 9, 0, 'n'}, {1, 10, 0, 'n'}}},
        {"offsets past 2 GiB and 4 GiB keep their value",
         {1, 8, 1},
         {{1, 0xC0000000ull, 0}, {1, 0x100000010ull, 0}},
         "/Size 2",
         {{0, 0xC0000000ll, 0, 'n'}, {1, 0x100000010ll, 0, 'n'}}},
        {"an offset beyond what 64 bits hold saturates",
         {1, 8, 1},
         {{1, ~0ull, 0}},
         "/Size 1",
         {{0, INT64_MAX, 0, 'n'}}},
        {"generation keeps its low 32 bits",
         {1, 1, 5},
         {{0, 0, 0x100000002ull}},
         "/Size 1",
         {{0, 0, 2, 'f'}}},
        {"entries the data does not hold are not read",
         {1, 2, 1},
         {{1, 9, 0}, {1, 10, 0}},
         "/Size 2000000000",
         {{0, 9, 0, 'n'}, {1, 10, 0, 'n'}}},
        // The rows give the stream some data; widths of 0 take none of it.
        {"entries of no bytes at all are not read",
         {0, 0, 0},
         {},
         "/Size 2000000000 /Pad (abc)",
         {}},
        {"no W, no entries", {}, {{1, 9, 0}}, "/Size 1", {}},
        {"W too short, no entries", {}, {{1, 9, 0}}, "/Size 1 /W [1 2]", {}},
    };
    for (const Case& C : Cases) {
        TBuilder B;
        // An empty W makes the builder write the rows at widths 1 2 1 but leave out /W, so the
        // reader finds data without widths.
        const int64_t At = B.XRefStream(1, C.W, C.Rows, C.Dict);
        B.Tail(At);
        TRecorder R(B.Data(), At);
        // Every case, including those with no entries, reads as a successful section with exactly
        // one trailer.
        EXPECT_TRUE(R.Result) << C.Name;
        EXPECT_EQ(R.Items, C.Want) << C.Name;
        EXPECT_EQ(R.Trailers.size(), 1u) << C.Name;
    }
}

TEST(XRefReader, StreamRefusals) {
    // Refused in turn: a /Type other than /XRef, a missing /Size, a /Size that is a string, and an
    // object that is an array rather than a stream dictionary.
    for (const std::string Obj : {
             "1 0 obj\n<< /Type /XRefs /Size 1 /W [1 1 1] /Length 3 >>\nstream\n\1\1\0\nendstream",
             "1 0 obj\n<< /Type /XRef /W [1 1 1] /Length 3 >>\nstream\n\1\1\0\nendstream",
             "1 0 obj\n<< /Type /XRef /Size (1) /W [1 1 1] /Length 3 >>\nstream\n\1\1\0\nendstream",
             "1 0 obj\n[ /Type /XRef ]\nendobj",
         }) {
        EXPECT_FALSE(TRecorder("%PDF-1.5\n" + Obj, 9).Result) << Obj;
    }
}

TEST(XRefReader, StreamDataNeedsALineEndAndADirectLength) {
    // One row at widths 1 2 1: type 1, offset 0x0011 (17), generation 0.
    const std::string Row("\1\0\x11\0", 4);
    struct Case {
        std::string Obj;
        size_t Items;
    };
    // Accepted: CRLF after "stream", and blanks followed by CR. Giving no items: no line end after
    // "stream", an indirect /Length, or /Length 0. In every case the section itself still
    // succeeds.
    const Case Cases[] = {
        {"<< /Type /XRef /Size 1 /W [1 2 1] /Length 4 >>\nstream\r\n" + Row, 1},
        {"<< /Type /XRef /Size 1 /W [1 2 1] /Length 4 >>stream \t\r" + Row, 1},
        {"<< /Type /XRef /Size 1 /W [1 2 1] /Length 4 >>\nstream" + Row, 0},
        {"<< /Type /XRef /Size 1 /W [1 2 1] /Length 9 0 R >>\nstream\n" + Row, 0},
        {"<< /Type /XRef /Size 1 /W [1 2 1] /Length 0 >>\nstream\n" + Row, 0},
        // a ">>" before the keyword (the dictionary read short) is passed over
        {"<< /Type /XRef /Size 1 /W [1 2 1] /Length 4 >> >>\nstream\n" + Row, 1},
    };
    for (const Case& C : Cases) {
        TRecorder R("%PDF-1.5\n1 0 obj\n" + C.Obj + "\nendstream\nendobj\n", 9);
        EXPECT_TRUE(R.Result) << C.Obj;
        EXPECT_EQ(R.Items.size(), C.Items) << C.Obj;
    }
}

TEST(XRefReader, StreamDictionaryLongerThanTheFirstWindow) {
    // The dictionary does not fit the first window, and "stream" occurs inside it before the
    // real keyword: the window must grow until the dictionary is whole.
    const std::string Pad = "(stream\n" + std::string(30000, 'a') + ")";
    TBuilder B;
    const int64_t At = B.XRefStream(1, {1, 2, 1}, {{1, 99, 0}, {2, 5, 1}}, "/Size 2 /Pad " + Pad);
    // A large stream after the cross-reference stream gives a window that reads too far something
    // to run into.
    B.Stream(2, "<<", std::string(100000, 'q'));
    B.Tail(At);
    TRecorder R(B.Data(), At);
    EXPECT_TRUE(R.Result);
    // Row {2, 5, 1} is type 2 and is reported as object 1 of type 'c' with N 5 and G 1.
    const std::vector<TItem> Want = {{0, 99, 0, 'n'}, {1, 5, 1, 'c'}};
    EXPECT_EQ(R.Items, Want);
}

TEST(XRefReader, StreamSectionReadsItsOwnBytesOnly) {
    // A stream section near the start of a large file (as in linearized files): with and
    // without /Index, reading it must not walk the rest of the file.
    for (const std::string Index : {"", "/Index [0 2]"}) {
        TBuilder B;
        const int64_t At =
            B.XRefStream(1, {1, 2, 1}, {{0, 0, 255}, {1, 17, 0}}, "/Size 2 " + Index);
        // 3 MB of filler after the section. The 100000-byte bound below shows that only the
        // section's own bytes were read.
        B.Stream(2, "<<", std::string(3000000, 'z'));
        B.Tail(At);
        TCountingStream S(B.Data());
        TPDFXRefReader R(&S);
        int Items = 0;
        R.SetOnXRefItem([&](int32_t, int64_t, int32_t, char) { ++Items; });
        EXPECT_TRUE(R.ReadXRef(At));
        EXPECT_EQ(Items, 2);
        EXPECT_LT(S.BytesRead, 100000) << Index;
    }
}

// ---------------------------------------------------------------------------------------------
// Chains

TEST(XRefReader, HybridOrderOfReports) {
    // Newest: a table with XRefStm and Prev. Its stream is read (entries, then its
    // dictionary) before the older section that Prev names.
    TBuilder B;
    // The oldest section is a classic table listing object 1, the catalog.
    B.Obj(1, "<< /Type /Catalog >>");
    const int64_t Old = B.Pos();
    B.Raw("xref\n0 2\n" + Entry(0, 65535, 'f') + Entry(B.Offset(1), 0, 'n') +
          "trailer\n<< /Size 2 >>\n");
    // The stream section, object 2, gives one type-2 entry for object 3 through /Index [3 1].
    const int64_t Stm = B.XRefStream(2, {1, 2, 1}, {{2, 9, 0}}, "/Size 4 /Index [3 1]");
    const int64_t New = B.Pos();
    // The newest table names the stream through /XRefStm and the oldest table through /Prev.
    B.Raw("xref\n0 1\n" + Entry(0, 65535, 'f') + "trailer\n<< /Size 4 /XRefStm " +
          std::to_string(Stm) + " /Prev " + std::to_string(Old) + " >>\n");
    B.Tail(New);
    TRecorder R(B.Data(), New);
    EXPECT_TRUE(R.Result);
    EXPECT_TRUE(R.Hybrid);
    // The newest table is read first, then its stream (entry, then dictionary), and only after
    // that the section named by /Prev.
    const std::vector<std::string> Want = {"read " + std::to_string(New),
                                           "item 0",
                                           "trailer",
                                           "read " + std::to_string(Stm),
                                           "item 3",
                                           "trailer",
                                           "read " + std::to_string(Old),
                                           "item 0",
                                           "item 1",
                                           "trailer"};
    EXPECT_EQ(R.Log, Want);
}

TEST(XRefReader, HybridStreamFailureDoesNotFailTheChain) {
    TBuilder B;
    // 101 bytes of dots and a newline, so offset 3 points into junk rather than into a section.
    B.Raw(std::string(100, '.') + "\n");
    const int64_t New = B.Pos();
    B.Raw("xref\n0 1\n" + Entry(0, 65535, 'f') + "trailer\n<< /Size 1 /XRefStm 3 >>\n");
    B.Tail(New);
    TRecorder R(B.Data(), New);
    EXPECT_TRUE(R.Result);
    // The stream at 3 is tried and refused (3, then -3), yet ReadXRef still succeeds.
    EXPECT_EQ(R.Reads, (std::vector<int64_t>{New, 3, -3}));
}

TEST(XRefReader, FailingPrevFailsTheChain) {
    TBuilder B;
    B.Raw(std::string(100, '.') + "\n");
    const int64_t New = B.Pos();
    // /Prev points into the dots. The chain fails, but the newest table's one item and its trailer
    // have already been reported.
    B.Raw("xref\n0 1\n" + Entry(0, 65535, 'f') + "trailer\n<< /Size 1 /Prev 3 >>\n");
    B.Tail(New);
    TRecorder R(B.Data(), New);
    EXPECT_FALSE(R.Result);
    EXPECT_EQ(R.Items.size(), 1u);
    EXPECT_EQ(R.Trailers.size(), 1u);
}

TEST(XRefReader, ChainsThatComeBackEnd) {
    // Each section is read once, and a chain that returns to one already read ends there.
    struct Case {
        const char* Name;
        std::string Data;
        int64_t Start;
        size_t Trailers;
    };
    std::vector<Case> Cases;
    {
        TBuilder B;
        const int64_t X = B.Pos();
        // The table's /Prev names its own offset.
        B.Raw("xref\n0 1\n" + Entry(0, 65535, 'f') + "trailer\n<< /Size 1 /Prev " +
              std::to_string(X) + " >>\n");
        Cases.push_back({"Prev to itself", B.Tail(X).Data(), X, 1});
    }
    {
        // A names B, B names A again a few bytes off (the probe finds the same table).
        const auto Table = [](int64_t Prev) {
            char Num[16];
            std::snprintf(Num, sizeof Num, "%010lld", static_cast<long long>(Prev));
            return "xref\n0 1\n" + Entry(0, 65535, 'f') + "trailer\n<< /Size 1 /Prev " + Num +
                   " >>\n";
        };
        TBuilder B;
        const int64_t A = B.Pos();
        const int64_t Second = A + static_cast<int64_t>(Table(0).size());
        // The second table points to A + 3, three bytes into A's "xref". The probe finds A there,
        // so the chain ends after 2 trailers.
        B.Raw(Table(Second)).Raw(Table(A + 3));
        Cases.push_back({"A to B to A", B.Tail(A).Data(), A, 2});
    }
    {
        TBuilder B;
        const int64_t X = B.Pos();
        // /XRefStm names the table's own offset.
        B.Raw("xref\n0 1\n" + Entry(0, 65535, 'f') + "trailer\n<< /Size 1 /XRefStm " +
              std::to_string(X) + " >>\n");
        Cases.push_back({"XRefStm to its own table", B.Tail(X).Data(), X, 1});
    }
    {
        TBuilder B;
        const int64_t X = B.Pos();
        // A stream section whose /Prev names its own offset.
        B.XRefStream(1, {1, 2, 1}, {{1, 9, 0}}, "/Size 1 /Prev " + std::to_string(X));
        Cases.push_back({"stream Prev to itself", B.Tail(X).Data(), X, 1});
    }
    for (const Case& C : Cases) {
        TRecorder R(C.Data, C.Start);
        EXPECT_TRUE(R.Result) << C.Name;
        EXPECT_EQ(R.Trailers.size(), C.Trailers) << C.Name;
    }
}

TEST(XRefReader, SectionLimit) {
    // A chain of exactly cMaxXRefSections distinct sections reads; one more fails.
    for (const int Sections : {cMaxXRefSections, cMaxXRefSections + 1}) {
        TBuilder B("%PDF-1.4\n");
        // -1 marks the first, oldest section, which gets no /Prev; each later section names the
        // one before it.
        int64_t Prev = -1;
        for (int I = 0; I < Sections; ++I) {
            const int64_t X = B.Pos();
            B.Raw("xref\n0 1\n" + Entry(0, 65535, 'f') + "trailer\n<< /Size 1 " +
                  (Prev >= 0 ? "/Prev " + std::to_string(Prev) : std::string()) + " >>\n");
            Prev = X;
        }
        // The chain is read from the newest section, written last, back to the oldest.
        B.Tail(Prev);
        TRecorder R(B.Data(), Prev);
        EXPECT_EQ(R.Result, Sections == cMaxXRefSections) << Sections;
    }
}
