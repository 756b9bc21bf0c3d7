// ASCII85 and ASCIIHex decoding.
#include "filters/Ascii85.h"
#include "filters/Filters.h"

#include "FilterTestUtil.h"

using namespace Orvane;
using namespace Orvane::Test;

namespace {

// Expectations are compared as hex text, so a wrong or zero byte shows plainly in the failure. A
// final group of n characters (2 to 4) yields n-1 bytes: "87cURDZ" is one full group for "Hell"
// plus "DZ" for "o", while "87cURD" leaves a lone "D", which gives nothing.
TEST(ASCII85Decode, Cases) {
    struct TCase {
        const char* Name;
        std::string Input, Expected;
    } Cases[] = {
        {"plain", "87cURDZ~>", "Hello"},
        {"z for four zero bytes", "zDef~>", Bytes({0, 0, 0, 0}) + "ok"},
        {"white space anywhere", " 87cU\r\nR DZ\t~>", "Hello"},
        {"text after the marker is ignored", "87cURDZ~>garbage", "Hello"},
        {"only the first marker counts", "87cURDZ~>87cURDZ~>", "Hello"},
        {"white space inside the marker", "87cURDZ~ \n>", "Hello"},
        {"no marker: decoded to the end", "87cURDZ", "Hello"},
        {"longer text", "9jqo^BlbD-BleB1DJ+*+F(f,q~>", "Man is distinguished"},
        {"every byte value range", "s8W-!rV~>", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFE})},
        {"a single leftover character gives nothing", "87cURD~>", "Hell"},
        {"a group above 32 bits gives zero bytes", "uuuuu87cURDZ~>", Bytes({0, 0, 0, 0}) + "Hello"},
        {"z inside a group counts as five '!'", "8z7cURDZ~>",
         Bytes({0x47, 0x8F, 0xEB, 0xE7, 0x00, 0xD5, 0x80, 0x85, 0x6F})},
        {"bytes outside the alphabet are skipped", "87c\x80UR{DZ|~>", "Hello"},
        {"empty", "", ""},
        {"only the marker", "~>", ""},
    };
    // The case name goes into the failure message, so a failing row of the table can be
    // identified.
    for (const TCase& C : Cases) EXPECT_EQ(Hex(ASCII85Decode(C.Input)), Hex(C.Expected)) << C.Name;
}

TEST(ASCII85Decode, AgreesWithAnotherEncoder) {
    // Made with Python's base64.a85encode(..., adobe=True).
    std::string Data;
    // V runs 0, 7, 14 up to 252: 37 bytes, which is nine full groups and one left-over byte, so
    // the encoded text ends in a two-character partial group before the marker.
    for (int V = 0; V < 256; V += 7) Data.push_back(static_cast<char>(V));
    EXPECT_EQ(ASCII85Decode("!!`uK*$Zpf3'Tl,<*NgGE-HbbN0B^(W3<YC`66T^i90P$qu~>"), Data);
}

TEST(ASCII85Decode, OutputStopsAtTheCap) {
    // 'z' expands one byte to four: the one way this decoder grows its input.
    const std::string Zeds(100000, 'z');
    // With no cap given, 100000 'z' yield all 400000 zero bytes, so the default cap is at least
    // that large.
    EXPECT_EQ(ASCII85Decode(Zeds).size(), 400000u);
    // A cap of 1001 is not a multiple of four: the output stops inside one 'z' expansion, not at
    // its end.
    EXPECT_EQ(ASCII85Decode(Zeds, 1001), std::string(1001, '\0'));
    EXPECT_EQ(ASCII85Decode("87cURDZ~>", 3), "Hel");
    EXPECT_EQ(ASCII85Decode("87cURDZ~>", 0), "");
}

// A pair holding a letter beyond F becomes a zero byte instead of being skipped, unlike stray
// non-letter bytes: "4G" gives 0, "41" gives 'A', "zz" gives 0.
TEST(ASCIIHexDecode, Cases) {
    struct TCase {
        const char* Name;
        std::string Input, Expected;
    } Cases[] = {
        {"plain", "48656C6C6F>", "Hello"},
        {"lower case and white space", "48 65 6c>", "Hel"},
        {"odd digit count gets a 0", "414>", Bytes({0x41, 0x40})},
        {"no end marker", "48656C6C6F", "Hello"},
        {"text after the marker is ignored", "4869>4142", "Hi"},
        {"a letter beyond F spoils its pair", "4G41zz", Bytes({0, 0x41, 0})},
        {"stray bytes are skipped",
         "4\x01"
         "8-6\xFF"
         "9\n>",
         "Hi"},
        {"empty", "", ""},
        {"only the marker", ">", ""},
    };
    for (const TCase& C : Cases) EXPECT_EQ(Hex(ASCIIHexDecode(C.Input)), Hex(C.Expected)) << C.Name;
    EXPECT_EQ(ASCIIHexDecode("48656C6C6F>", 2), "He");
}

TEST(ASCIIDecoders, RandomInputStaysInBounds) {
    // Random bytes, and random text of the right alphabets with markers and
    // 'z' sprinkled in: the output never exceeds what the input can make.
    for (uint32_t Seed = 1; Seed <= 300; ++Seed) {
        std::string Noise = RandomBytes(Seed * 7, Seed);
        EXPECT_LE(ASCII85Decode(Noise).size(), Noise.size() * 4);
        EXPECT_LE(ASCIIHexDecode(Noise).size(), Noise.size() / 2 + 1);
        // Each byte modulo 14 indexes only the 14 visible characters of the literal, never its
        // terminating zero.
        for (char& C : Noise) C = "!u~>zs8W-0aF \n"[static_cast<uint8_t>(C) % 14];
        EXPECT_LE(ASCII85Decode(Noise).size(), Noise.size() * 4);
        EXPECT_LE(ASCIIHexDecode(Noise).size(), Noise.size() / 2 + 1);
    }
}

} // namespace
