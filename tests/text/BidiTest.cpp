// Lines as a page shows them (left to right) turned into the order they are read in.
#include "text/Bidi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace Orvane;

namespace {

// Code points of a text, for readable failure messages (the texts mix directions).
std::string Units(const std::u16string& Text) {
    std::string Out;
    char Buf[8];
    for (char16_t C : Text) {
        std::snprintf(Buf, sizeof(Buf), "%04X ", static_cast<unsigned>(C));
        Out += Buf;
    }
    return Out;
}

struct TCase {
    const char16_t* Visual;
    const char16_t* Logical;
};

} // namespace

TEST(Bidi, VisualLinesComeOutInReadingOrder) {
    const TCase Cases[] = {
        // Presentation forms become letters; the words and the letters in them turn round.
        {u"\uFEE5\uFE8E\uFEC4\uFEE0\uFEB3 \uFEF2\uFEE4\uFEB3\uFE8D", u"اسمي سلطان"},
        // Numbers keep their digits' order, European and Arabic-Indic alike.
        {u"\uFEC2\uFEC4\uFED7 47 \uFEF1\uFEAA\uFEE8\uFECB", u"عندي 47 قطط"},
        {u"١٤٤٢ ةدعقلا وذ ٤", u"٤ ذو القعدة ١٤٤٢"},
        // A Latin word inside a right-to-left line, with lam-alef (U+FEFB) in the next word:
        // lam comes first.
        {u"\uFE94\uFEF3\uFEB0\uFEF4\uFEE0\uFEA0\uFEE7\uFEFB\uFE8D \uFEF2\uFED3 Jeremy "
         u"\uFEF2\uFEE4\uFEB3\uFE8D",
         u"اسمي Jeremy في الانجليزية"},
        // The final lam-alef after a kaf: kaf, lam, alef.
        {u"\uFEFC\uFEDB", u"كلا"},
        // A right-to-left word inside a left-to-right line turns alone.
        {u"Jeremy is \uFEF2\uFEE3\uFEAE\uFE9F in Arabic", u"Jeremy is جرمي in Arabic"},
        // Hebrew, with the punctuation that ends the sentence on the left of the page.
        {u"?םלוכ םולש המ םלוע םולש", u"שלום עולם מה שלום כולם?"},
        {u".יתימא דלי רבכ ינא ,םיטוחה ןמ דרוי ינא", u"אני יורד מן החוטים, אני כבר ילד אמיתי."},
        // Brackets inside right-to-left text are shown mirrored: they are put back.
        {u"(ב) ףיעס", u"סעיף (ב)"},
        // Points written before their letter, as a word turned round holds them.
        {u"ةّيبرعلا", u"العربيّة"},
        // Ligatures of several letters or signs (U+FC00-U+FDFF): the name of God, a
        // shadda with dammatan on a beh.
        {u"\uFDF2 \uFEE2\uFEB4\uFE91", u"بسم الله"},
        {u"\uFC5E\uFE8F", u"ب\u064C\u0651"},
        // A Hebrew presentation form (shin with shin dot) becomes its letter and point.
        {u"םול\uFB2A", u"\u05E9\u05C1לום"},
        // Spaces at the ends stay where they are.
        {u"  \uFE8E\uFE92\uFEA3\uFEAE\uFEE3 ", u"  مرحبا "},
        // Nothing to turn: the line comes back as it is.
        {u"Page 12 (of 40), 3.5%", u"Page 12 (of 40), 3.5%"},
        {u"", u""},
    };
    for (const TCase& C : Cases) {
        const std::u16string Got = ReorderLine(C.Visual);
        EXPECT_EQ(Got, C.Logical) << Units(C.Visual) << "-> " << Units(Got);
    }
}

TEST(Bidi, FindsRightToLeftCharactersAnywhere) {
    // Latin and CJK text around it: the blocks compared at once, and the tail after them.
    std::u16string Long;
    for (int I = 0; I < 203; ++I) Long.push_back(I % 3 ? u'a' : u'\u4E2D');
    EXPECT_FALSE(HasRightToLeft(Long));
    for (size_t At : {size_t(0), size_t(7), size_t(8), size_t(130), size_t(202)}) {
        std::u16string T = Long;
        T[At] = u'\u05D0';
        EXPECT_TRUE(HasRightToLeft(T)) << At;
    }
    struct TUnit {
        char16_t C;
        bool RightToLeft;
    } const Units[] = {
        {0x058F, false}, {0x0590, true},  {0x0627, true},  {0x08FF, true},  {0x0900, false},
        {0xFB1C, false}, {0xFB1D, true},  {0xFDFF, true},  {0xFE00, false}, {0xFE70, true},
        {0xFEFE, true},  {0xFEFF, false}, {0xFB01, false}, {0xD801, false}, {0xD802, true},
        {0xD83A, true},  {0xD83C, false},
    };
    for (const TUnit& U : Units)
        EXPECT_EQ(HasRightToLeft(std::u16string(1, U.C)), U.RightToLeft)
            << std::hex << static_cast<unsigned>(U.C);
}

TEST(Bidi, LinesOfAPageTurnOneByOne) {
    // Line breaks stay in place, lines without right-to-left text stay byte for byte.
    std::u16string Text = u"Title  \r\n\uFEE5\uFE8E\uFEC4\uFEE0\uFEB3 \uFEF2\uFEE4\uFEB3\uFE8D\r\n"
                          u"\r\n2 ןושאר\nlast line ";
    ReorderLines(Text);
    EXPECT_EQ(Text, u"Title  \r\nاسمي سلطان\r\n\r\nראשון 2\nlast line ");

    std::u16string Latin = u"No right-to-left text\r\nhere \uFB01 \uFEFF\r\n";
    const std::u16string Before = Latin;
    ReorderLines(Latin);
    EXPECT_EQ(Latin, Before);
}

TEST(Bidi, GlyphTextOfSeveralLettersSurvivesItsLine) {
    // A ligature glyph mapped to lam and alef, drawn between mim and sin: "سلام" backwards.
    std::u16string LamAlef = u"لا";
    GlyphTextToVisual(LamAlef);
    EXPECT_EQ(LamAlef, u"ال");
    EXPECT_EQ(ReorderLine(u"م" + LamAlef + u"س"), u"سلام");

    // A glyph that carries a word, a space and the next word's first Latin letter: only its
    // right-to-left run turns.
    std::u16string Word = u"حَبيبي h";
    GlyphTextToVisual(Word);
    EXPECT_EQ(Word, u"يبيبَح h");
    EXPECT_EQ(ReorderLine(Word + u"abibi"), u"حَبيبي habibi");

    for (const char16_t* Same : {u"fi", u"\u0627", u""}) {
        std::u16string T = Same;
        GlyphTextToVisual(T);
        EXPECT_EQ(T, Same);
    }
}
