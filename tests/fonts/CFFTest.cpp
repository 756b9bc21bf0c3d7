// Compact (CFF) font programs: glyph names from charsets, built-in encodings, CID-keyed fonts,
// the OpenType wrapper, and damaged programs that must fail cleanly.
#include "fonts/CFF.h"
#include "fonts/FontPrograms.h"
#include "fonts/data/fontprogTables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "FontProgBuilders.h"

using namespace Orvane;
using namespace FontProgBuilders;

namespace {

std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) return std::string();
    std::ostringstream Out;
    Out << In.rdbuf();
    return Out.str();
}

std::string ReadFixture(const std::string& Name) {
    return ReadFile(std::string(PDF_FIXTURES_DIR) + "/fonts/" + Name);
}

// Loads a program; the decoder is returned for inspection.
std::unique_ptr<TPDFType1Decoder> Load(const std::string& Data, bool* Result = nullptr,
                                       bool ForceCID = false, bool CollectCharStrings = true) {
    // The two flags are set before LoadCFFFromStream runs, so they are in force during the load.
    // The decoder is returned even when the load reports false, and *Result is written only when a
    // pointer is given. An EPDFError thrown by the load reaches the caller.
    auto D = std::make_unique<TPDFType1Decoder>();
    D->SetForceCIDFont(ForceCID);
    D->SetCollectCharStrings(CollectCharStrings);
    TBVDMemoryStream Stream(Data);
    const bool R = D->LoadCFFFromStream(Stream);
    if (Result) *Result = R;
    return D;
}

// Non-comment lines of a reference file in the shared data folder; empty when it is absent.
std::vector<std::string> SharedLines(const std::string& Name) {
    // A missing file reads as an empty string, so this returns no lines and callers can skip the
    // test. Empty lines and lines starting with '#' are dropped; every other line is kept whole.
    std::vector<std::string> Lines;
    std::istringstream In(ReadFile(std::string(PDF_SHARED_DIR) + "/data/" + Name));
    for (std::string Line; std::getline(In, Line);)
        if (!Line.empty() && Line[0] != '#') Lines.push_back(Line);
    return Lines;
}

} // namespace

TEST(CFFTables, MatchReferenceCopies) {
    const std::vector<std::string> Strings = SharedLines("cff-standard-strings.txt");
    const std::vector<std::string> Encoding = SharedLines("cff-standard-encoding.tsv");
    // Either reference file being absent skips the whole test rather than failing it.
    if (Strings.empty() || Encoding.empty()) GTEST_SKIP() << "shared reference data absent";
    // The table and the reference list must agree in length before they are compared entry by
    // entry.
    ASSERT_EQ(Strings.size(), static_cast<size_t>(cCFFStandardStringCount));
    for (int I = 0; I < cCFFStandardStringCount; ++I)
        EXPECT_EQ(cCFFStandardStrings[I], Strings[static_cast<size_t>(I)]) << I;
    // "code sid name" rows for the non-zero codes, after a header row.
    std::map<int, int> Sids;
    // The loop starts at index 1 to pass over the header row. Only the first two columns are read;
    // the name column is ignored. A std::map is used, so a repeated code keeps the last sid read.
    for (size_t I = 1; I < Encoding.size(); ++I) {
        std::istringstream Row(Encoding[I]);
        int Code = 0, Sid = 0;
        Row >> Code >> Sid;
        Sids[Code] = Sid;
    }
    // The reference lists 149 codes. Any code it lacks must hold sid 0 in cCFFStandardEncoding.
    ASSERT_EQ(Sids.size(), 149u);
    for (int Code = 0; Code < 256; ++Code)
        EXPECT_EQ(cCFFStandardEncoding[Code], Sids.count(Code) ? Sids[Code] : 0) << Code;
}

TEST(CFFProgram, StandardEncodingWithISOAdobeCharset) {
    TCFFFont F;
    F.GlyphCount = 40;
    bool Result = false;
    const auto D = Load(F.Build(), &Result);
    EXPECT_TRUE(Result);
    EXPECT_FALSE(D->IsCIDFont());
    EXPECT_EQ(D->GetEncoding(), Type1StandardEncodingNames());
    EXPECT_EQ(D->GetEncoding()[65], "A");
    EXPECT_EQ(D->GetEncoding()[39], "quoteright");
    EXPECT_EQ(D->GetEncoding()[0], ".notdef");
    ASSERT_EQ(D->CharStringNames().size(), 40u);
    EXPECT_EQ(D->CharStringNames()[0], ".notdef");
    EXPECT_EQ(D->CharStringNames()[1], "space");
    EXPECT_EQ(D->CharStringNames()[34], "A");
    // Without charset and Encoding entries the same defaults apply.
    F.WriteCharset = F.WriteEncoding = false;
    EXPECT_EQ(Load(F.Build())->GetEncoding(), Type1StandardEncodingNames());
}

