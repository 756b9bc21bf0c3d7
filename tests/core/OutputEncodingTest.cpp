// The bytes of the page files in each of the four encodings, and the one-byte
// substitutes of ANSI output.
#include <gtest/gtest.h>

#include "CoreTestUtil.h"
#include "core/ConvertRunner.h"

using namespace Orvane;
using namespace CoreTest;

namespace {

TEST(OutputEncoding, ItemTextsInIndexOrder) {
    const auto& Names = OutputEncodingNames();
    EXPECT_EQ(Names[0], u"ANSI");
    EXPECT_EQ(Names[1], u"Unicode");
    EXPECT_EQ(Names[2], u"Unicode big endian");
    EXPECT_EQ(Names[3], u"UTF8");
    TOutputEncoding E = oeUTF8;
    EXPECT_TRUE(OutputEncodingOfIndex(2, E));
    EXPECT_EQ(E, oeUnicodeBigEndian);
    EXPECT_FALSE(OutputEncodingOfIndex(4, E));
    EXPECT_FALSE(OutputEncodingOfIndex(-1, E));
}

TEST(OutputEncoding, PageFileBytes) {
    // "é\r\n" then U+1D11E (a surrogate pair): byte-order mark, text, nothing
    // added at the end.
    const std::u16string Text = u"A\u00E9\r\n\U0001D11E";
    struct TCase {
        TOutputEncoding Encoding;
        std::string Text, Empty;
    } Cases[] = {
        {oeANSI, "Ae\r\n?", ""},
        {oeUnicode,
         std::string("\xFF\xFE"
                     "A\0\xE9\0\r\0\n\0\x34\xD8\x1E\xDD",
                     14),
         "\xFF\xFE"},
        {oeUnicodeBigEndian, std::string("\xFE\xFF\0A\0\xE9\0\r\0\n\xD8\x34\xDD\x1E", 14),
         "\xFE\xFF"},
        {oeUTF8,
         "\xEF\xBB\xBF"
         "A\xC3\xA9\r\n\xF0\x9D\x84\x9E",
         "\xEF\xBB\xBF"},
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(PageFileBytes(Text, C.Encoding), C.Text) << C.Encoding;
        EXPECT_EQ(PageFileBytes(u"", C.Encoding), C.Empty) << C.Encoding;
    }
}

TEST(OutputEncoding, LoneSurrogates) {
    // UTF-16 output keeps the code unit; UTF-8 cannot, and writes U+FFFD;
    // ANSI writes one substitute.
    const std::u16string Lone = {u'x', char16_t(0xD800), u'y'};
    EXPECT_EQ(EncodeText(Lone, oeUTF8), "x\xEF\xBF\xBDy");
    EXPECT_EQ(EncodeText(Lone, oeUnicode), std::string("x\0\0\xD8y\0", 6));
    EXPECT_EQ(EncodeText(Lone, oeANSI), "x?y");
}

TEST(OutputEncoding, AnsiBestFitTable) {
    struct TCase {
        char32_t C;
        char Byte;
    } Cases[] = {
        {U'a', 'a'},
        {U'\r', '\r'},
        {0x7F, 0x7F},
        // Letters with diacritics: Latin-1, Latin Extended-A and -B, Vietnamese.
        {U'À', 'A'},
        {U'ç', 'c'},
        {U'Ø', 'O'},
        {U'ÿ', 'y'},
        {U'ł', 'l'},
        {U'Ő', 'O'},
        {U'ž', 'z'},
        {U'ı', 'i'},
        {U'ș', 's'},
        {U'Ț', 'T'},
        {U'ư', 'u'},
        {U'Ạ', 'A'},
        {U'ặ', 'a'},
        {U'ệ', 'e'},
        {U'ỹ', 'y'},
        // Not letters with diacritics.
        {U'Æ', '?'},
        {U'ß', '?'},
        {U'×', '?'},
        {U'œ', '?'},
        // Quotes, dashes, spaces.
        {U'‘', '\''},
        {U'’', '\''},
        {U'“', '"'},
        {U'”', '"'},
        {U'„', '"'},
        {U'«', '"'},
        {U'–', '-'},
        {U'—', '-'},
        {0x2212, '-'},
        {0x00A0, ' '},
        {0x2009, ' '},
        {0x3000, ' '},
        // Everything else.
        {U'€', '?'},
        {U'…', '?'},
        {U'中', '?'},
        {0x1F600, '?'},
        {0x80, '?'},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(AnsiBestFit(C.C), C.Byte) << std::hex << static_cast<uint32_t>(C.C);
}

TEST(OutputEncoding, AnsiPageWrittenByTheRunner) {
    // One byte per character, no byte-order mark.
    TScratchDir Scratch;
    TFakeEngine Engine;
    TJobRow Row;
    Row.FileName = Scratch.Touch("fr.pdf");
    Row.PageCount = 2;
    Engine.Docs[Row.FileName].Pages = {u"Caf\u00E9 \u2013 \u201Cna\u00EFve\u201D \u20AC5", u""};
    TConvertRunner Runner(Engine);
    Runner.SetOutputFolder(Scratch.U16("out"));
    Runner.SetOutputEncoding(oeANSI);
    Runner.CreatePDFDocument({Row});
    EXPECT_EQ(ReadBytes(Scratch.Path() / "out/fr/1.txt"), "Cafe - \"naive\" ?5");
    EXPECT_EQ(ReadBytes(Scratch.Path() / "out/fr/2.txt"), "");
    EXPECT_TRUE(fs::exists(Scratch.Path() / "out/fr/2.txt"));
}

TEST(OutputEncoding, UTF8ToUTF16) {
    bool Valid = false;
    EXPECT_EQ(UTF8ToUTF16("A\xC3\xA9\xF0\x9D\x84\x9E", &Valid), u"A\u00E9\U0001D11E");
    EXPECT_TRUE(Valid);
    // Malformed: a stray continuation byte, an overlong form, a surrogate, a
    // cut-off sequence. Each bad byte is one U+FFFD, good text around stays.
    const char* Bad[] = {"a\x80z", "a\xC0\xAFz", "a\xED\xA0\x80z", "a\xE2\x82"};
    for (const char* B : Bad) {
        const std::u16string U = UTF8ToUTF16(B, &Valid);
        EXPECT_FALSE(Valid) << B;
        EXPECT_EQ(U.front(), u'a');
        EXPECT_NE(U.find(char16_t(0xFFFD)), std::u16string::npos);
    }
}

} // namespace
