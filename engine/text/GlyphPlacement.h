// Glyph placement: from where glyphs land on the page, what goes between them in the text
// (nothing, a space, a line break or a paragraph break), and whether a run is drawn a second
// time over itself (fake bold, shadows) and so is written once.
//
// The placement knows page coordinates only: the interpreter places every glyph (text and
// current transformation matrices, widths, spacing) and hands over where a glyph begins,
// where it ends, the direction of its baseline and the size of its em on the page.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

namespace Orvane {

// Where spaces and line breaks go, in ems of the text on either side of a gap. A gap along
// the baseline wider than cWordGap is a word break (narrower ones are kerning and letter
// fitting); a baseline that moves across by more than cLineShift is a new line (less is a
// superscript, a subscript or a logo's lowered letter); a jump back by more than cBackJump
// starts a new line too (another column, a table cell, text placed out of reading order), a
// smaller one is an overlap that joins the text on either side (the E of a TeX logo). Tuned
// on real documents: 0.1 to 0.2 for the word gap and 0.2 to 0.3 for the jump back are
// within half a point of each other; 1.0 for the jump back glued table cells together.
inline constexpr double cWordGap = 0.15;
inline constexpr double cLineShift = 0.5;
inline constexpr double cBackJump = 0.2;
// A new line whose baseline moved across by this many ems or more starts a paragraph: one
// more line break.
inline constexpr double cParagraphGap = 1.7;
// Text drawn again over itself to look bold: the same glyphs, shifted by less than this
// part of the first glyph's width.
inline constexpr double cOverprintShift = 0.2;
// Runs of at most this many bytes are remembered for that comparison: the overprinted text
// of real documents is a glyph or a word at a time.
inline constexpr size_t cOverprintBytes = 32;

// What goes between the text written so far and the next glyph.
enum class TPDFGlyphSeparator { gsJoin, gsSpace, gsLine, gsParagraph };

class TPDFGlyphPlacement {
public:
    // The text being shown now: the direction of its baseline on the page (a unit vector)
    // and the size of its em across that baseline (0 when the matrix draws nothing one could
    // measure).
    void SetFrame(double Ux, double Uy, double Em) {
        FUx = Ux;
        FUy = Uy;
        FEm = Em;
    }
    double Em() const { return FEm; }

    // While fresh, the next glyph is joined to nothing before it (a record starts with its
    // own first glyph).
    void SetFresh(bool Value) { FFresh = Value; }

    // Where the last written glyph ended; the frame at that moment goes with it.
    void SetLast(double X, double Y) {
        FHaveLast = true;
        FLastX = X;
        FLastY = Y;
        FLastUx = FUx;
        FLastUy = FUy;
        FLastEm = FEm;
        FFresh = false;
    }

    // Whether a glyph written now is judged against one before it (not the first one, not
    // fresh); then where that one ended, its baseline's direction and its em.
    bool HasLast() const { return FHaveLast && !FFresh; }
    double LastX() const { return FLastX; }
    double LastY() const { return FLastY; }
    double LastUx() const { return FLastUx; }
    double LastUy() const { return FLastUy; }
    double LastEm() const { return FLastEm; }

    // What goes between the last written glyph and one whose origin is (X, Y) in the current
    // frame. ByTextMatrix: the text was last placed by a text matrix (Tm), which counts a
    // paragraph gap both ways; a line move (Td, T*) counts it only upwards (a new column or
    // block).
    TPDFGlyphSeparator Separator(double X, double Y, bool ByTextMatrix) const {
        if (!FHaveLast || FFresh) return TPDFGlyphSeparator::gsJoin;
        const double Em = FLastEm;
        if (!(Em > 0)) return TPDFGlyphSeparator::gsJoin;
        const double DX = X - FLastX, DY = Y - FLastY;
        const double Along = DX * FLastUx + DY * FLastUy;
        const double Across = FLastUx * DY - FLastUy * DX;
        const bool SameDirection = FUx * FLastUx + FUy * FLastUy > 0.95;
        if (std::fabs(Across) > cLineShift * std::max(Em, FEm) || !SameDirection ||
            Along < -cBackJump * Em) {
            const double Gap = cParagraphGap * std::max(Em, FEm);
            return (ByTextMatrix ? std::fabs(Across) >= Gap : Across >= Gap)
                       ? TPDFGlyphSeparator::gsParagraph
                       : TPDFGlyphSeparator::gsLine;
        }
        return Along > cWordGap * Em ? TPDFGlyphSeparator::gsSpace : TPDFGlyphSeparator::gsJoin;
    }