TEST(CFFProgram, CustomFormat0EncodingNamesGlyphsOfTheCharset) {
    TCFFFont F;
    F.GlyphCount = 3;
    F.Strings = {"glyphOne", "glyphTwo"};
    // String ids 391 and 392 name the two custom strings, "glyphOne" and "glyphTwo", as the
    // expected names show. The format-0 encoding lists two codes, 'A' and 'B', which go to glyphs
    // 1 and 2 in order.
    F.CharsetData = std::string("\x00", 1) + BE(391, 2) + BE(392, 2);
    F.EncodingData = std::string("\x00\x02", 2) + "AB";
    const auto D = Load(F.Build());
    EXPECT_EQ(D->CharStringNames(), (std::vector<std::string>{".notdef", "glyphOne", "glyphTwo"}));
    const TPDFCharsetNames Names = D->GetEncoding();
    EXPECT_EQ(Names[65], "glyphOne");
    EXPECT_EQ(Names[66], "glyphTwo");
    // Every code not listed in the custom encoding must fall back to ".notdef".
    for (int Code = 0; Code < 256; ++Code)
        if (Code != 65 && Code != 66) {
            EXPECT_EQ(Names[static_cast<size_t>(Code)], ".notdef") << Code;
        }
}

TEST(CFFProgram, CharsetAndEncodingFormats) {
    struct Case {
        const char* What;
        int GlyphCount;
        std::string Charset;
        std::string Encoding;
        std::vector<std::string> Glyphs;
        std::vector<std::pair<int, std::string>> Codes;
    };
    // Worked example for the first case. The format-1 charset range (34, 1) names glyphs 1 and 2
    // "A" and "B". The next range (66, 5) would name six glyphs, but only two remain under
    // GlyphCount 5. The encoding ranges (0x41, 1) and (0x61, 5) give codes 65 and 66 to glyphs 1
    // and 2, and codes 97 onward to glyphs 3 and up. Only 97 and 98 reach existing glyphs, so 99
    // is ".notdef".
    const Case Cases[] = {
        {"charset format 1 ranges stop at the glyph count; encoding format 1 ranges",
         5,
         std::string("\x01", 1) + BE(34, 2) + '\x01' + BE(66, 2) + '\x05',
         std::string("\x01\x02", 2) + "\x41\x01" + "\x61\x05",
         {".notdef", "A", "B", "a", "b"},
         {{65, "A"}, {66, "B"}, {97, "a"}, {98, "b"}, {99, ".notdef"}}},
        {"charset format 2 with a two-byte count; codes past 255 are skipped",
         4,
         std::string("\x02", 1) + BE(17, 2) + BE(2, 2),
         std::string("\x01\x01", 2) + "\xfe\x05",
         {".notdef", "zero", "one", "two"},
         {{254, "zero"}, {255, "one"}, {0, ".notdef"}}},
        {"string ids past the String INDEX give empty names",
         3,
         std::string("\x00", 1) + BE(391, 2) + BE(500, 2),
         std::string("\x00\x02", 2) + "\x20\x21",
         {".notdef", "mine", ""},
         {{32, "mine"}, {33, ""}}},
        {"a format-0 encoding longer than the glyph count names only existing glyphs",
         2,
         std::string("\x00", 1) + BE(1, 2),
         std::string("\x00\x03", 2) + "\x41\x42\x43",
         {".notdef", "space"},
         {{65, "space"}, {66, ".notdef"}, {67, ".notdef"}}},
        {"supplements add codes by string id",
         2,
         std::string("\x00", 1) + BE(1, 2),
         std::string("\x80\x01\x20\x02", 4) + "\xa0" + BE(1, 2) + "\x41" + BE(34, 2),
         {".notdef", "space"},
         {{32, "space"}, {160, "space"}, {65, "A"}, {66, ".notdef"}}},
        {"an unknown encoding format names nothing",
         2,
         std::string("\x00", 1) + BE(1, 2),
         std::string("\x02\x01\x20", 3),
         {".notdef", "space"},
         {{32, ".notdef"}, {0, ".notdef"}}},
    };
    // Every case adds the single custom string "mine", which takes string id 391, the id the third
    // case relies on.
    for (const Case& C : Cases) {
        TCFFFont F;
        F.GlyphCount = C.GlyphCount;
        F.Strings = {"mine"};
        F.CharsetData = C.Charset;
        F.EncodingData = C.Encoding;
        const auto D = Load(F.Build());
        EXPECT_EQ(D->CharStringNames(), C.Glyphs) << C.What;
        for (const auto& [Code, Name] : C.Codes)
            EXPECT_EQ(D->GetEncoding()[static_cast<size_t>(Code)], Name) << C.What << " " << Code;
    }
}

