// Reading order and layout on word lists no page of ours draws: words scattered far and
// wide, as hostile or broken files place them (each must end quickly with every word kept),
// and pages laid out in ways the fixtures do not show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/PageLayout.h"
#include "text/ReadingOrder.h"

namespace {

using Orvane::TPDFWord;

TPDFWord Word(double U0, double Base, std::u16string Text, double Em = 10) {
    TPDFWord W;
    W.Text = std::move(Text);
    W.U0 = U0;
    W.U1 = U0 + 0.5 * Em * static_cast<double>(W.Text.size());
    W.Base = Base;
    W.Top = Base - 0.8 * Em;
    W.Bottom = Base + 0.2 * Em;
    W.Em = Em;
    return W;
}

size_t Count(const std::u16string& Text, std::u16string_view What) {
    size_t N = 0;
    for (size_t At = 0; (At = Text.find(What, At)) != std::u16string::npos; At += What.size()) ++N;
    return N;
}

TEST(PageOrder, ScatteredWordsStayBoundedAndWhole) {
    // Thousands of words on one baseline, each far from the next: as many lines and blocks.
    std::vector<TPDFWord> Row;
    for (int I = 0; I < 20000; ++I) Row.push_back(Word(100.0 * I, 700, u"w"));
    EXPECT_EQ(Count(Orvane::ReadingOrderText(Row), u"w"), Row.size());
    EXPECT_EQ(Count(Orvane::PageLayoutText(Row), u"w"), Row.size());

    // A word a trillion points to the right, and one of a vanishing width: the laid-out
    // line stays within bounds.
    const std::vector<TPDFWord> Far = {Word(0, 700, u"near"), Word(1e12, 700, u"far"),
                                       Word(5, 720, u"x", 1e-9)};
    const std::u16string Laid = Orvane::PageLayoutText(Far);
    EXPECT_LT(Laid.size(), 5000u);
    EXPECT_EQ(Count(Laid, u"far"), 1u);
    EXPECT_EQ(Count(Orvane::ReadingOrderText(Far), u"far"), 1u);
}

TEST(PageOrder, TurnedTextFollowsTheMainDirection) {
    // Two lines across the page and a label running up its margin: the page's own lines
    // first, the label after them, each read upright.
    std::vector<TPDFWord> Words = {Word(50, 100, u"First"), Word(50, 114, u"Second")};
    TPDFWord Label = Word(300, -40, u"Margin");
    Label.Turn = 1;
    Words.push_back(Label);
    EXPECT_EQ(Orvane::ReadingOrderText(Words), u"First\r\nSecond\r\n\r\nMargin\r\n");
    EXPECT_EQ(Orvane::PageLayoutText(Words), u"First\r\nSecond\r\n\r\nMargin\r\n");
}

TEST(PageOrder, RightToLeftPagesReadTheirRightBlockFirst) {
    // Words as the page shows them (right-to-left words backwards); Span widens a word to
    // reach U1, as a line of several words would; Tag puts a word into marked content.
    const auto Span = [](TPDFWord W, double U1) {
        W.U1 = U1;
        return W;
    };
    const auto Tag = [](TPDFWord W, int MCID) {
        W.MCID = MCID;
        return W;
    };
    struct TCase {
        const char* What;
        std::vector<TPDFWord> Words;
        std::u16string Want;
        std::vector<int> StructureOrder = {};
    };
    const TCase Cases[] = {
        {"a page number on the left of a right-aligned heading, a paragraph below both",
         {Word(50, 100, u"12"), Word(380, 100, u"אובמ"),
          Span(Word(50, 130, u"םלועה לע רפס והז"), 400)},
         u"מבוא\r\n\r\n12\r\n\r\nזהו ספר על העולם\r\n"},
        {"two columns",
         {Word(50, 100, u"ןורחא"), Word(50, 112, u"ינש"), Word(300, 100, u"ןושאר"),
          Word(300, 112, u"דוע")},
         u"ראשון\r\nעוד\r\n\r\nאחרון\r\nשני\r\n"},
        {"a tagged line whose pieces the author's order takes leftwards",
         {Tag(Word(200, 100, u"קוחל"), 3), Tag(Word(223, 100, u"(4)(ב)"), 2),
          Tag(Word(253, 100, u"15"), 1), Tag(Word(266, 100, u"ףיעס"), 0)},
         u"סעיף 15(ב)(4) לחוק\r\n",
         {0, 1, 2, 3}},
        // Mostly left-to-right letters: read from the left, a Hebrew word in the heading.
        {"a left-to-right page",
         {Word(50, 100, u"12"), Word(300, 100, u"Intro אובמ"),
          Span(Word(50, 130, u"This book is about the world"), 400)},
         u"12\r\n\r\nIntro מבוא\r\n\r\nThis book is about the world\r\n"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(Orvane::ReadingOrderText(C.Words, C.StructureOrder), C.Want) << C.What;
}

} // namespace
