// TrueType data: the table directory, post glyph names of every version, widths scaled to
// 1000 units per em, widths by glyph name, and data that ends early.
#include "fonts/TrueTypeParser.h"
#include "fonts/data/fontprogTables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "FontProgBuilders.h"

using namespace Orvane;
using namespace FontProgBuilders;

namespace {

// Reads the whole file in binary mode so the bytes are unchanged. A file that cannot be opened
// gives an empty string. The Mac names test turns that into a skip, and the fixture test fails on
// it.
std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) return std::string();
    std::ostringstream Out;
    Out << In.rdbuf();
    return Out.str();
}

// A font of NumGlyphs glyphs with the given post table and advance widths.
std::string Font(uint16_t NumGlyphs, const std::string& Post,
                 const std::vector<uint16_t>& Advances = {500}, uint16_t UnitsPerEm = 1000) {
    // The sfnt has version 0x00010000 and five tables. hhea's metric count is Advances.size(), so
    // an empty Advances gives a font with no widths at all (the 750 case below). UnitsPerEm goes
    // into head and is the divisor used when widths are scaled.
    return Sfnt(0x00010000, {{"head", HeadTable(UnitsPerEm)},
                             {"hhea", HheaTable(static_cast<uint16_t>(Advances.size()))},
                             {"maxp", MaxpTable(NumGlyphs)},
                             {"hmtx", HmtxTable(Advances)},
                             {"post", Post}});
}

// Collects names 0 to PostCount()-1 in order, so comparing the vectors checks the count as well as
// each name and its position.
std::vector<std::string> PostNames(const TPDFTrueTypeParser& P) {
    std::vector<std::string> Names;
    for (int I = 0; I < P.PostCount(); ++I) Names.push_back(P.PostName(I));
    return Names;
}

} // namespace

// The built-in standard name table must equal the shared text copy entry by entry. In that copy,
// empty lines and lines starting with '#' are not names.
TEST(TrueTypeTables, MacGlyphNamesMatchReferenceCopy) {
    std::istringstream In(ReadFile(std::string(PDF_SHARED_DIR) + "/data/mac-glyph-names.txt"));
    std::vector<std::string> Names;
    for (std::string Line; std::getline(In, Line);)
        if (!Line.empty() && Line[0] != '#') Names.push_back(Line);
    // Covers both a missing file (ReadFile gave an empty string) and a file holding only comments.
    if (Names.empty()) GTEST_SKIP() << "shared reference data absent";
    ASSERT_EQ(Names.size(), static_cast<size_t>(cMacGlyphNameCount));
    for (int I = 0; I < cMacGlyphNameCount; ++I)
        EXPECT_EQ(cMacGlyphNames[I], Names[static_cast<size_t>(I)]) << I;
}

TEST(TrueTypePost, Versions) {
    struct Case {
        const char* What;
        uint16_t NumGlyphs;
        std::string Post;
        std::vector<std::string> Names;
    };
    // In 2.0, indices below 258 are standard names (0 .notdef, 3 space, 36 A) and 258 onward index
    // the font's own list, so 258 is "first.own". In 2.5, each glyph's name is its own index plus
    // a signed byte offset: glyph 0 is 0+0, .notdef; glyph 1 is 1+2 = 3, space; glyph 2 is 2+(0xfe
    // as -2) = 0, .notdef.
    const Case Cases[] = {
        {"2.0: index 258 is the first own name",
         5,
         Post2Table({0, 3, 36, 258, 259}, {"first.own", "second.own"}),
         {".notdef", "space", "A", "first.own", "second.own"}},
        {"2.0: no more glyphs than maxp has", 2, Post2Table({0, 3, 36}, {}), {".notdef", "space"}},
        {"2.0: a name may be empty", 2, Post2Table({258, 259}, {"", "x"}), {"", "x"}},
        {"1.0: the standard order, up to the glyph count",
         4,
         PostHeader(0x00010000),
         {".notdef", ".null", "nonmarkingreturn", "space"}},
        {"2.5: each glyph offsets into the standard order",
         3,
         PostHeader(0x00025000) + BE(3, 2) + Bytes({0, 2, 0xfe}),
         {".notdef", "space", ".notdef"}},
        {"3.0: no names", 3, PostHeader(0x00030000), {}},
        {"unknown version: empty names for every glyph", 3, PostHeader(0x00040000), {"", "", ""}},
    };
    for (const Case& C : Cases) {
        TPDFTrueTypeParser P;
        P.LoadFromString(Font(C.NumGlyphs, C.Post));
        EXPECT_EQ(PostNames(P), C.Names) << C.What;
    }
    // 1.0 with more glyphs than standard names stops at the 258 names.
    TPDFTrueTypeParser P;
    // 300 glyphs, but version 1.0 only has the standard order to offer, so the count stops at 258
    // and the last index, 257, is the final standard name.
    P.LoadFromString(Font(300, PostHeader(0x00010000)));
    EXPECT_EQ(P.PostCount(), 258);
    EXPECT_EQ(P.PostName(257), "dcroat");
}