TEST(CFFProgram, PredefinedExpertCharsetsAndEncoding) {
    TCFFFont F;
    F.GlyphCount = 3;
    // Predefined charset 1 and encoding 1 are the Expert ones. The charset names the glyphs, but
    // the encoding leaves every code name empty.
    F.PredefinedCharset = 1;
    F.PredefinedEncoding = 1;
    auto D = Load(F.Build());
    EXPECT_EQ(D->CharStringNames(), (std::vector<std::string>{".notdef", "space", "exclamsmall"}));
    // The Expert encoding is not carried: the names stay as they were, empty.
    for (const std::string& Name : D->GetEncoding()) EXPECT_TRUE(Name.empty());

    // With the ExpertSubset charset and 90 glyphs, glyphs past the charset's names get an empty
    // name. Glyph 86 is checked against the library's own subset table.
    F.PredefinedCharset = 2;
    F.GlyphCount = 90; // more glyphs than the ExpertSubset charset names
    D = Load(F.Build());
    EXPECT_EQ(D->CharStringNames()[2], "dollaroldstyle");
    EXPECT_EQ(D->CharStringNames()[86], cCFFStandardStrings[cCFFExpertSubsetCharset[86]]);
    EXPECT_EQ(D->CharStringNames()[89], "");
}

TEST(CFFProgram, CIDKeyedNames) {
    TCFFFont F;
    F.CIDKeyed = true;
    F.GlyphCount = 4;
    F.Strings = {"Adobe", "Identity"};
    // The charset gives CIDs, not names. The format-2 range (100, 1) covers CIDs 100 and 101, and
    // (7000, 0) covers CID 7000 alone. Glyph 0 is always CID 0.
    F.CharsetData = std::string("\x02", 1) + BE(100, 2) + BE(1, 2) + BE(7000, 2) + BE(0, 2);
    const auto D = Load(F.Build());
    EXPECT_TRUE(D->IsCIDFont());
    EXPECT_EQ(D->CharStringNames(),
              (std::vector<std::string>{"CID:0", "CID:100", "CID:101", "CID:7000"}));

    // Forced CID handling gives the same names without ROS; charset 0 keeps .notdef first.
    TCFFFont G;
    G.GlyphCount = 3;
    // Forcing CID handling on a font with the default charset turns glyphs 1 and 2 into "CID:1"
    // and "CID:2". Glyph 0 keeps ".notdef".
    const auto E = Load(G.Build(), nullptr, true);
    EXPECT_TRUE(E->IsCIDFont());
    EXPECT_EQ(E->CharStringNames(), (std::vector<std::string>{".notdef", "CID:1", "CID:2"}));
}

TEST(CFFProgram, HeaderSizeAndOpenTypeWrapper) {
    TCFFFont F;
    // A header size of 7 puts padding after the header; the loader must start the Name INDEX at
    // the stated size, not at a fixed offset.
    F.HeaderSize = 7;
    F.GlyphCount = 3;
    const std::string Cff = F.Build();
    EXPECT_EQ(Load(Cff)->CharStringNames().size(), 3u);

    bool Result = false;
    // The same compact data is wrapped in an sfnt container next to a head table. The loader finds
    // the "CFF " table and reads it with the default standard encoding.
    const std::string Otf = Sfnt(0x4F54544F, {{"CFF ", Cff}, {"head", HeadTable(1000)}});
    EXPECT_EQ(Load(Otf, &Result)->GetEncoding()[65], "A");
    EXPECT_TRUE(Result);

    // An OpenType font without compact data: false, nothing read.
    const auto D = Load(Sfnt(0x4F54544F, {{"head", HeadTable(1000)}}), &Result);
    EXPECT_FALSE(Result);
    EXPECT_TRUE(D->CharStringNames().empty());
}

