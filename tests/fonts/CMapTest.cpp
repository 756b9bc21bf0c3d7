// Stored and predefined CMaps, splitting and mapping of composite-font codes, ToUnicode parsing.
#include "fonts/CMap.h"

#include <gtest/gtest.h>

#include <thread>

#include "fonts/FontTableReference.h"
#include "syntax/ListsAndStreams.h"

using namespace Orvane;

namespace {

// Writes the low byte first, the byte order the stored CMap format uses for its counts, headers
// and four-byte deltas.
std::string LE32(uint32_t V) {
    std::string S;
    for (int I = 0; I < 4; ++I) S += static_cast<char>((V >> (8 * I)) & 0xFF);
    return S;
}

// A section header is three little-endian 32-bit values: input size, target size and entry count.
std::string SectionHeader(uint32_t InputSize, uint32_t TargetSize, uint32_t Count) {
    return LE32(InputSize) + LE32(TargetSize) + LE32(Count);
}

void Load(TOrvanePDFLibraryCMap& CMap, const std::string& Bytes) {
    TBVDMemoryStream Stream(Bytes);
    CMap.LoadFromStream(Stream);
}

// IndexInputs runs last, after Inputs and Targets hold their final values.
void Fill(TOrvanePDFLibraryCMapSection& S, std::vector<uint32_t> Inputs, TBVDByteArray Targets) {
    S.Inputs = std::move(Inputs);
    S.Targets = std::move(Targets);
    S.IndexInputs();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Stored CMaps

TEST(StoredCMap, LayoutOnDisk) {
    TOrvanePDFLibraryCMap CMap;
    // Three sections whose input sizes are one, two and three bytes, so each delta width gets
    // tested.
    Fill(CMap.AddSection(1, 2), {0x20, 0x41}, {0x00, 0x01, 0x00, 0x22});
    Fill(CMap.AddSection(2, 2), {0x8140, 0x8142}, {0x02, 0x79, 0x02, 0x7A});
    Fill(CMap.AddSection(3, 1), {0x10000}, {0x7F});
    TBVDMemoryStream Out;
    CMap.SaveToStream(Out);
    // Deltas are 1 byte for one-byte inputs, 2 for two-byte inputs, 4 otherwise; the first
    // delta counts from 0.
    const std::string Expected = LE32(3) + SectionHeader(1, 2, 2) + "\x20\x21" +
                                 std::string("\x00\x01\x00\x22", 4) + SectionHeader(2, 2, 2) +
                                 std::string("\x40\x81\x02\x00", 4) + "\x02\x79\x02\x7A" +
                                 SectionHeader(3, 1, 1) + LE32(0x10000) + "\x7F";
    EXPECT_EQ(Out.DataString(), Expected);

    TOrvanePDFLibraryCMap Back;
    // Loading the saved bytes must rebuild the inputs from the deltas. Sections() counts from 0,
    // so Sections(1) is the two-byte section.
    Load(Back, Expected);
    ASSERT_EQ(Back.SectionCount(), 3);
    EXPECT_EQ(Back.Sections(1).Inputs, (std::vector<uint32_t>{0x8140, 0x8142}));
    // Target bytes 02 7A are read big-endian as the word 0x027A.
    EXPECT_EQ(Back.GetMappingToWord(2, 0x8142), 0x027A);
    EXPECT_EQ(Back.GetMappingToWord(3, 0x10000), 0x7F);
}

TEST(StoredCMap, Lookups) {
    TOrvanePDFLibraryCMap CMap;
    Fill(CMap.AddSection(1, 1), {0x41, 0x42}, {0x61, 0x62});
    // Two entries for 0x43: the first one counts.
    Fill(CMap.AddSection(1, 2), {0x41, 0x43, 0x43}, {0x30, 0x42, 0x00, 0x01, 0x00, 0x02});
    Fill(CMap.AddSection(2, 4), {0x8140}, {0xD8, 0x35, 0xDC, 0x00});
    Fill(CMap.AddSection(2, 3), {0x8141}, {0x12, 0x34, 0x56});

    EXPECT_TRUE(CMap.ContainsCode(1, 0x43));
    EXPECT_FALSE(CMap.ContainsCode(2, 0x43));
    EXPECT_FALSE(CMap.ContainsCode(1, 0x8140));
    // ContainsCode needs a section of exactly the given input size. Unlike GetMappingToWord, it
    // does not treat 0 as meaning any size.
    EXPECT_FALSE(CMap.ContainsCode(0, 0x41)); // size 0 is no wildcard here

    struct WordCase {
        uint32_t InputSize, Code;
        uint16_t Word;
    } Words[] = {
        {1, 0x41, 0x61},   // first section wins
        {1, 0x43, 0x0001}, // first entry wins
        {0, 0x42, 0x62},   // size 0 searches every section
        {0, 0x8140, 0},    // a 4-byte target gives 0
        {2, 0x8141, 0},    // so does a 3-byte one
        {2, 0x41, 0},      // no section of that size holds it
        {1, 0x99, 0},
    };
    // GetMappingToWord returns 0 both for a missing code and for a target that is not one or two
    // bytes long, so a zero result does not say which case happened.
    for (const auto& C : Words)
        EXPECT_EQ(CMap.GetMappingToWord(C.InputSize, C.Code), C.Word) << std::hex << C.Code;

    // Target bytes become UTF-16 units two at a time, big-endian. A four-byte target therefore
    // gives a surrogate pair.
    EXPECT_EQ(CMap.GetMappingToWideString(1, 0x41), u"a");
    EXPECT_EQ(CMap.GetMappingToWideString(1, 0x43), u"\u0001");
    EXPECT_EQ(CMap.GetMappingToWideString(2, 0x8140), u"\xD835\xDC00");
    // An odd-sized target yields its last unit from the one byte left, never the next entry's.
    EXPECT_EQ(CMap.GetMappingToWideString(2, 0x8141), u"\x1234\x5600");
    // Unlike GetMappingToWord, the wide-string lookup with input size 0 finds nothing.
    EXPECT_EQ(CMap.GetMappingToWideString(0, 0x41), u"");
    EXPECT_EQ(CMap.GetMappingToWideString(1, 0x99), u"");

    // With identity mapping on, ContainsCode is true for any size and code, even ones no section
    // holds.
    CMap.SetIdentityMapping(true);
    EXPECT_TRUE(CMap.ContainsCode(4, 0xDEADBEEF));
}

TEST(StoredCMap, SectionsOverTheLimitsAreEmpty) {
    // Such a section consumes only its header: the next section starts right after it.
    const std::string Next = SectionHeader(1, 1, 2) + "\x41\x01" + "\x61\x62";
    // Input size 5, target size 65 and count 65536 each lie one step past the limits of 4, 64 and
    // 65535.
    for (auto [In, Target, Count] :
         {std::tuple{5u, 2u, 1u}, std::tuple{1u, 65u, 1u}, std::tuple{1u, 2u, 65536u}}) {
        TOrvanePDFLibraryCMap CMap;
        // Each load holds an over-limit section followed by a valid one. The over-limit section
        // reads no deltas or targets, so Next is parsed from the 12 bytes after its header. Next
        // holds inputs 0x41 and 0x42 (deltas 0x41, 0x01) with targets 0x61, 0x62.
        Load(CMap, LE32(2) + SectionHeader(In, Target, Count) + Next);
        ASSERT_EQ(CMap.SectionCount(), 2) << In << " " << Target << " " << Count;
        EXPECT_EQ(CMap.Sections(0).Count(), 0);
        EXPECT_EQ(CMap.GetMappingToWord(1, 0x42), 0x62);
    }
    // Exactly at the limits is fine.
    TOrvanePDFLibraryCMap CMap;
    // At the limits: one four-byte input, 7, with a 64-byte target that reads as 32 UTF-16 units.
    Load(CMap, LE32(1) + SectionHeader(4, 64, 1) + LE32(7) + std::string(63, '\0') + "\x05");
    ASSERT_EQ(CMap.SectionCount(), 1);
    EXPECT_EQ(CMap.GetMappingToWideString(4, 7).size(), 32u);
}

TEST(StoredCMap, DamagedData) {
    const std::string Good = SectionHeader(1, 1, 1) + "\x41" + "\x61";
    struct Case {
        const char* What;
        std::string Bytes;
        int Sections;
    } Cases[] = {
        {"empty", "", 0},
        {"short count", "\x01\x00", 0},
        {"short header", LE32(2) + Good + "\x01\x00\x00", 1},
        {"short deltas", LE32(2) + Good + SectionHeader(2, 2, 3) + "\x01\x00", 1},
        {"short targets",
         LE32(2) + Good + SectionHeader(1, 2, 2) + "\x41\x01" + std::string(1, '\0'), 1},
        {"count larger than the data", LE32(0xFFFFFFFF) + Good, 1},
    };
    for (const auto& C : Cases) {
        TOrvanePDFLibraryCMap CMap;
        // This section is put in before loading. The load must drop it whether or not the data
        // reads, so a failed load leaves no stale mappings.
        Fill(CMap.AddSection(1, 1), {0x20}, {0x20}); // discarded by the load
        Load(CMap, C.Bytes);
        EXPECT_EQ(CMap.SectionCount(), C.Sections) << C.What;
        EXPECT_FALSE(CMap.ContainsCode(1, 0x20)) << C.What;
        if (C.Sections) {
            // Sections read in full before the damage are kept, so the first good section still
            // maps 0x41 to 0x61.
            EXPECT_EQ(CMap.GetMappingToWord(1, 0x41), 0x61) << C.What;
        }
    }
}

TEST(StoredCMap, InputsThatWrapAroundAreStillFound) {
    // Running sums past 2^32 wrap; such a section is not in order and must not be halved.
    TOrvanePDFLibraryCMap CMap;
    // Worked example: the running sums are 5, then 5 + 0xFFFFFFF0 = 0xFFFFFFF5, then 0xFFFFFFF5 +
    // 0x20, which wraps to 0x15. The inputs are therefore out of order, and a binary search would
    // miss 0x15.
    Load(CMap, LE32(1) + SectionHeader(4, 1, 3) + LE32(5) + LE32(0xFFFFFFF0) + LE32(0x20) +
                   "\x01\x02\x03");
    EXPECT_EQ(CMap.GetMappingToWord(4, 5), 1);
    EXPECT_EQ(CMap.GetMappingToWord(4, 0xFFFFFFF5), 2);
    EXPECT_EQ(CMap.GetMappingToWord(4, 0x15), 3);
}

// ---------------------------------------------------------------------------------------------
// Predefined CMaps

TEST(PredefinedCMap, BuiltInBlocks) {
    struct Case {
        int Identifier;
        std::vector<std::tuple<uint32_t, uint32_t, int>> Sections;
    } Cases[] = {
        {11102, {{1, 2, 159}, {2, 2, 7724}}},
        {11103, {{1, 2, 159}, {2, 2, 7724}}},
        {11105, {{1, 2, 97}, {2, 2, 21791}}},
        {11104, {}}, // page rendering only
        {4711, {}},
    };
    // Each tuple is (input size, target size, entry count) for the section at that index.
    for (const auto& C : Cases) {
        auto CMap = LoadPredefinedCMap(C.Identifier);
        ASSERT_EQ(CMap->SectionCount(), static_cast<int>(C.Sections.size())) << C.Identifier;
        for (size_t I = 0; I < C.Sections.size(); ++I) {
            const auto& S = CMap->Sections(static_cast<int>(I));
            EXPECT_EQ(std::tuple(S.InputSize, S.TargetSize, S.Count()), C.Sections[I])
                << C.Identifier;
        }
    }
    // 11101: CIDs 0..15443, each once, with two-byte inputs.
    auto Japan1 = LoadPredefinedCMap(11101);
    // The sections' entry counts must add up to one entry per CID.
    int Total = 0;
    for (int I = 0; I < Japan1->SectionCount(); ++I) {
        EXPECT_EQ(Japan1->Sections(I).InputSize, 2u);
        Total += Japan1->Sections(I).Count();
    }
    EXPECT_EQ(Total, 15444);
    for (uint32_t CID : {0u, 1u, 15443u}) EXPECT_TRUE(Japan1->ContainsCode(2, CID));
    // CID 15444, one past the range, must not be found.
    EXPECT_FALSE(Japan1->ContainsCode(2, 15444));
    // The code page's bounds.
    auto GBK = LoadPredefinedCMap(11105);
    EXPECT_EQ(GBK->Sections(0).Inputs.front(), 0x20u);
    EXPECT_EQ(GBK->Sections(0).Inputs.back(), 0x80u);
    EXPECT_EQ(GBK->Sections(1).Inputs.front(), 0x8140u);
    EXPECT_EQ(GBK->Sections(1).Inputs.back(), 0xFE4Fu);
}

TEST(PredefinedCMap, SharedObjectMadeOnceAcrossThreads) {
    // Each test runs in its own process under CTest, so this is the first use.
    std::vector<const TOrvanePDFLibraryCMap*> Seen(6);
    std::vector<std::thread> Threads;
    for (size_t I = 0; I < Seen.size(); ++I)
        Threads.emplace_back([&Seen, I] { Seen[I] = &PredefinedCMap(11105); });
    for (auto& T : Threads) T.join();
    for (auto* P : Seen) EXPECT_EQ(P, Seen[0]);
    EXPECT_EQ(Seen[0]->SectionCount(), 2);
    // Identifiers with no built-in data, such as 11104 and 9999, all return one shared empty CMap.
    EXPECT_EQ(&PredefinedCMap(11104), &PredefinedCMap(9999)); // the one empty CMap
}

TEST(PredefinedCMap, SplitCodes) {
    struct Case {
        const char* Encoding;
        std::string Text;
        bool Result;
        TBrevadocCodeList Codes;
    } Cases[] = {
        {"90ms-RKSJ-H", "\x41\x82\xA0", true, {0x41, 0x82A0}},
        {"90msp-RKSJ-H", "\xB1\x88\x9F", true, {0xB1, 0x889F}}, // half-width katakana, kanji
        {"GBK-EUC-H", "A\xD6\xD0\x80", true, {0x41, 0xD6D0, 0x80}},
        // A lead byte at the end is tried as a two-byte code on its own and passed over.
        {"90ms-RKSJ-H", "A\x82", true, {0x41}},
        // After an unknown two-byte code the next position is tried as two bytes first.
        {"90ms-RKSJ-H", std::string("\x00\x01\x82\xA0", 4), true, {0x82A0}},
        {"GBK-EUC-H", "", true, {}},
        {"Identity-H", std::string("\x4E\x2D\x00", 3), true, {0x4E2D}},
        {"Identity-V", "\x01\x02\x03\x04", true, {0x0102, 0x0304}},
        {"UniJIS-UCS2-H", "\x30\x42", true, {0x3042}},
        {"UniGB-UCS2-H", "\x4E\x2D", true, {0x4E2D}},
        {"UniCNS-UCS2-H", "\x4E\x2D", true, {0x4E2D}},
        {"UniKS-UCS2-H", std::string("\xAC\x00", 2), true, {0xAC00}},
        {"90ms-RKSJ-V", "\x41\x82\xA0", true, {0x41, 0x82A0}},
        {"GBK-EUC-V", "A\xD6\xD0", true, {0x41, 0xD6D0}},
        {"UniKS-UCS2-V", std::string("\xAC\x00", 2), true, {0xAC00}},
        {"Foo", "AB", false, {7}}, // left as it was
    };
    // For the failing case, Codes is preset to {7} so the test can show a false result leaves it
    // untouched. The successful cases start empty. Every case passes the same collection name.
    for (const auto& C : Cases) {
        TBrevadocCodeList Codes;
        if (!C.Result) Codes = {7};
        EXPECT_EQ(SplitPredefinedCodes(C.Encoding, "Adobe-Japan1-6", C.Text, Codes), C.Result)
            << C.Encoding;
        EXPECT_EQ(Codes, C.Codes) << C.Encoding << " " << C.Text;
    }
}

TEST(PredefinedCMap, MapCodes) {
    struct Case {
        const char* Encoding;
        const char* SystemInfo;
        int Code;
        std::u16string Text;
    } Cases[] = {
        {"Identity-H", "Adobe-Identity-0", 0x4E2D, u"\u4E2D"},
        {"Identity-V", "Adobe-Identity-0", 0x41, u"A"},
        // The Chinese and Korean collections through their built-in CID tables.
        {"Identity-H", "Adobe-GB1-5", 34, u"A"},
        {"Identity-V", "Adobe-GB1-5", 4002, u"\u51F6"},
        {"Identity-H", "Adobe-GB1-5", 0, u""},
        {"Identity-H", "Adobe-GB1-5", 40000, u""},
        {"Identity-H", "Adobe-CNS1-7", 4002, u"\u5875"},
        {"Identity-H", "Adobe-Korea1-2", 4096, u"\u742A"},
        {"90ms-RKSJ-H", "Adobe-Korea1-2", 0x41, u""},
        // Vertical CMaps read through their horizontal twins.
        {"90ms-RKSJ-V", "Adobe-Japan1-6", 0x82A0, u"\u3042"},
        {"90msp-RKSJ-V", "Adobe-Japan1-6", 0x41, u"A"},
        {"GBK-EUC-V", "Adobe-GB1-5", 0xD6D0, u"\u4E2D"},
        {"UniJIS-UCS2-V", "Adobe-Japan1-6", 0x3042, u"\u3042"},
        {"Identity-H", "", 0x41, u""},
        {"Identity-H", "Adobe-Japan1-6", 843, u"\u3042"},
        {"Identity-H", "Adobe-Japan1-6", 0, u"\uFFFD"},
        {"Identity-H", "Adobe-Japan1-6", 1, u" "},
        // Past Supplement 4: small kana, and CIDs of the later supplements.
        {"Identity-H", "Adobe-Japan1-7", 16236, u"\u31F0"},
        {"Identity-H", "Adobe-Japan1-6", 20000, u"\u9A41"},
        {"Identity-H", "Adobe-Japan1-7", 23060, u""},  // beyond the published CIDs
        {"90ms-RKSJ-H", "Adobe-Japan1-6", 0x41, u"A"}, // through CID 264
        {"90ms-RKSJ-H", "Adobe-Japan1-6", 0x82A0, u"\u3042"},
        {"90ms-RKSJ-H", "Adobe-Japan1-6", 0x10, u"\uFFFD"}, // unknown code: CID 0
        {"90msp-RKSJ-H", "Adobe-Japan1-6", 0x41, u"A"},     // through CID 34
        {"90msp-RKSJ-H", "Adobe-Japan1-6", 0x20, u" "},
        {"90ms-RKSJ-H", "Adobe-Identity-0", 0x41, u"A"}, // the code, not the CID
        {"90ms-RKSJ-H", "Adobe-GB1-5", 0x41, u""},
        {"Foo", "Adobe-Japan1-6", 0x41, u""},
        // GBK-EUC-H maps through the code page table whatever the collection says.
        {"GBK-EUC-H", "Adobe-GB1-5", 0xD6D0, u"\u4E2D"},
        {"GBK-EUC-H", "Adobe-GB1-5", 0xCEC4, u"\u6587"},
        {"GBK-EUC-H", "Adobe-GB1-5", 0x41, u"A"},
        {"GBK-EUC-H", "Adobe-GB1-5", 0x80, u"\u20AC"},
        {"GBK-EUC-H", "Adobe-GB1-5", 0xFFFF, u""},
        {"GBK-EUC-H", "Adobe-GB1-5", -1, u""},
        // UCS-2 codes are Unicode already, never CIDs.
        {"UniJIS-UCS2-H", "Adobe-Japan1-6", 0x3042, u"\u3042"},
        {"UniJIS-UCS2-H", "Adobe-Japan1-6", 0x41, u"A"},
    };
    // An empty result covers every code that cannot be mapped: an unknown encoding, an unknown
    // collection, a code out of range, or a negative code.
    for (const auto& C : Cases)
        EXPECT_EQ(MapPredefinedCode(C.Encoding, C.SystemInfo, C.Code), C.Text)
            << C.Encoding << " " << C.SystemInfo << " " << std::hex << C.Code;
}

// ---------------------------------------------------------------------------------------------
// ToUnicode

namespace {

// One expected ToUnicode entry: the code range it covers and the result codes it maps to.
struct TExpectedEntry {
    uint16_t Start, End;
    TResultCodes Codes;
};

void ExpectMap(const TPDFCMap& Map, const std::vector<TExpectedEntry>& Expected,
               const std::string& What) {
    // The sizes are asserted first, so the loop below only indexes entries that exist.
    ASSERT_EQ(Map.size(), Expected.size()) << What;
    for (size_t I = 0; I < Map.size(); ++I) {
        EXPECT_EQ(Map[I].StartCode, Expected[I].Start) << What << " entry " << I;
        EXPECT_EQ(Map[I].EndCode, Expected[I].End) << What << " entry " << I;
        EXPECT_EQ(Map[I].ResultCodes, Expected[I].Codes) << What << " entry " << I;
    }
}

} // namespace

TEST(ToUnicode, Sections) {
    // CS1 declares a one-byte code space and CS2 a two-byte one. Only the first should set
    // SingleByte.
    const std::string CS1 = "1 begincodespacerange <00> <FF> endcodespacerange\n";
    const std::string CS2 = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    struct Case {
        const char* What;
        std::string Text;
        bool SingleByte;
        std::vector<TExpectedEntry> Entries;
    } Cases[] = {
        {"bfchar", CS1 + "1 beginbfchar <41> <0062> endbfchar", true, {{0x41, 0x41, {0x62}}}},
        {"bfrange",
         CS2 + "1 beginbfrange <0020> <0022> <0041> endbfrange",
         false,
         {{0x20, 0x22, {0x41}}}},
        {"bfrange array",
         CS2 + "1 beginbfrange <0020> <0021> [<0041> <0042>] endbfrange",
         false,
         {{0x20, 0x20, {0x41}}, {0x21, 0x21, {0x42}}}},
        {"ligature and surrogates",
         CS2 + "2 beginbfchar <0001> <00660066> <0002> <D835DC00> endbfchar",
         false,
         {{1, 1, {0x66, 0x66}}, {2, 2, {0xD835, 0xDC00}}}},
        {"target remainder dropped",
         CS2 + "1 beginbfchar <0001> <0041004> endbfchar",
         false,
         {{1, 1, {0x41}}}},
        {"sections in reading order, not sorted",
         CS2 + "1 beginbfchar <0005> <0045> endbfchar\n"
               "1 beginbfrange <0001> <0002> <0061> endbfrange\n"
               "1 beginbfchar <0001> <0031> endbfchar",
         false,
         {{5, 5, {0x45}}, {1, 2, {0x61}}, {1, 1, {0x31}}}},
        {"no code space", "1 beginbfchar <41> <0062> endbfchar", false, {}},
        {"code space end first",
         "endcodespacerange 1 begincodespacerange <00> <FF> 1 beginbfchar <41> <0062> endbfchar",
         false,
         {}},
        {"unreadable code space",
         "begincodespacerange <00> <zz> endcodespacerange "
         "1 beginbfchar <41> <0062> endbfchar",
         true,
         {}},
        {"unreadable code ends its section only",
         CS2 + "2 beginbfchar <0001> <0041> <00 02> <0042> endbfchar\n"
               "1 beginbfchar <0003> <0043> endbfchar",
         false,
         {{1, 1, {0x41}}, {3, 3, {0x43}}}},
        {"codes above 65535 are skipped",
         CS2 + "2 beginbfchar <10000> <0041> <0004> <0044> endbfchar\n"
               "2 beginbfrange <0000> <10000> <0041> <0010> <0011> <0061> endbfrange",
         false,
         {{4, 4, {0x44}}, {0x10, 0x11, {0x61}}}},
        {"eight digits from 80000000 are negative",
         CS2 + "1 beginbfchar <80000000> <0041> <0001> <0042> endbfchar",
         false,
         {}},
        {"bfchar without its end keyword ends at endcmap",
         CS2 + "1 beginbfchar <0001> <0041> endcmap",
         false,
         {{1, 1, {0x41}}}},
        {"bfrange without its end keyword is not read",
         CS2 + "1 beginbfrange <0001> <0002> <0041>",
         false,
         {}},
        {"cid sections stand in when there are no bf sections",
         CS2 + "1 begincidrange <0001> <0002> <0041> endcidrange\n"
               "1 begincidchar <0005> <0045> endcidchar",
         false,
         {{1, 2, {0x41}}, {5, 5, {0x45}}}},
        {"empty target", CS2 + "1 beginbfrange <0001> <0002> <> endbfrange", false, {{1, 2, {-1}}}},
    };
    for (const auto& C : Cases) {
        // SingleByte starts as the opposite of the expected value, and Map starts with a stray
        // entry. This proves the parser writes the flag and replaces the map in every case, even
        // when it reads nothing.
        bool SingleByte = !C.SingleByte;
        TPDFCMap Map{{9, 9, {9}}};
        ParseToUnicode(C.Text, SingleByte, Map);
        EXPECT_EQ(SingleByte, C.SingleByte) << C.What;
        ExpectMap(Map, C.Entries, C.What);
    }
}

TEST(ToUnicode, HostileRangesEndPromptly) {
    // A destination array over two billion codes: codes past 65535 can add nothing, so the walk
    // stops there instead of spinning.
    const std::string Text = "begincodespacerange <0000> <FFFF> endcodespacerange "
                             "1 beginbfrange <FFFE> <7FFFFFFF> [<0041> <0042> <0043>] endbfrange";
    bool SingleByte = false;
    TPDFCMap Map;
    ParseToUnicode(Text, SingleByte, Map);
    // Only 0xFFFE and 0xFFFF fall within 16 bits. They take the first two array targets, and 0x43
    // is never used.
    ASSERT_EQ(Map.size(), 2u);
    EXPECT_EQ(Map[0].StartCode, 0xFFFE);
    EXPECT_EQ(Map[0].ResultCodes, TResultCodes{0x41});
    EXPECT_EQ(Map[1].StartCode, 0xFFFF);

    // An unreadable lower bound ends the section rather than wrapping around to 0xFFFF.
    ParseToUnicode("begincodespacerange <0000> <FFFF> endcodespacerange "
                   "1 beginbfrange <zz> <0002> [<0041> <0042>] endbfrange",
                   SingleByte, Map);
    EXPECT_TRUE(Map.empty());
}

TEST(ToUnicode, Readers) {
    std::string_view S = "  <0041> [ <12345678> <>";
    int Digits = 0;
    // ReadHexCode skips leading blanks and consumes what it reads from the view. It sets Digits to
    // the number of hex digits read: 4 for "0041".
    EXPECT_EQ(ReadHexCode(S, Digits), 0x41);
    EXPECT_EQ(Digits, 4);
    // A "[" where a hex code should start gives -2. An empty "<>" and the end of the input both
    // give -1.
    EXPECT_EQ(ReadHexCode(S, Digits), -2);
    EXPECT_EQ(ReadHexCode(S, Digits), 0x12345678);
    EXPECT_EQ(ReadHexCode(S, Digits), -1); // empty digits
    EXPECT_EQ(ReadHexCode(S, Digits), -1); // nothing left
    EXPECT_TRUE(S.empty());

    std::string_view T = "x> <0041>";
    // A ">" before any "<" yields a single -1 unit and consumes the rest of the view.
    EXPECT_EQ(ReadTarget(T), TResultCodes{-1}); // a ">" before the "<"
    EXPECT_TRUE(T.empty());
    T = "<123456789> <abcd>";
    // Digits are taken in groups of four, one UTF-16 unit per group. The nine digits give 0x1234
    // and 0x5678, and the leftover "9" is dropped.
    EXPECT_EQ(ReadTarget(T), (TResultCodes{0x1234, 0x5678}));
    EXPECT_EQ(ReadTarget(T), TResultCodes{0xABCD});
    T = "<00zz0041>";
    // A group that is not hex gives a -1 unit, but reading goes on with the next group.
    EXPECT_EQ(ReadTarget(T), (TResultCodes{-1, 0x41}));
}

// ---------------------------------------------------------------------------------------------
// The generated CMaps against the reference copies.

namespace FR = FontTableReference;

namespace {

void ExpectCodeToCIDMatches(int Identifier, const std::string& Reference) {
    // The reference maps code bytes to CID bytes. The total stored across all sections must equal
    // the reference entry count, so the built-in CMap holds no extra codes.
    const auto Expected = FR::ReadCMap(Reference);
    ASSERT_FALSE(Expected.empty());
    const TOrvanePDFLibraryCMap& CMap = PredefinedCMap(Identifier);
    size_t Stored = 0;
    for (int I = 0; I < CMap.SectionCount(); ++I) Stored += CMap.Sections(I).Inputs.size();
    EXPECT_EQ(Stored, Expected.size());
    for (const auto& [Code, CID] : Expected) {
        // The code's byte length picks the input size, so one-byte and two-byte codes are looked
        // up in their own sections.
        const auto Size = static_cast<uint32_t>(Code.size());
        ASSERT_TRUE(CMap.ContainsCode(Size, FR::ToNumber(Code))) << Reference;
        EXPECT_EQ(CMap.GetMappingToWord(Size, FR::ToNumber(Code)), FR::ToNumber(CID))
            << Reference << " " << std::hex << FR::ToNumber(Code);
    }
}

std::u16string Units(const std::string& BigEndianBytes) {
    // Pairs of bytes become big-endian UTF-16 units. An odd trailing byte is ignored.
    std::u16string U;
    for (size_t I = 0; I + 1 < BigEndianBytes.size(); I += 2)
        U += static_cast<char16_t>(FR::ToNumber(BigEndianBytes.substr(I, 2)));
    return U;
}

} // namespace

TEST(CMapReference, ShiftJISCMapsMatch) {
    if (!FR::Exists("cmap/90ms-RKSJ-H") || !FR::Exists("cmap/90msp-RKSJ-H"))
        GTEST_SKIP() << "reference data absent";
    // Identifier 11103 is checked against 90ms-RKSJ-H and 11102 against 90msp-RKSJ-H.
    ExpectCodeToCIDMatches(11103, "cmap/90ms-RKSJ-H");
    ExpectCodeToCIDMatches(11102, "cmap/90msp-RKSJ-H");
}

TEST(CMapReference, AdobeJapan1MatchesItsSupplement) {
    // The built-in table follows the Supplement 7 mapping for CIDs 0..15443.
    const std::string Name = "cmap/adobe-japan1-ucs2-supplement7/Adobe-Japan1-UCS2";
    if (!FR::Exists(Name)) GTEST_SKIP() << "reference data absent";
    const auto Expected = FR::ReadCMap(Name);
    const TOrvanePDFLibraryCMap& CMap = PredefinedCMap(11101);
    // Every CID in the range must be present in the reference, and the built-in text must match it
    // exactly, surrogate pairs included.
    for (uint32_t CID = 0; CID <= 15443; ++CID) {
        auto It = Expected.find(FR::BigEndian(CID, 2));
        ASSERT_NE(It, Expected.end()) << CID;
        EXPECT_EQ(CMap.GetMappingToWideString(2, CID), Units(It->second)) << CID;
    }
}

TEST(CMapReference, AdobeJapan1AgreesWithSupplement4OnCommonCharacters) {
    if (!FR::Exists("cmap/Adobe-Japan1-UCS2")) GTEST_SKIP() << "reference data absent";
    const auto Old = FR::ReadCMap("cmap/Adobe-Japan1-UCS2");
    // Only these sample CIDs are compared with the older supplement, because later supplements may
    // map other CIDs differently.
    for (uint32_t CID : {0u, 1u, 34u, 264u, 633u, 843u, 1125u, 7633u}) {
        auto It = Old.find(FR::BigEndian(CID, 2));
        ASSERT_NE(It, Old.end()) << CID;
        EXPECT_EQ(PredefinedCMap(11101).GetMappingToWideString(2, CID), Units(It->second)) << CID;
    }
}

TEST(CMapReference, AdobeGB1Matches) {
    if (!FR::Exists("cmap/Adobe-GB1-UCS2")) GTEST_SKIP() << "reference data absent";
    const auto Expected = FR::ReadCMap("cmap/Adobe-GB1-UCS2");
    const TOrvanePDFLibraryCMap& CMap = PredefinedCMap(cCMapAdobeGB1ToUnicode);
    size_t Checked = 0;
    for (const auto& [Code, Target] : Expected) {
        const auto CID = static_cast<uint32_t>(FR::ToNumber(Code));
        // The count of compared CIDs must exceed 30000, so a nearly empty reference file cannot
        // pass unnoticed.
        if (CID == 0) continue; // .notdef maps to nothing
        EXPECT_EQ(CMap.GetMappingToWideString(2, CID), Units(Target)) << CID;
        ++Checked;
    }
    EXPECT_GT(Checked, 30000u);
}

TEST(CMapReference, CodePage936Matches) {
    if (!FR::Exists("cp936-to-unicode.tsv")) GTEST_SKIP() << "reference data absent";
    const auto Rows = FR::ReadTsv("cp936-to-unicode.tsv");
    const TOrvanePDFLibraryCMap& CMap = PredefinedCMap(11105);
    // The rows must equal the two sections' entries together, so no code page entry is missing or
    // extra.
    EXPECT_EQ(Rows.size(),
              static_cast<size_t>(CMap.Sections(0).Count() + CMap.Sections(1).Count()));
    for (const auto& Row : Rows) {
        // Each row holds a hex code, its byte length in decimal, and a hex UTF-16 unit. The length
        // picks the one-byte or two-byte section.
        const auto Code = static_cast<uint32_t>(std::stoul(Row[0], nullptr, 16));
        const auto Size = static_cast<uint32_t>(std::stoul(Row[1]));
        const auto Unicode = static_cast<char16_t>(std::stoul(Row[2], nullptr, 16));
        EXPECT_EQ(CMap.GetMappingToWideString(Size, Code), std::u16string(1, Unicode))
            << std::hex << Code;
    }
}
