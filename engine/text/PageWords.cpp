#include "text/PageWords.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "syntax/Limits.h"
#include "text/Bidi.h"

namespace Orvane {

namespace {

// Glyphs closer than this part of an em belong to one word: the gap the interpreter takes
// for a space in content order, so both outputs split words alike.
constexpr double cWordGap = 0.15;
// A glyph whose baseline lies further than this from the word's is on another line (a
// superscript starts a word of its own).
constexpr double cBaselineShift = 0.3;
// A glyph may start this far before the previous one and still join it: accents drawn back
// over their letter, and tight kerning.
constexpr double cBackJump = 0.1;
// A glyph drawn at most this many ems left of the letter before it on its baseline continues
// a line drawn leftwards (a word gap, a number drawn left to right).
constexpr double cLeftwardStep = 1.0;
// The box of a word around its baseline, in ems: most of a font's letters stand within it.
constexpr double cAscent = 0.8;
constexpr double cDescent = 0.2;

int QuarterTurns(double Ux, double Uy) {
    const double Angle = std::atan2(Uy, Ux);
    const long Q = std::lround(Angle / (std::numbers::pi / 2));
    return static_cast<int>(((Q % 4) + 4) % 4);
}

bool IsSpace(std::u16string_view Text) {
    for (char16_t C : Text)
        if (C != u' ' && C != 0xA0 && C != 0) return false;
    return true;
}

// The page point of a position in a quarter turn's frame (UprightPoint reversed).
void PagePointOf(int Turn, double U, double V, double& X, double& Y) {
    switch (Turn) {
    case 1:
        X = V;
        Y = U;
        break;
    case 2:
        X = -U;
        Y = V;
        break;
    case 3:
        X = -V;
        Y = -U;
        break;
    default:
        X = U;
        Y = -V;
        break;
    }
}

void SetPageBox(TPDFWord& W) {
    double X[4], Y[4];
    PagePointOf(W.Turn, W.U0, W.Top, X[0], Y[0]);
    PagePointOf(W.Turn, W.U1, W.Top, X[1], Y[1]);
    PagePointOf(W.Turn, W.U0, W.Bottom, X[2], Y[2]);
    PagePointOf(W.Turn, W.U1, W.Bottom, X[3], Y[3]);
    W.X0 = *std::min_element(X, X + 4);
    W.X1 = *std::max_element(X, X + 4);
    W.Y0 = *std::min_element(Y, Y + 4);
    W.Y1 = *std::max_element(Y, Y + 4);
}

} // namespace

void UprightPoint(int Turn, double X, double Y, double& U, double& V) {
    switch (Turn) {
    case 1:
        U = Y;
        V = X;
        break;
    case 2:
        U = -X;
        V = Y;
        break;
    case 3:
        U = -Y;
        V = -X;
        break;
    default:
        U = X;
        V = -Y;
        break;
    }
}

void TPDFPageGlyphs::Add(double X, double Y, double EX, double EY, double Ux, double Uy, double Em,
                         std::u16string_view Text) {
    if (FGlyphs.size() >= cMaxPageGlyphs) {
        FOverflow = true;
        return;
    }
    if (!(Em > 0) || !std::isfinite(Em) || !std::isfinite(X) || !std::isfinite(Y) ||
        !std::isfinite(EX) || !std::isfinite(EY) || Text.size() > 0xFFFF)
        return;
    TPDFPlacedGlyph G;
    G.X = X;
    G.Y = Y;
    G.EX = EX;
    G.EY = EY;
    G.Ux = Ux;
    G.Uy = Uy;
    G.Em = Em;
    G.MCID = FMCID;
    G.TextStart = static_cast<uint32_t>(FText.size());
    G.TextLength = static_cast<uint32_t>(Text.size());
    FText += Text;
    FGlyphs.push_back(G);
}

void TPDFPageGlyphs::BeginMarkedContent(int MCID) {
    // Marked content nested without end is a hostile page; its glyphs keep the last id.
    if (FMarked.size() >= 4096) return;
    FMarked.push_back(MCID);
    if (MCID >= 0) FMCID = MCID;
}

void TPDFPageGlyphs::EndMarkedContent() {
    if (FMarked.empty()) return;
    FMarked.pop_back();
    // The innermost identifier still open holds again.
    FMCID = -1;
    for (auto It = FMarked.rbegin(); It != FMarked.rend(); ++It)
        if (*It >= 0) {
            FMCID = *It;
            break;
        }
}

std::vector<TPDFWord> BuildPageWords(const TPDFPageGlyphs& Glyphs) {
    std::vector<TPDFWord> Words;
    // About one word in six glyphs, spaces included, in typeset text.
    Words.reserve(Glyphs.Glyphs().size() / 6 + 16);
    bool Open = false;
    double LastStart = 0, LastEnd = 0, LastBase = 0;
    const auto Close = [&] { Open = false; };
    const std::vector<TPDFPlacedGlyph>& All = Glyphs.Glyphs();
    // The turn of the last direction seen: runs of glyphs share their direction.
    double TurnUx = 1, TurnUy = 0;
    int LastTurn = 0;
    // The last glyph that is no mark, for the points drawn after it: the word it went into,
    // where its text begins there and ends, where its points' text ends; where it lies along
    // its baseline; whether it is a right-to-left letter and whether it was drawn left of the
    // letter before it.
    size_t BaseWord = 0, BaseAt = 0, BaseStop = 0, MarksStop = 0;
    double BaseStart = 0, BaseEnd = 0, BaseV = 0;
    int BaseTurn = 0;
    bool BaseRightToLeft = false, BaseLeftward = false;
    // Points drawn after their right-to-left letter in a line drawn leftwards, in reading
    // order, come in front of the letter in the word's text, which is kept as the page shows
    // it, left to right: turning the line round puts the letter first again. In a line drawn
    // left to right the points come as they stand.
    const auto Settle = [&](bool Leftward) {
        if (Leftward && MarksStop > BaseStop && BaseWord < Words.size()) {
            std::u16string& T = Words[BaseWord].Text;
            if (MarksStop <= T.size()) {
                const auto Base = T.begin() + static_cast<std::ptrdiff_t>(BaseAt);
                const auto Marks = T.begin() + static_cast<std::ptrdiff_t>(BaseStop);
                const auto Stop = T.begin() + static_cast<std::ptrdiff_t>(MarksStop);
                std::reverse(Marks, Stop);
                std::rotate(Base, Marks, Stop);
            }
        }
        MarksStop = BaseStop;
    };
    for (size_t I = 0; I < All.size(); ++I) {
        const TPDFPlacedGlyph& G = All[I];
        const std::u16string_view Text = Glyphs.TextOf(G);
        if (IsSpace(Text)) {
            Close();
            continue;
        }
        if (G.Ux != TurnUx || G.Uy != TurnUy) {
            TurnUx = G.Ux;
            TurnUy = G.Uy;
            LastTurn = QuarterTurns(G.Ux, G.Uy);
        }
        const int Turn = LastTurn;
        double U, V, UE, VE;
        UprightPoint(Turn, G.X, G.Y, U, V);
        UprightPoint(Turn, G.EX, G.EY, UE, VE);
        const double Start = std::min(U, UE), End = std::max(U, UE);
        if (Open) {
            TPDFWord& W = Words.back();
            const double Em = std::max(W.Em, G.Em);
            const bool Joins = W.Turn == Turn && W.MCID == G.MCID &&
                               std::fabs(V - LastBase) <= cBaselineShift * Em &&
                               Start - LastEnd <= cWordGap * Em &&
                               Start >= LastStart - cBackJump * Em;
            if (!Joins) Close();
        }
        if (!Open) {
            TPDFWord W;
            W.Turn = Turn;
            W.U0 = Start;
            W.U1 = End;
            W.Base = V;
            W.Em = G.Em;
            W.MCID = G.MCID;
            W.First = I;
            Words.push_back(std::move(W));
            Open = true;
        }
        TPDFWord& W = Words.back();
        // A point or vowel sign drawn over the right-to-left letter before it, in its word.
        const bool Mark = BaseRightToLeft && BaseWord == Words.size() - 1 &&
                          MarksStop == W.Text.size() && Start < BaseEnd && Text[0] >= 0x0300 &&
                          IsMarkText(Text) &&
                          std::none_of(Text.begin(), Text.end(),
                                       [](char16_t C) { return C >= 0xD800 && C < 0xE000; });
        if (Mark) {
            W.Text += Text;
            MarksStop = W.Text.size();
        } else {
            // Drawn just left of the letter before, on its baseline: the line goes leftwards.
            const double Em = std::max(W.Em, G.Em);
            const bool Leftward = Turn == BaseTurn && std::fabs(V - BaseV) <= cBaselineShift * Em &&
                                  End <= BaseStart + cBackJump * Em &&
                                  BaseStart - End <= cLeftwardStep * Em;
            Settle(Leftward || BaseLeftward);
            BaseWord = Words.size() - 1;
            BaseAt = W.Text.size();
            W.Text += Text;
            BaseStop = MarksStop = W.Text.size();
            BaseStart = Start;
            BaseEnd = End;
            BaseV = V;
            BaseTurn = Turn;
            BaseRightToLeft = HasRightToLeft(Text);
            BaseLeftward = Leftward;
        }
        W.U0 = std::min(W.U0, Start);
        W.U1 = std::max(W.U1, End);
        W.Em = std::max(W.Em, G.Em);
        W.Top = W.Base - cAscent * W.Em;
        W.Bottom = W.Base + cDescent * W.Em;
        LastStart = Start;
        LastEnd = End;
        LastBase = V;
    }
    Settle(BaseLeftward);
    Close();
    return Words;
}

} // namespace Orvane