TEST(CFFProgram, FixturesMadeByFontTools) {
    // fonttools-cff.cff: format 1 custom encoding (32, 65..67), custom charset names.
    const std::string Cff = ReadFixture("fonttools-cff.cff");
    // ReadFixture returns an empty string for a missing file. Asserting here stops the test before
    // it compares against an empty program.
    ASSERT_FALSE(Cff.empty());
    const auto D = Load(Cff);
    const std::vector<std::string> Glyphs = {".notdef", "space",       "A",
                                             "ohm.alt", "dotlessj.sc", "A.dup"};
    EXPECT_EQ(D->CharStringNames(), Glyphs);
    EXPECT_EQ(D->GetEncoding()[32], "space");
    EXPECT_EQ(D->GetEncoding()[65], "A");
    EXPECT_EQ(D->GetEncoding()[66], "ohm.alt");
    EXPECT_EQ(D->GetEncoding()[67], "dotlessj.sc");
    EXPECT_EQ(D->GetEncoding()[68], ".notdef");

    // The same outlines in an OpenType font, read through a FontFile3 stream.
    TPDFStructure S;
    TPDFType1Decoder E;
    // The OpenType fixture is stored uncompressed in a PDF stream. It must produce the same glyph
    // names, but its encoding is the standard one rather than the custom one of the bare program.
    ASSERT_TRUE(E.LoadCFFFromPDFStream(S.NewStream(ReadFixture("fonttools-cff.otf"), false)));
    EXPECT_EQ(E.CharStringNames(), Glyphs);
    EXPECT_EQ(E.GetEncoding(), Type1StandardEncodingNames());
}

TEST(CFFProgram, DamagedProgramsFailWithFontError) {
    TCFFFont F;
    F.GlyphCount = 3;
    F.Strings = {"x"};
    F.CharsetData = std::string("\x01", 1) + BE(391, 2) + '\x01';
    F.EncodingData = std::string("\x01\x01", 2) + "\x41\x01";
    const std::string Good = F.Build();
    // The undamaged program must load, so any failure among its truncations comes from the cut and
    // not from the builder.
    ASSERT_NO_THROW(Load(Good));
    // What a load comes to, in full: the error, or the names and the encoding. A decoder that
    // only counts the charstrings must come to the same as one that keeps them, error for error.
    const auto Outcome = [](const std::string& Data, bool Collect) {
        std::string Out;
        try {
            auto D = Load(Data, nullptr, false, Collect);
            EXPECT_TRUE(Collect || D->CharStringValues().empty());
            for (const std::string& Name : D->CharStringNames()) Out += Name + ",";
            for (const std::string& Name : D->GetEncoding()) Out += Name + ",";
        } catch (const EPDFError& E) {
            EXPECT_EQ(E.Code(), TPDFErrorCode::ecBadFont) << E.what();
            Out = "error " + std::string(E.what()) + " at " + std::to_string(E.Position());
        }
        return Out;
    };
    // Every truncation either still reads (the tail was not needed) or fails with ecBadFont,
    // never reading outside the data.
    int Failures = 0;
    // Every proper prefix of the good program is loaded, from zero bytes up to one short of its
    // full size. A decoder that collects charstrings and one that does not must reach the same
    // outcome.
    for (size_t Length = 0; Length < Good.size(); ++Length) {
        const std::string Kept = Outcome(Good.substr(0, Length), true);
        EXPECT_EQ(Outcome(Good.substr(0, Length), false), Kept) << Length;
        if (Kept.rfind("error ", 0) == 0) ++Failures;
    }
    // At least one truncation must fail, so the loop cannot pass merely because every prefix
    // loads.
    EXPECT_GT(Failures, 0);

    // The data must end in an error, and the non-collecting decoder must report the same message
    // and position.
    const auto ExpectBadFont = [&Outcome](const std::string& Data, const char* What) {
        const std::string Kept = Outcome(Data, true);
        EXPECT_EQ(Kept.rfind("error ", 0), 0u) << What << ": no error";
        EXPECT_EQ(Outcome(Data, false), Kept) << What;
    };
    // The cases below place their first INDEX directly after this four-byte header.
    const std::string Header("\x01\x00\x04\x01", 4);
    ExpectBadFont(Header + Bytes({0, 1, 0, 1, 2}) + "ab", "offset size 0");
    ExpectBadFont(Header + Bytes({0, 1, 5}) + std::string(10, '\0'), "offset size 5");
    ExpectBadFont(Header + Bytes({0xff, 0xff, 4}), "INDEX count far beyond the data");
    ExpectBadFont(Header + Bytes({0, 2, 1, 1, 5, 3}) + "abcd", "INDEX offsets going backwards");
    // The INDEXes that are only walked, not kept, fail as the kept ones do.
    const std::string Backwards = Bytes({0, 2, 1, 1, 5, 3}) + "abcd";
    // Name INDEX, then a Top DICT INDEX holding one empty DICT, then an empty String INDEX. The
    // global subroutine INDEX that follows has offsets that run backwards.
    ExpectBadFont(Header + CFFIndex({"n"}) + CFFIndex({""}) + CFFIndex({}) + Backwards,
                  "global subroutine offsets going backwards");
    // A Top DICT INDEX holding a single DICT: a CharStrings operator (17) with the given offset as
    // its operand.
    const auto Top = [](int32_t CharStrings) {
        return CFFIndex({CFFInt(CharStrings, true) + CFFOp(17)});
    };
    const std::string Lead = Header + CFFIndex({"n"});
    // Offset of the INDEX that follows Lead, the Top DICT INDEX and the two empty INDEXes, which
    // take two bytes each. This assumes Top(At) is exactly as long as Top(0).
    const auto At = static_cast<int32_t>(Lead.size() + Top(0).size() + 4);
    ExpectBadFont(Lead + Top(At) + CFFIndex({}) + CFFIndex({}) + Backwards,
                  "charstring offsets going backwards");
    ExpectBadFont(Lead + Top(At) + CFFIndex({}) + CFFIndex({}) + Bytes({0, 2, 1, 1, 3, 9}) + "ab",
                  "charstrings running past the end");
    // A CharStrings offset of 100000 points far beyond this short program.
    ExpectBadFont(Header + CFFIndex({"n"}) + CFFIndex({CFFInt(100000, true) + CFFOp(17)}) +
                      CFFIndex({}) + CFFIndex({}),
                  "CharStrings outside the data");
    ExpectBadFont(Header + CFFIndex({"n"}) + CFFIndex({CFFInt(-5, true) + CFFOp(17)}) +
                      CFFIndex({}) + CFFIndex({}),
                  "negative CharStrings offset");
    // The real-number operand has no terminating nibble before the DICT data ends.
    ExpectBadFont(Header + CFFIndex({"n"}) + CFFIndex({std::string("\x1e\x12", 2)}) + CFFIndex({}) +
                      CFFIndex({}),
                  "real number without its end nibble");
    TCFFFont Bad = F;
    // The charset format 7 is not defined, which must fail the load rather than be ignored like an
    // unknown encoding format.
    Bad.CharsetData = std::string("\x07\x00\x01", 3);
    ExpectBadFont(Bad.Build(), "unknown charset format");
    // Two bytes cannot hold even a header.
    ExpectBadFont("OT", "shorter than a header");
}