TEST(TrueTypePost, HasPostNameGivesTheHighestIndex) {
    TPDFTrueTypeParser P;
    // Glyph indices 0, 36, 3, 36, 258 name glyphs .notdef, A, space, A and A.alt. "A" appears at
    // glyphs 1 and 3 and the answer is 3. The lookup is case-sensitive, so "a" is absent like "B",
    // and absent names give -1.
    P.LoadFromString(Font(5, Post2Table({0, 36, 3, 36, 258}, {"A.alt"})));
    EXPECT_EQ(P.HasPostName("A"), 3);
    EXPECT_EQ(P.HasPostName("space"), 2);
    EXPECT_EQ(P.HasPostName("A.alt"), 4);
    EXPECT_EQ(P.HasPostName("a"), -1);
    EXPECT_EQ(P.HasPostName("B"), -1);
}

TEST(TrueTypeWidths, ScaledTo1000UnitsPerEm) {
    TPDFTrueTypeParser P;
    // Each width is scaled as advance * 1000 / unitsPerEm and truncated: 1024 gives 500 and 2048
    // gives 1000. Glyphs at or past the advance count take the last advance, 1, which scales to 0.
    // That holds even for index 70000.
    P.LoadFromString(Font(4, PostHeader(0x00030000), {1024, 2048, 1}, 2048));
    EXPECT_EQ(P.headTable().unitsPerEm, 2048);
    EXPECT_EQ(P.GetWidth(0), 500);
    EXPECT_EQ(P.GetWidth(1), 1000);
    EXPECT_EQ(P.GetWidth(2), 0); // 1000 / 2048 truncates
    EXPECT_EQ(P.GetWidth(3), 0); // past the last width: the last width
    EXPECT_EQ(P.GetWidth(70000), 0);

    TPDFTrueTypeParser Q;
    Q.LoadFromString(Font(4, PostHeader(0x00030000), {600, 700}, 1000));
    EXPECT_EQ(Q.GetWidth(5), 700);

    // No widths at all: unknown.
    TPDFTrueTypeParser R;
    // An hhea count of zero leaves no advance to fall back on, and GetWidth then answers the fixed
    // 750.
    R.LoadFromString(Font(4, PostHeader(0x00030000), {}, 1000));
    EXPECT_EQ(R.GetWidth(0), 750);
}

