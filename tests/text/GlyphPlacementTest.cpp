// Glyph placement fed with page coordinates: which separator goes between two glyphs, how it
// is written, and which runs count as drawn over themselves.
#include "text/GlyphPlacement.h"

#include <gtest/gtest.h>

#include <string>

using namespace Orvane;

namespace {

using S = TPDFGlyphSeparator;

struct TFrame {
    double Ux, Uy, Em;
};

// The last glyph ended at (100, 700), written across with an em of 10 units.
TPDFGlyphPlacement AfterGlyph(TFrame Now = {1, 0, 10}) {
    TPDFGlyphPlacement P;
    P.SetFrame(1, 0, 10);
    P.SetLast(100, 700);
    P.SetFrame(Now.Ux, Now.Uy, Now.Em);
    return P;
}

TEST(GlyphPlacement, SeparatorFromTheGapBetweenGlyphs) {
    struct TCase {
        const char* What;
        TFrame Now;
        double X, Y;
        bool ByTextMatrix;
        S Expected;
    };
    const TFrame Across{1, 0, 10};
    const TCase Cases[] = {
        {"kerning", Across, 100.5, 700, false, S::gsJoin},
        {"just under a word gap", Across, 101.4, 700, false, S::gsJoin},
        {"just over a word gap", Across, 101.6, 700, false, S::gsSpace},
        {"subscript, half an em down at most", Across, 100, 695, false, S::gsJoin},
        {"superscript", Across, 101, 704, false, S::gsJoin},
        {"next line", Across, 20, 694, false, S::gsLine},
        {"next line, far down by a line move", Across, 20, 680, false, S::gsLine},
        {"far down by the text matrix", Across, 20, 680, true, S::gsParagraph},
        {"up by a line move: a new column", Across, 300, 720, false, S::gsParagraph},
        {"up by the text matrix", Across, 300, 720, true, S::gsParagraph},
        {"just under a paragraph gap", Across, 20, 716.9, false, S::gsLine},
        {"at the paragraph gap", Across, 20, 717, false, S::gsParagraph},
        {"overlap that joins (a TeX logo's E)", Across, 98.1, 700, false, S::gsJoin},
        {"jump back past it: another cell", Across, 97.9, 700, false, S::gsLine},
        {"turned baseline", {0, 1, 10}, 100, 700, false, S::gsLine},
        {"turned slightly, same line", {0.99, 0.141, 10}, 101.6, 700, false, S::gsSpace},
        // The shift across is measured against the larger em of the two glyphs.
        {"bigger text next, same line", {1, 0, 20}, 100, 692, false, S::gsJoin},
        {"same size text, shifted as far", Across, 100, 692, false, S::gsLine},
        // The gaps along the baseline are in the last glyph's em.
        {"bigger text after a small gap", {1, 0, 20}, 101.6, 700, false, S::gsSpace},
    };
    for (const TCase& C : Cases) {
        const TPDFGlyphPlacement P = AfterGlyph(C.Now);
        EXPECT_EQ(P.Separator(C.X, C.Y, C.ByTextMatrix), C.Expected) << C.What;
    }

    // Nothing before the glyph, a record's first glyph, and a last glyph without a size are
    // joined whatever the distance.
    TPDFGlyphPlacement None;
    None.SetFrame(1, 0, 10);
    EXPECT_EQ(None.Separator(500, 100, true), S::gsJoin);
    TPDFGlyphPlacement Fresh = AfterGlyph();
    Fresh.SetFresh(true);
    EXPECT_EQ(Fresh.Separator(500, 100, true), S::gsJoin);
    Fresh.SetLast(100, 700);
    EXPECT_EQ(Fresh.Separator(500, 100, true), S::gsParagraph);
    TPDFGlyphPlacement NoSize;
    NoSize.SetFrame(1, 0, 0);
    NoSize.SetLast(100, 700);
    NoSize.SetFrame(1, 0, 10);
    EXPECT_EQ(NoSize.Separator(500, 100, true), S::gsJoin);
}

TEST(GlyphPlacement, SeparatorWrittenIntoTheText) {
    struct TCase {
        const char* What;
        std::u16string Before;
        double X, Y;
        bool Breaks, SpaceAhead;
        std::u16string After;
    };
    const TCase Cases[] = {
        {"space", u"ab", 102, 700, true, false, u"ab "},
        {"no second space", u"ab ", 102, 700, true, false, u"ab "},
        {"the glyph is a space", u"ab", 102, 700, true, true, u"ab"},
        {"no space at the start", u"", 102, 700, true, false, u""},
        {"line break", u"ab", 20, 690, true, false, u"ab\r\n"},
        {"line break before a space glyph", u"ab", 20, 690, true, true, u"ab\r\n"},
        {"paragraph", u"ab", 20, 720, true, false, u"ab\r\n\r\n"},
        {"nothing after a line break", u"ab\r\n", 20, 720, true, false, u"ab\r\n"},
        {"records: a line becomes a space", u"ab", 20, 690, false, false, u"ab "},
        {"records: a space even at the start", u"", 20, 690, false, false, u" "},
        {"records: not before a space glyph", u"ab", 20, 690, false, true, u"ab"},
        {"records: after a line break in the text", u"ab\r\n", 20, 690, false, false, u"ab\r\n "},
        {"join", u"ab", 100.5, 700, true, false, u"ab"},
    };
    for (const TCase& C : Cases) {
        const TPDFGlyphPlacement P = AfterGlyph();
        std::u16string Out = C.Before;
        P.Separate(C.X, C.Y, C.Breaks, C.SpaceAhead, false, Out);
        EXPECT_EQ(Out, C.After) << C.What;
    }
}

TEST(GlyphPlacement, OverprintedRuns) {
    const char FontA = 0, FontB = 0;
    // "Bold" drawn at (100, 700), ending at (120, 700); its first glyph 6 units wide, so a
    // copy within 1.2 units lies over it.
    const std::string Content = "(Bold) Tj (Bold) Tj";
    const std::string_view Bold = std::string_view(Content).substr(1, 4);
    const std::string_view Again = std::string_view(Content).substr(11, 4);
    struct TCase {
        const char* What;
        const void* Font;
        std::string_view Bytes;
        double X, Y, FirstWidth;
        bool Expected;
    };
    const TCase Cases[] = {
        {"shifted a little", &FontA, Again, 100.5, 700.5, 6, true},
        {"shifted too far", &FontA, Again, 101, 701, 6, false},
        {"another font", &FontB, Again, 100.5, 700, 6, false},
        {"other bytes", &FontA, "Bald", 100.5, 700, 6, false},
        {"a prefix", &FontA, "Bol", 100.5, 700, 6, false},
        {"after the last glyph's end", &FontA, Again, 120, 700, 6, false},
        {"no width to measure by", &FontA, Again, 100.5, 700, 0, false},
    };
    for (const TCase& C : Cases) {
        TPDFGlyphPlacement P = AfterGlyph();
        P.MarkRun(&FontA, Bold, 100, 700, Content);
        P.SetLast(120, 700);
        EXPECT_EQ(P.IsOverprint(C.Font, C.Bytes, C.X, C.Y, C.FirstWidth), C.Expected) << C.What;
    }

    TPDFGlyphPlacement P = AfterGlyph();
    // Decoded bytes are copied: the mark outlives the buffer they came in.
    {
        std::string Decoded = "Shadow";
        P.MarkRun(&FontA, Decoded, 100, 700, Content);
        Decoded.assign("xxxxxx");
    }
    P.SetLast(130, 700);
    EXPECT_TRUE(P.IsOverprint(&FontA, "Shadow", 100.2, 700, 6));
    // Another size is no copy; one percent of the em is.
    P.SetFrame(1, 0, 10.05);
    EXPECT_TRUE(P.IsOverprint(&FontA, "Shadow", 100.2, 700, 6));
    P.SetFrame(1, 0, 10.2);
    EXPECT_FALSE(P.IsOverprint(&FontA, "Shadow", 100.2, 700, 6));
    // Long runs are neither remembered nor compared.
    P.SetFrame(1, 0, 10);
    const std::string Long(cOverprintBytes + 1, 'x');
    P.MarkRun(&FontA, Long, 100, 700, Content);
    EXPECT_FALSE(P.IsOverprint(&FontA, Long, 100, 700, 6));
    // Only the last eight runs are remembered.
    for (int I = 0; I < 8; ++I) P.MarkRun(&FontA, "x", 0, 0, Content);
    EXPECT_FALSE(P.IsOverprint(&FontA, "Shadow", 100.2, 700, 6));
}

} // namespace