TEST(CFFDict, Operands) {
    const std::string Data = Bytes({0x8b,                         // 0
                                    0xf7, 0x00,                   // 108
                                    0xfe, 0xff,                   // -1131
                                    0x1c, 0xff, 0xfe,             // 65534: read unsigned
                                    0x1d, 0xff, 0xff, 0xff, 0xfe, // -2
                                    0x1e, 0xe2, 0xa2, 0x5f,       // -2.25
                                    0x1e, 0x1a, 0x2c, 0x3f,       // 1.2E-3
                                    0x0c, 0x07,                   // FontMatrix
                                    0x16});                       // reserved operator
    // Operands pile up until an operator consumes them. The two-byte operator 12 7 is FontMatrix
    // and takes all seven numbers. The reserved operator 22 still produces an entry, with an empty
    // key.
    const std::vector<TPDFCFFDictEntry> Entries = DecodeCFFDict(Data);
    ASSERT_EQ(Entries.size(), 2u);
    EXPECT_EQ(Entries[0].Key, "FontMatrix");
    EXPECT_EQ(Entries[0].Operands, (std::vector<double>{0, 108, -1131, 65534, -2, -2.25, 1.2e-3}));
    EXPECT_EQ(Entries[1].Key, "");
    // Two-byte operators are looked up as 1200 plus their second byte, so 1230 is ROS. A number
    // with no operator name gives an empty string.
    EXPECT_EQ(CFFOperatorName(1230), "ROS");
    EXPECT_EQ(CFFOperatorName(17), "CharStrings");
    EXPECT_EQ(CFFOperatorName(1299), "");
}