namespace Orvane {

namespace {

// At most two decimals, no trailing zeros, "." as the point.
void AppendNumber(std::u16string& Out, double V) {
    if (!std::isfinite(V)) V = 0;
    V = std::round(V * 100) / 100;
    if (V == 0) V = 0; // no "-0"
    char Buffer[64];
    auto R = std::to_chars(Buffer, Buffer + sizeof Buffer, V, std::chars_format::fixed, 2);
    std::string_view S(Buffer, static_cast<size_t>(R.ptr - Buffer));
    while (S.ends_with('0')) S.remove_suffix(1);
    if (S.ends_with('.')) S.remove_suffix(1);
    for (char C : S) Out.push_back(static_cast<char16_t>(C));
}

void AppendJsonText(std::u16string& Out, std::u16string_view Text) {
    Out.push_back(u'"');
    for (char16_t C : Text) {
        if (C == u'"' || C == u'\\') {
            Out.push_back(u'\\');
            Out.push_back(C);
        } else if (C < 0x20) {
            static constexpr char cHex[] = "0123456789abcdef";
            Out += u"\\u00";
            Out.push_back(static_cast<char16_t>(cHex[C >> 4]));
            Out.push_back(static_cast<char16_t>(cHex[C & 15]));
        } else {
            Out.push_back(C);
        }
    }
    Out.push_back(u'"');
}

} // namespace

std::u16string WordBoxesText(const std::vector<TPDFWord>& Words,
                             const std::vector<size_t>& Sequence, int Page, double Left, double Top,
                             bool Json) {
    std::u16string Out;
    for (size_t I : Sequence) {
        TPDFWord W = Words[I];
        SetPageBox(W);
        const double Values[] = {W.X0 - Left, Top - W.Y1, W.X1 - Left, Top - W.Y0, W.Em};
        if (Json) {
            static constexpr std::u16string_view cKeys[] = {u"x0", u"y0", u"x1", u"y1", u"size"};
            Out += u"{\"page\":";
            AppendNumber(Out, Page);
            for (size_t K = 0; K < 5; ++K) {
                Out += u",\"";
                Out += cKeys[K];
                Out += u"\":";
                AppendNumber(Out, Values[K]);
            }
            Out += u",\"text\":";
            AppendJsonText(Out, W.Text);
            Out += u"}\r\n";
        } else {
            AppendNumber(Out, Page);
            for (double V : Values) {
                Out.push_back(u'\t');
                AppendNumber(Out, V);
            }
            Out.push_back(u'\t');
            for (char16_t C : W.Text)
                Out.push_back(C == u'\t' || C == u'\r' || C == u'\n' ? u' ' : C);
            Out += u"\r\n";
        }
    }
    return Out;
}

} // namespace Orvane