    // Writes the separator before a glyph at (X, Y) into Out. Breaks false (the records):
    // line breaks become a space. SpaceAhead (the glyph shows a space itself): no space is
    // added. No space follows a space, nothing follows a line break.
    void Separate(double X, double Y, bool Breaks, bool SpaceAhead, bool ByTextMatrix,
                  std::u16string& Out) const {
        if (!FHaveLast || FFresh) return;
        if (Breaks && EndsWithLineBreak(Out)) return;
        const TPDFGlyphSeparator Sep = Separator(X, Y, ByTextMatrix);
        if (Sep == TPDFGlyphSeparator::gsJoin) return;
        if (Sep == TPDFGlyphSeparator::gsSpace) {
            if (!SpaceAhead && !Out.empty() && Out.back() != u' ') Out.push_back(u' ');
            return;
        }
        if (!Breaks) {
            if (!SpaceAhead && (Out.empty() || Out.back() != u' ')) Out.push_back(u' ');
            return;
        }
        AppendLineBreak(Out);
        if (Sep == TPDFGlyphSeparator::gsParagraph) AppendLineBreak(Out);
    }

    // Whether a run of Bytes in Font starting at (X, Y) repeats one of the last few runs
    // drawn at nearly the same place; FirstWidth is its first glyph's width on the page.
    bool IsOverprint(const void* Font, std::string_view Bytes, double X, double Y,
                     double FirstWidth) const {
        if (!FHaveLast || Bytes.size() > cOverprintBytes || !(FirstWidth > 0)) return false;
        // Only a run that starts before the previous glyph ended can lie over it.
        if ((X - FLastX) * FLastUx + (Y - FLastY) * FLastUy >= 0) return false;
        return MatchesMark(Font, Bytes, X, Y, FirstWidth);
    }

    // Remembers a run for IsOverprint. Bytes that lie in Stable (the content, which outlives
    // the marks) are kept as a view; others are copied.
    void MarkRun(const void* Font, std::string_view Bytes, double X, double Y,
                 std::string_view Stable);

    static void AppendLineBreak(std::u16string& R) {
        R.push_back(u'\r');
        R.push_back(u'\n');
    }
    static bool EndsWithLineBreak(const std::u16string& R) {
        const size_t N = R.size();
        return N >= 2 && R[N - 2] == u'\r' && R[N - 1] == u'\n';
    }

private:
    bool MatchesMark(const void* Font, std::string_view Bytes, double X, double Y,
                     double FirstWidth) const;

    struct TRunMark {
        const void* Font = nullptr;
        double Em = 0, X = 0, Y = 0;
        // The run's bytes, in the content or in Bytes.
        std::string_view Text;
        std::array<char, cOverprintBytes> Bytes{};
    };

    // The current frame.
    double FUx = 1, FUy = 0, FEm = 0;
    // Where the last written glyph ended, the direction of its baseline and its em.
    bool FHaveLast = false;
    bool FFresh = false;
    double FLastX = 0, FLastY = 0, FLastUx = 1, FLastUy = 0, FLastEm = 0;

    std::array<TRunMark, 8> FMarks{};
    size_t FMarkCount = 0, FMarkNext = 0;
};

} // namespace Orvane
