#include "text/ReadingOrder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "syntax/Limits.h"
#include "text/Bidi.h"

namespace Orvane {

namespace {

// Baselines closer than this part of an em are one line (superscripts and subscripts stay
// with their line).
constexpr double cSameLine = 0.5;
// Words further apart than this many ems on one baseline are in different columns (or table
// cells): a gutter is wider than the widest gap of justified text.
constexpr double cColumnGap = 1.0;
// Words of one line overlap by less than this part of the narrower one.
constexpr double cLayerOverlap = 0.3;
// Words closer than this part of an em are written without a space.
constexpr double cSpaceGap = 0.15;
// Successive lines are one block while their baselines lie at most this many ems apart (a
// paragraph's leading), their sizes differ by at most cSizeRatio, and the lower line stays
// within the block's width give or take cEdgeSlack ems.
constexpr double cBlockLeading = 1.6;
constexpr double cSizeRatio = 1.3;
constexpr double cEdgeSlack = 1.0;
// A header or footer is a band of at most this many ems' height at the top or bottom of the
// page, set off from the rest by a gap of at least cBandGap ems, and holding at most
// cBandShare of the page's text (on a page of a few lines the top line is no header).
constexpr double cBandHeight = 2.6;
constexpr double cBandGap = 1.0;
constexpr double cBandShare = 0.2;

struct TBlock {
    std::vector<size_t> Lines; // into the line list, top to bottom
    double U0 = 0, U1 = 0, Top = 0, Bottom = 0, Em = 0;
    size_t Text = 0; // units of text
};

void AddWordToLine(const TPDFWord& W, size_t Index, TPDFTextLine& L) {
    if (L.Words.empty()) {
        L.Turn = W.Turn;
        L.U0 = W.U0;
        L.U1 = W.U1;
        L.Top = W.Top;
        L.Bottom = W.Bottom;
        L.Base = W.Base;
        L.Em = W.Em;
    } else {
        L.U0 = std::min(L.U0, W.U0);
        L.U1 = std::max(L.U1, W.U1);
        L.Top = std::min(L.Top, W.Top);
        L.Bottom = std::max(L.Bottom, W.Bottom);
        // The line's baseline is that of its largest text, not of a superscript.
        if (W.Em > L.Em) {
            L.Em = W.Em;
            L.Base = W.Base;
        }
    }
    L.Words.push_back(Index);
}

void SortLineWords(const std::vector<TPDFWord>& Words, TPDFTextLine& L) {
    std::stable_sort(L.Words.begin(), L.Words.end(),
                     [&](size_t A, size_t B) { return Words[A].U0 < Words[B].U0; });
}

// The words (all of one turn) made into lines, top to bottom.
std::vector<TPDFTextLine> BuildLines(const std::vector<TPDFWord>& Words,
                                     std::vector<size_t> Index) {
    std::stable_sort(Index.begin(), Index.end(), [&](size_t A, size_t B) {
        if (Words[A].Base != Words[B].Base) return Words[A].Base < Words[B].Base;
        return Words[A].U0 < Words[B].U0;
    });
    double MaxEm = 0;
    for (size_t I : Index) MaxEm = std::max(MaxEm, Words[I].Em);
    std::vector<TPDFTextLine> Lines;
    for (size_t I : Index) {
        const TPDFWord& W = Words[I];
        TPDFTextLine* Best = nullptr;
        double BestGap = 0;
        for (size_t J = Lines.size(); J-- > 0 && Lines.size() - J <= cMaxLineCandidates;) {
            TPDFTextLine& L = Lines[J];
            if (W.Base - L.Base > 2 * MaxEm) break;
            const double Em = std::max(L.Em, W.Em);
            if (std::fabs(W.Base - L.Base) > cSameLine * Em) continue;
            const double Gap = std::max(W.U0 - L.U1, L.U0 - W.U1);
            if (Gap > cColumnGap * Em) continue;
            // A word lying over the line's last one is another layer of text drawn in the
            // same place (a translation in optional content, a caption over a picture's
            // text): it makes a line of its own.
            const TPDFWord& Last = Words[L.Words.back()];
            const double Over = std::min(W.U1, Last.U1) - std::max(W.U0, Last.U0);
            if (Over > cLayerOverlap * std::min(W.U1 - W.U0, Last.U1 - Last.U0)) continue;
            if (!Best || Gap < BestGap) {
                Best = &L;
                BestGap = Gap;
            }
        }
        if (!Best) {
            Lines.emplace_back();
            Best = &Lines.back();
        }
        AddWordToLine(W, I, *Best);
    }
    for (TPDFTextLine& L : Lines) SortLineWords(Words, L);
    std::stable_sort(Lines.begin(), Lines.end(), [](const TPDFTextLine& A, const TPDFTextLine& B) {
        if (A.Base != B.Base) return A.Base < B.Base;
        return A.U0 < B.U0;
    });
    return Lines;
}

std::vector<TBlock> BuildBlocks(const std::vector<TPDFWord>& Words,
                                const std::vector<TPDFTextLine>& Lines) {
    std::vector<TBlock> Blocks;
    double MaxEm = 0;
    for (const TPDFTextLine& L : Lines) MaxEm = std::max(MaxEm, L.Em);
    // Blocks whose last line is near enough above to be continued; lines come top to bottom,
    // so a block left behind stays behind.
    std::vector<size_t> Open;
    for (size_t I = 0; I < Lines.size(); ++I) {
        const TPDFTextLine& L = Lines[I];
        std::erase_if(Open, [&](size_t B) {
            return L.Base - Lines[Blocks[B].Lines.back()].Base > cBlockLeading * MaxEm;
        });
        TBlock* Best = nullptr;
        double BestDistance = 0;
        for (size_t Candidate : Open) {
            TBlock& B = Blocks[Candidate];
            const TPDFTextLine& P = Lines[B.Lines.back()];
            const double Em = std::max(P.Em, L.Em);
            const double Distance = L.Base - P.Base;
            if (Distance < cSameLine * Em || Distance > cBlockLeading * Em) continue;
            if (std::max(P.Em, L.Em) > cSizeRatio * std::min(P.Em, L.Em)) continue;
            if (std::min(P.U1, L.U1) <= std::max(P.U0, L.U0)) continue;
            if (L.U0 < B.U0 - cEdgeSlack * Em || L.U1 > B.U1 + cEdgeSlack * Em) continue;
            if (!Best || Distance < BestDistance) {
                Best = &B;
                BestDistance = Distance;
            }
        }
        if (!Best) {
            if (Open.size() >= cMaxLineCandidates) Open.erase(Open.begin());
            Open.push_back(Blocks.size());
            Blocks.emplace_back();
            Best = &Blocks.back();
            Best->U0 = L.U0;
            Best->U1 = L.U1;
            Best->Top = L.Top;
            Best->Bottom = L.Bottom;
            Best->Em = L.Em;
        }
        Best->Lines.push_back(I);
        for (size_t W : L.Words) Best->Text += Words[W].Text.size();
        Best->U0 = std::min(Best->U0, L.U0);
        Best->U1 = std::max(Best->U1, L.U1);
        Best->Top = std::min(Best->Top, L.Top);
        Best->Bottom = std::max(Best->Bottom, L.Bottom);
        Best->Em = std::max(Best->Em, L.Em);
    }
    return Blocks;
}

bool OverlapAcross(const TBlock& A, const TBlock& B) {
    return std::min(A.U1, B.U1) > std::max(A.U0, B.U0);
}

// Blocks in reading order: A goes before B when they share width and A starts higher, or when
// A lies on the side lines begin on (the left, the right on a right-to-left page) of B and no
// block between them (below one, above the other) spans both.
std::vector<size_t> OrderBlocks(const std::vector<TBlock>& Blocks, std::vector<size_t> Set,
                                bool RightToLeft) {
    const auto TopLeft = [&](size_t A, size_t B) {
        if (Blocks[A].Top != Blocks[B].Top) return Blocks[A].Top < Blocks[B].Top;
        return RightToLeft ? Blocks[A].U1 > Blocks[B].U1 : Blocks[A].U0 < Blocks[B].U0;
    };
    std::stable_sort(Set.begin(), Set.end(), TopLeft);
    const size_t N = Set.size();
    if (N < 2 || N > cMaxOrderedBlocks) return Set;
    std::vector<char> Before(N * N, 0);
    std::vector<int> Pending(N, 0);
    for (size_t I = 0; I < N; ++I) {
        const TBlock& A = Blocks[Set[I]];
        for (size_t J = 0; J < N; ++J) {
            if (I == J) continue;
            const TBlock& B = Blocks[Set[J]];
            bool First = false;
            if (OverlapAcross(A, B)) {
                First = A.Top < B.Top || (A.Top == B.Top && I < J);
            } else if (RightToLeft ? B.U1 <= A.U0 : A.U1 <= B.U0) {
                First = true;
                for (size_t K = 0; K < N && First; ++K) {
                    if (K == I || K == J) continue;
                    const TBlock& C = Blocks[Set[K]];
                    if (!OverlapAcross(C, A) || !OverlapAcross(C, B)) continue;
                    const double Slack = 0.5 * C.Em;
                    const bool Between = (C.Top >= A.Bottom - Slack && C.Bottom <= B.Top + Slack) ||
                                         (C.Top >= B.Bottom - Slack && C.Bottom <= A.Top + Slack);
                    if (Between) First = false;
                }
            }
            if (First) {
                Before[I * N + J] = 1;
                ++Pending[J];
            }
        }
    }
    std::vector<size_t> Order;
    std::vector<char> Done(N, 0);
    for (size_t Step = 0; Step < N; ++Step) {
        // The first block, top to bottom, that nothing left waits for; when the rules go in a
        // circle (blocks that overlap each other), the first one left.
        size_t Pick = N;
        for (size_t I = 0; I < N && Pick == N; ++I)
            if (!Done[I] && Pending[I] == 0) Pick = I;
        for (size_t I = 0; I < N && Pick == N; ++I)
            if (!Done[I]) Pick = I;
        Done[Pick] = 1;
        Order.push_back(Set[Pick]);
        for (size_t J = 0; J < N; ++J)
            if (Before[Pick * N + J]) --Pending[J];
    }
    return Order;
}

// The blocks of a band at the top (FromTop) or bottom of the page set off from the rest.
std::vector<size_t> EdgeBand(const std::vector<TBlock>& Blocks, bool FromTop) {
    if (Blocks.size() < 2) return {};
    std::vector<size_t> Sorted(Blocks.size());
    std::iota(Sorted.begin(), Sorted.end(), 0);
    std::stable_sort(Sorted.begin(), Sorted.end(), [&](size_t A, size_t B) {
        return FromTop ? Blocks[A].Top < Blocks[B].Top : Blocks[A].Bottom > Blocks[B].Bottom;
    });
    std::vector<size_t> Band{Sorted[0]};
    double Near = FromTop ? Blocks[Sorted[0]].Top : Blocks[Sorted[0]].Bottom;
    double Far = FromTop ? Blocks[Sorted[0]].Bottom : Blocks[Sorted[0]].Top;
    double Em = Blocks[Sorted[0]].Em;
    for (size_t K = 1; K < Sorted.size(); ++K) {
        const TBlock& B = Blocks[Sorted[K]];
        const double Gap = FromTop ? B.Top - Far : Far - B.Bottom;
        if (Gap >= cBandGap * std::max(Em, B.Em)) {
            if (std::fabs(Far - Near) > cBandHeight * Em) return {};
            size_t Total = 0, InBand = 0;
            for (const TBlock& Each : Blocks) Total += Each.Text;
            for (size_t Each : Band) InBand += Blocks[Each].Text;
            if (static_cast<double>(InBand) > cBandShare * static_cast<double>(Total)) return {};
            return Band;
        }
        Band.push_back(Sorted[K]);
        Far = FromTop ? std::max(Far, B.Bottom) : std::min(Far, B.Top);
        Em = std::max(Em, B.Em);
        if (std::fabs(Far - Near) > cBandHeight * Em) return {};
    }
    return {};
}

// The lines of words all of one turn, ordered by geometry, appended to Out.
void GeometricOrder(const std::vector<TPDFWord>& Words, const std::vector<size_t>& Index,
                    bool RightToLeft, std::vector<TPDFTextLine>& Out) {
    std::vector<TPDFTextLine> Lines = BuildLines(Words, Index);
    const std::vector<TBlock> Blocks = BuildBlocks(Words, Lines);
    std::vector<size_t> Header = EdgeBand(Blocks, true);
    std::vector<size_t> Footer = EdgeBand(Blocks, false);
    std::vector<char> Role(Blocks.size(), 0);
    for (size_t B : Header) Role[B] = 1;
    for (size_t B : Footer)
        if (!Role[B]) Role[B] = 2;
    std::vector<size_t> Parts[3];
    for (size_t B = 0; B < Blocks.size(); ++B) Parts[static_cast<size_t>(Role[B])].push_back(B);
    for (int Part : {1, 0, 2}) {
        for (size_t B : OrderBlocks(Blocks, Parts[Part], RightToLeft)) {
            bool First = true;
            for (size_t L : Blocks[B].Lines) {
                Out.push_back(std::move(Lines[L]));
                Out.back().StartsBlock = First;
                First = false;
            }
        }
    }
}

// Groups of word indices by turn, the turn with the most text first.
std::vector<std::vector<size_t>> ByTurn(const std::vector<TPDFWord>& Words,
                                        const std::vector<size_t>& Index) {
    std::vector<std::vector<size_t>> Groups(4);
    size_t Weight[4] = {0, 0, 0, 0};
    for (size_t I : Index) {
        const auto T = static_cast<size_t>(Words[I].Turn & 3);
        Groups[T].push_back(I);
        Weight[T] += Words[I].Text.size();
    }
    std::vector<size_t> Turns{0, 1, 2, 3};
    std::stable_sort(Turns.begin(), Turns.end(),
                     [&](size_t A, size_t B) { return Weight[A] > Weight[B]; });
    std::vector<std::vector<size_t>> Out;
    for (size_t T : Turns)
        if (!Groups[T].empty()) Out.push_back(std::move(Groups[T]));
    return Out;
}

void GeometricPage(const std::vector<TPDFWord>& Words, const std::vector<size_t>& Index,
                   bool RightToLeft, std::vector<TPDFTextLine>& Out) {
    for (const std::vector<size_t>& Group : ByTurn(Words, Index))
        GeometricOrder(Words, Group, RightToLeft, Out);
}

// Whether most of the page's letters are of right-to-left scripts: its lines begin on the
// right, and so do its rows of blocks.
bool RightToLeftPage(const std::vector<TPDFWord>& Words) {
    if (std::none_of(Words.begin(), Words.end(),
                     [](const TPDFWord& W) { return HasRightToLeft(W.Text); }))
        return false;
    size_t Left = 0, Right = 0;
    for (const TPDFWord& W : Words) CountStrong(W.Text, Left, Right);
    return Right > Left;
}

// Lines in the author's order: each marked-content sequence's words made into lines, and
// pieces of one line (a link inside a sentence is marked content of its own) joined again;
// on a right-to-left page the next piece of a line lies left of the one before.
void StructuredPage(const std::vector<TPDFWord>& Words, const std::vector<size_t>& Tagged,
                    const std::map<int, size_t>& Rank, bool RightToLeft,
                    std::vector<TPDFTextLine>& Out) {
    std::map<size_t, std::vector<size_t>> ByRank;
    for (size_t I : Tagged) ByRank[Rank.at(Words[I].MCID)].push_back(I);
    std::vector<TPDFTextLine> Seq;
    for (auto& [R, Group] : ByRank)
        for (const std::vector<size_t>& Part : ByTurn(Words, Group))
            for (TPDFTextLine& L : BuildLines(Words, Part)) Seq.push_back(std::move(L));
    for (TPDFTextLine& L : Seq) {
        if (!Out.empty()) {
            TPDFTextLine& P = Out.back();
            const double Em = std::max(P.Em, L.Em);
            const bool Rightwards = L.U0 >= P.U1 - cSpaceGap * Em && L.U0 - P.U1 <= cColumnGap * Em;
            const bool Leftwards =
                RightToLeft && L.U1 <= P.U0 + cSpaceGap * Em && P.U0 - L.U1 <= cColumnGap * Em;
            const bool SameLine = P.Turn == L.Turn &&
                                  std::fabs(P.Base - L.Base) <= cSameLine * Em &&
                                  (Rightwards || Leftwards);
            if (SameLine) {
                for (size_t W : L.Words) AddWordToLine(Words[W], W, P);
                // The line's words stay left to right, as the page shows them.
                if (!Rightwards) SortLineWords(Words, P);
                continue;
            }
            // A line that does not follow the previous one down the same column starts a
            // block of its own.
            const bool Follows = P.Turn == L.Turn && L.Base - P.Base >= cSameLine * Em &&
                                 L.Base - P.Base <= cBlockLeading * Em &&
                                 std::min(P.U1, L.U1) > std::max(P.U0, L.U0);
            L.StartsBlock = !Follows;
        } else {
            L.StartsBlock = true;
        }
        Out.push_back(std::move(L));
    }
}

} // namespace

std::vector<TPDFTextLine> ReadingOrderLines(const std::vector<TPDFWord>& Words,
                                            const std::vector<int>& StructureOrder) {
    std::vector<TPDFTextLine> Out;
    std::vector<size_t> All(Words.size());
    std::iota(All.begin(), All.end(), 0);
    std::map<int, size_t> Rank;
    for (size_t I = 0; I < StructureOrder.size(); ++I) Rank.emplace(StructureOrder[I], I);
    std::vector<size_t> Tagged, Untagged;
    size_t TaggedText = 0, AllText = 0;
    for (size_t I : All) {
        AllText += Words[I].Text.size();
        if (Words[I].MCID >= 0 && Rank.contains(Words[I].MCID)) {
            Tagged.push_back(I);
            TaggedText += Words[I].Text.size();
        } else {
            Untagged.push_back(I);
        }
    }
    const bool RightToLeft = RightToLeftPage(Words);
    // The structure tree is followed where it covers most of the page's text; a page whose
    // tags reach only a few words (a tagged logo, a form field) is read by its geometry.
    if (Tagged.empty() || TaggedText * 2 < AllText) {
        GeometricPage(Words, All, RightToLeft, Out);
        return Out;
    }
    // What the tree leaves out (running heads and page numbers marked as artifacts, text
    // nobody tagged) goes by geometry: before the tagged text when it lies above all of it,
    // after it otherwise.
    double TaggedTop = 0;
    bool Any = false;
    for (size_t I : Tagged)
        if (Words[I].Turn == Words[Tagged[0]].Turn) {
            TaggedTop = Any ? std::min(TaggedTop, Words[I].Top) : Words[I].Top;
            Any = true;
        }
    std::vector<TPDFTextLine> Rest;
    GeometricPage(Words, Untagged, RightToLeft, Rest);
    std::vector<TPDFTextLine> After;
    bool Leading = true;
    for (TPDFTextLine& L : Rest) {
        Leading = Leading && L.Turn == Words[Tagged[0]].Turn && L.Bottom <= TaggedTop;
        (Leading ? Out : After).push_back(std::move(L));
    }
    StructuredPage(Words, Tagged, Rank, RightToLeft, Out);
    if (!After.empty()) After.front().StartsBlock = true;
    for (TPDFTextLine& L : After) Out.push_back(std::move(L));
    return Out;
}

std::u16string LineText(const std::vector<TPDFWord>& Words, const TPDFTextLine& Line) {
    std::u16string Text;
    const TPDFWord* Prev = nullptr;
    for (size_t I : Line.Words) {
        const TPDFWord& W = Words[I];
        // Pieces of one word meet or overlap a little; words lying over each other are
        // kept apart too.
        const double Em = Prev ? std::max(W.Em, Prev->Em) : 0;
        if (Prev && (W.U0 - Prev->U1 > cSpaceGap * Em || W.U0 - Prev->U1 < -cLayerOverlap * Em))
            Text.push_back(u' ');
        Text += W.Text;
        if (!Prev || W.U1 > Prev->U1) Prev = &W;
    }
    return Text;
}

std::u16string ReadingOrderText(const std::vector<TPDFWord>& Words,
                                const std::vector<int>& StructureOrder) {
    std::u16string Text;
    bool First = true;
    for (const TPDFTextLine& L : ReadingOrderLines(Words, StructureOrder)) {
        if (L.StartsBlock && !First) Text += u"\r\n";
        First = false;
        Text += ReorderLine(LineText(Words, L));
        Text += u"\r\n";
    }
    return Text;
}

} // namespace Orvane
