// Reading order and layout on word lists no page of ours draws: words scattered far and
// wide, as hostile or broken files place them. Each must end quickly with every word kept.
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

} // namespace
