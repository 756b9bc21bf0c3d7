#include "text/PageLayout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "syntax/Limits.h"
#include "text/Bidi.h"
#include "text/ReadingOrder.h"

namespace Orvane {

namespace {

// Words whose baselines lie closer than this part of the larger em share a row.
constexpr double cRowShift = 0.5;
// Words closer than this part of an em are set without a space between them.
constexpr double cTouchGap = 0.15;
// Gaps up to this many grid columns are a space between words of one phrase.
constexpr double cPhraseGap = 1.5;
// Blank lines kept for a large vertical gap, at most.
constexpr int cMaxBlankLines = 2;

struct TRow {
    std::vector<size_t> Words;
    double Base = 0, Em = 0;
};

// The width of one grid column: the median width of a character of the page's text.
double CharWidth(const std::vector<TPDFWord>& Words, const std::vector<size_t>& Index) {
    std::vector<double> Widths;
    for (size_t I : Index) {
        const TPDFWord& W = Words[I];
        if (W.Text.empty() || !(W.U1 > W.U0)) continue;
        Widths.push_back((W.U1 - W.U0) / static_cast<double>(W.Text.size()));
    }
    if (Widths.empty()) return 0;
    std::nth_element(Widths.begin(), Widths.begin() + static_cast<long>(Widths.size() / 2),
                     Widths.end());
    return Widths[Widths.size() / 2];
}

// The rows of the words (all of one turn), top to bottom, each word in the row whose
// baseline is near its own, the row's baseline being that of its largest text; each row's
// words left to right.
std::vector<TRow> BuildRows(const std::vector<TPDFWord>& Words, std::vector<size_t> Main) {
    std::stable_sort(Main.begin(), Main.end(), [&](size_t A, size_t B) {
        if (Words[A].Base != Words[B].Base) return Words[A].Base < Words[B].Base;
        return Words[A].U0 < Words[B].U0;
    });
    std::vector<TRow> Rows;
    for (size_t I : Main) {
        const TPDFWord& W = Words[I];
        TRow* Best = nullptr;
        for (size_t R = Rows.size(); R-- > 0 && R + 4 >= Rows.size();) {
            TRow& Row = Rows[R];
            if (std::fabs(W.Base - Row.Base) <= cRowShift * std::max(W.Em, Row.Em)) {
                Best = &Row;
                break;
            }
        }
        if (!Best) {
            Rows.emplace_back();
            Best = &Rows.back();
            Best->Base = W.Base;
            Best->Em = W.Em;
        } else if (W.Em > Best->Em) {
            Best->Em = W.Em;
            Best->Base = W.Base;
        }
        Best->Words.push_back(I);
    }
    std::stable_sort(Rows.begin(), Rows.end(),
                     [](const TRow& A, const TRow& B) { return A.Base < B.Base; });
    for (TRow& Row : Rows)
        std::stable_sort(Row.Words.begin(), Row.Words.end(),
                         [&](size_t A, size_t B) { return Words[A].U0 < Words[B].U0; });
    return Rows;
}

// The main direction: the turn with the most text.
int MainTurn(const std::vector<TPDFWord>& Words) {
    size_t Weight[4] = {0, 0, 0, 0};
    for (const TPDFWord& W : Words) Weight[W.Turn & 3] += W.Text.size();
    return static_cast<int>(std::max_element(Weight, Weight + 4) - Weight);
}

} // namespace

std::vector<size_t> PageLayoutOrder(const std::vector<TPDFWord>& Words) {
    const int Turn = MainTurn(Words);
    std::vector<size_t> Main, Sequence;
    std::vector<size_t> Others;
    for (size_t I = 0; I < Words.size(); ++I)
        ((Words[I].Turn & 3) == Turn ? Main : Others).push_back(I);
    for (const TRow& Row : BuildRows(Words, Main))
        Sequence.insert(Sequence.end(), Row.Words.begin(), Row.Words.end());
    Sequence.insert(Sequence.end(), Others.begin(), Others.end());
    return Sequence;
}

std::u16string PageLayoutText(const std::vector<TPDFWord>& Words) {
    const int Turn = MainTurn(Words);
    std::vector<size_t> Main;
    std::vector<TPDFWord> Others;
    for (size_t I = 0; I < Words.size(); ++I) {
        if ((Words[I].Turn & 3) == Turn)
            Main.push_back(I);
        else
            Others.push_back(Words[I]);
    }
    std::u16string Text;
    if (!Main.empty()) {
        const double Char = CharWidth(Words, Main);
        std::vector<TRow> Rows = BuildRows(Words, Main);
        double Left = Words[Main[0]].U0;
        for (size_t I : Main) Left = std::min(Left, Words[I].U0);
        // The usual distance from one row to the next, for blank lines.
        std::vector<double> Steps;
        for (size_t R = 1; R < Rows.size(); ++R) Steps.push_back(Rows[R].Base - Rows[R - 1].Base);
        double Step = 0;
        if (!Steps.empty()) {
            // The lower median: on a page of two steps, the smaller is the line spacing.
            const size_t Mid = (Steps.size() - 1) / 2;
            std::nth_element(Steps.begin(), Steps.begin() + static_cast<long>(Mid), Steps.end());
            Step = Steps[Mid];
        }
        for (size_t R = 0; R < Rows.size(); ++R) {
            TRow& Row = Rows[R];
            if (R > 0 && Step > 0) {
                const double Gap = Row.Base - Rows[R - 1].Base;
                const int Blank =
                    std::min(cMaxBlankLines, static_cast<int>(std::floor(Gap / Step + 0.25)) - 1);
                for (int B = 0; B < Blank; ++B) Text += u"\r\n";
            }
            std::u16string Line;
            const TPDFWord* Prev = nullptr;
            for (size_t I : Row.Words) {
                const TPDFWord& W = Words[I];
                size_t Column = Line.size();
                if (Char > 0)
                    Column =
                        static_cast<size_t>(std::clamp(std::round((W.U0 - Left) / Char), 0.0,
                                                       static_cast<double>(cMaxLayoutColumns)));
                if (Prev) {
                    // Words of one phrase keep one space; a wider gap goes to the column the
                    // word's position gives, at least one space on.
                    const double Gap = W.U0 - Prev->U1;
                    if (Gap <= cTouchGap * std::max(W.Em, Prev->Em))
                        Column = Line.size();
                    else if (Gap <= cPhraseGap * Char)
                        Column = Line.size() + 1;
                    else
                        Column = std::max(Column, Line.size() + 1);
                }
                Column = std::min(Column, std::max(cMaxLayoutColumns, Line.size() + 1));
                if (Column > Line.size()) Line.append(Column - Line.size(), u' ');
                Line += W.Text;
                Prev = &W;
            }
            Text += ReorderLine(std::move(Line));
            Text += u"\r\n";
        }
    }
    if (!Others.empty()) {
        if (!Text.empty()) Text += u"\r\n";
        Text += ReadingOrderText(Others);
    }
    return Text;
}

} // namespace Orvane