TEST(TrueTypeDirectory, VersionsOffsetsAndCFFPosition) {
    // All four sfnt versions are read the same way. The CFF data starts after the 12-byte offset
    // table, two 16-byte directory entries, and the 56 bytes that come before the CFF table in the
    // builder's output.
    for (uint32_t Version :
         {0x00010000u, 0x74727565u /* true */, 0x74797031u /* typ1 */, 0x4F54544Fu /* OTTO */}) {
        TPDFTrueTypeParser P;
        P.LoadFromString(Sfnt(Version, {{"head", HeadTable(1000)}, {"CFF ", "cffdata"}}));
        EXPECT_EQ(P.OffsetTable().numTables, 2) << Version;
        EXPECT_EQ(P.GetCFFDataPosition(), 12 + 2 * 16 + 56) << Version;
    }
    // Anything else is not read, and is not an error either.
    TPDFTrueTypeParser P;
    // Version 0x00020000 is accepted without throwing. The directory stays empty, so no CFF
    // position is found.
    P.LoadFromString(Sfnt(0x00020000, {{"CFF ", "cffdata"}}));
    EXPECT_EQ(P.GetCFFDataPosition(), 0);
    EXPECT_TRUE(P.TableDirectory().empty());
    // No compact data.
    P.LoadFromString(Font(1, PostHeader(0x00030000)));
    EXPECT_EQ(P.GetCFFDataPosition(), 0);

    // TableOffset is taken off every stored offset, so a font cut out of a larger file still
    // finds its tables.
    TPDFTrueTypeParser Q;
    // The shift is set before loading, because the directory offsets are turned into positions
    // while LoadFromString reads them. Sfnt's last argument builds offsets that count 1000 bytes
    // of data in front of the font.
    Q.SetTableOffset(1000);
    Q.LoadFromString(Sfnt(0x00010000, {{"head", HeadTable(2048)}, {"maxp", MaxpTable(7)}}, 1000));
    EXPECT_EQ(Q.headTable().unitsPerEm, 2048);
    EXPECT_EQ(Q.maxpTable().numGlyphs, 7);

    // OnlyTables reads the directory and nothing else.
    TPDFTrueTypeParser R;
    // With OnlyTables set, all five tables from Font are listed in the directory. post and head
    // are left unparsed: no names, and unitsPerEm keeps its zero.
    R.SetOnlyTables(true);
    R.LoadFromString(Font(4, PostHeader(0x00010000)));
    EXPECT_EQ(R.TableDirectory().size(), 5u);
    EXPECT_EQ(R.PostCount(), 0);
    EXPECT_EQ(R.headTable().unitsPerEm, 0);
}

TEST(TrueTypeDirectory, DamagedDataFailsWithFontError) {
    // Every prefix of a good font is loaded. A prefix may load without error, but any failure must
    // be an EPDFError with ecBadFont, and at least one prefix must fail. Any other exception type
    // escapes and fails the test.
    const std::string Good =
        Font(4, Post2Table({0, 3, 258, 259}, {"one", "two"}), {1000, 2000, 3000}, 2048);
    {
        TPDFTrueTypeParser P;
        ASSERT_NO_THROW(P.LoadFromString(Good));
    }
    int Failures = 0;
    for (size_t Length = 0; Length < Good.size(); ++Length) {
        TPDFTrueTypeParser P;
        try {
            P.LoadFromString(Good.substr(0, Length));
        } catch (const EPDFError& E) {
            EXPECT_EQ(E.Code(), TPDFErrorCode::ecBadFont) << Length;
            ++Failures;
        }
    }
    EXPECT_GT(Failures, 0);

    // Unlike the prefix loop, each of these inputs must throw, and the error code must be
    // ecBadFont.
    const auto ExpectBadFont = [](const std::string& Data, const char* What) {
        TPDFTrueTypeParser P;
        try {
            P.LoadFromString(Data);
            ADD_FAILURE() << What << ": no error";
        } catch (const EPDFError& E) {
            EXPECT_EQ(E.Code(), TPDFErrorCode::ecBadFont) << What;
        }
    };
    // A zero unitsPerEm is an error here only because the font also has a width that would be
    // scaled by it.
    ExpectBadFont(Font(1, PostHeader(0x00030000), {500}, 0), "unitsPerEm 0 with widths");
    // hhea promises 60000 metrics, but hmtx holds two.
    ExpectBadFont(
        Sfnt(0x00010000,
             {{"head", HeadTable(1000)}, {"hhea", HheaTable(60000)}, {"hmtx", HmtxTable({1, 2})}}),
        "more widths than the data holds");
    // Glyph 1's index 300 points to own name 300-258 = 42, but the list holds only one name.
    ExpectBadFont(Font(2, Post2Table({0, 300}, {"only"})), "post name index past the names");
    // A 12-byte offset table announcing 0x7fff tables, with no directory entries after it.
    ExpectBadFont(BE(0x00010000, 4) + BE(0x7fff, 2) + std::string(6, '\0'),
                  "table count past the data");
    std::string FarTable = Sfnt(0x00010000, {{"head", HeadTable(1000)}});
    // Byte 20 is 12 (offset table) plus 4 (tag) plus 4 (checksum). That makes it the offset field
    // of the first directory entry, here set far past the end of the data.
    FarTable.replace(20, 4, BE(0xFFFFFFF0u, 4));
    ExpectBadFont(FarTable, "table offset past the data");
    ExpectBadFont("tru", "shorter than a version");
}

