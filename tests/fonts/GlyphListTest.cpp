// The glyph list: lookups, display texts and the layout of the built-in block.
#include "fonts/GlyphList.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "fonts/FontTableReference.h"
#include "fonts/Encoding.h"

using namespace Orvane;

TEST(GlyphList, Lookups) {
    struct Case {
        const char* Name;
        uint16_t Value;
    } Cases[] = {
        {"space", 32},
        {"Euro", 8364},
        {"fi", 64257},
        {"dalethatafpatah", 1491}, // the first of its two code points
        {"afii10017", 1040},
        {"a", 97},
        {"A", 65},
        {"z", 122},
        {"Zcaron", 381},
        {"zero", 48},
        {"ydieresis", 255},
        {"ampersand", 38},
        // Only exact names of the list decode.
        {"uni0041", 0},
        {"u0041", 0},
        {"g12", 0},
        {"cid12", 0},
        {"CID:65", 0},
        {"U+03B1", 0},
        {"Space", 0},
        {"spac", 0},
        {"spaceX", 0},
        // Before the first and after the last name of their groups, and inside a long group.
        {"A\x01", 0},
        {"zzzzzz", 0},
        {"afii", 0},
        {"afii10017", 0x0410},
        {"afii10017x", 0},
        {"", 0},
        {".notdef", 0},
        {"1", 0},
        {"[", 0}, // between "Z" and "a": no records of its own
        {"`", 0},
        {"{", 0},
        {"\xff", 0},
    };
    for (const auto& C : Cases) EXPECT_EQ(GlyphNameToUnicode(C.Name), C.Value) << C.Name;
}

TEST(GlyphList, NamesToDisplay) {
    TPDFCharsetNames Names;
    GetEncodingNames(peWinAnsi, Names);
    Names[1] = "g123";
    Names[2] = "";
    TPDFCharsetWide Display;
    NamesToDisplay(Names, Display);
    EXPECT_EQ(Display[128], u"\u20AC");
    EXPECT_EQ(Display[65], u"A");
    // Names without a value give the one-unit text U+0000, never an empty text.
    for (int C : {0, 1, 2}) EXPECT_EQ(Display[C], std::u16string(1, u'\0')) << C;
}

TEST(GlyphList, BlockLayout) {
    const std::string& B = GlyphListBlock();
    ASSERT_GT(B.size(), 175u);
    auto Byte = [&](size_t I) { return static_cast<unsigned char>(B[I]); };
    auto HeaderPos = [&](char C) {
        const size_t E = 3 * static_cast<size_t>(C - 'A');
        return size_t(Byte(E)) | size_t(Byte(E + 1)) << 8 | size_t(Byte(E + 2)) << 16;
    };
    // The first record ("A" = 65) sits right after the 174-byte header, at position 175.
    EXPECT_EQ(HeaderPos('A'), 175u);
    EXPECT_EQ(Byte(174), 1);
    EXPECT_EQ(B[175], 'A');
    EXPECT_EQ(Byte(176) | Byte(177) << 8, 65);
    for (char C = '['; C <= '`'; ++C) EXPECT_EQ(HeaderPos(C), HeaderPos('a')) << C;

    // Records sorted by name, each group where the header says, values never 0.
    size_t Pos = 174, Count = 0;
    std::string Previous;
    char Group = 0;
    while (Pos < B.size()) {
        const size_t L = Byte(Pos);
        ASSERT_GT(L, 0u);
        ASSERT_LE(Pos + 1 + L + 2, B.size());
        std::string Name = B.substr(Pos + 1, L);
        EXPECT_LT(Previous, Name);
        if (Name[0] != Group) {
            Group = Name[0];
            EXPECT_EQ(HeaderPos(Group), Pos + 1) << Group;
        }
        EXPECT_NE(Byte(Pos + 1 + L) | Byte(Pos + 2 + L) << 8, 0) << Name;
        Previous = Name;
        Pos += 1 + L + 2;
        ++Count;
    }
    EXPECT_EQ(Count, 4281u);
}

TEST(GlyphList, FirstUseFromManyThreads) {
    // Each test runs in its own process under CTest, so this is the list's first use.
    std::vector<std::thread> Threads;
    std::vector<uint16_t> Results(8);
    for (size_t I = 0; I < Results.size(); ++I)
        Threads.emplace_back([&Results, I] { Results[I] = GlyphNameToUnicode("Euro"); });
    for (auto& T : Threads) T.join();
    for (uint16_t R : Results) EXPECT_EQ(R, 8364);
}

TEST(GlyphListReference, EveryNameMatchesTheAdobeGlyphList) {
    namespace FR = FontTableReference;
    if (!FR::Exists("glyphlist.txt")) GTEST_SKIP() << "reference data absent";
    std::istringstream In(FR::ReadAll("glyphlist.txt"));
    std::string Line;
    size_t Names = 0;
    while (std::getline(In, Line)) {
        if (Line.empty() || Line[0] == '#') continue;
        const size_t Semi = Line.find(';');
        ASSERT_NE(Semi, std::string::npos);
        const std::string Name = Line.substr(0, Semi);
        const uint16_t First =
            static_cast<uint16_t>(std::stoul(Line.substr(Semi + 1, 4), nullptr, 16));
        EXPECT_EQ(GlyphNameToUnicode(Name), First) << Name;
        ++Names;
    }
    EXPECT_EQ(Names, 4281u); // and the block holds exactly as many records (BlockLayout)
}