TEST(TrueTypeRasterizer, FlagsAndWidthsByGlyphName) {
    TPDFTrueTypeRasterizer2 R;
    // These are PDF font descriptor flags: 32 is the nonsymbolic bit and 4 the symbolic bit.
    // Symbolic() follows the 4 bit only.
    R.SetFlags(32);
    EXPECT_FALSE(R.Symbolic());
    R.SetFlags(4 | 32);
    EXPECT_TRUE(R.Symbolic());

    R.Parser().LoadFromString(
        Font(4, Post2Table({0, 3, 36, 258}, {"A.sc"}), {2048, 512, 1366, 700}, 2048));
    TPDFCharsetNames Names;
    for (std::string& N : Names) N = ".notdef.missing";
    Names[32] = "space";
    Names[65] = "A";
    Names[66] = "A.sc";
    Names[67] = "B";
    TPDFCharsetWidths Widths;
    Widths.fill(123);
    // GetWidths goes through the 256 codes. A code whose name the post table knows gets that
    // glyph's scaled width. Any other code keeps its entry, which here is 123. For example, space
    // is glyph 1: 512 * 1000 / 2048 = 250. A.sc is glyph 3: 700 * 1000 / 2048 = 341.8, which
    // truncates to 341. B and ".notdef.missing" are not in the post table.
    R.GetWidths(Names, Widths);
    EXPECT_EQ(Widths[32], 250);
    EXPECT_EQ(Widths[65], 666); // 1366 * 1000 / 2048 truncates
    EXPECT_EQ(Widths[66], 341);
    EXPECT_EQ(Widths[67], 123);
    EXPECT_EQ(Widths[0], 123);
}

TEST(TrueTypeFixture, FontMadeByFontTools) {
    const std::string Data = ReadFile(std::string(PDF_FIXTURES_DIR) + "/fonts/fonttools-glyf.ttf");
    ASSERT_FALSE(Data.empty());
    TPDFTrueTypeParser P;
    P.LoadFromString(Data);
    // A glyf-outline font has no CFF table, so the position is 0. The .otf fixture below carries
    // CFF data and must give a position above zero.
    EXPECT_EQ(P.GetCFFDataPosition(), 0);
    EXPECT_EQ(PostNames(P), (std::vector<std::string>{".notdef", "space", "A", "ohm.alt",
                                                      "dotlessj.sc", "A.dup"}));
    // 1024, 512, 1366, 2048, 700, 1500 at 2048 units per em.
    const int Expected[] = {500, 250, 666, 1000, 341, 732};
    // The last glyph scales as 1500 * 1000 / 2048 = 732.4, which truncates to 732.
    for (int I = 0; I < 6; ++I) EXPECT_EQ(P.GetWidth(I), Expected[I]) << I;

    TPDFTrueTypeParser Q;
    Q.LoadFromString(ReadFile(std::string(PDF_FIXTURES_DIR) + "/fonts/fonttools-cff.otf"));
    EXPECT_GT(Q.GetCFFDataPosition(), 0);
}
