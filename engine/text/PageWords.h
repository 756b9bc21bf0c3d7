// The glyphs a page places, as the content-stream interpreter draws them, and the word boxes
// made of them. Reading order and the laid-out outputs are built from these words; so are
// the word coordinates written for callers who want the geometry itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane {

// One glyph as drawn: where its origin lies on the page (default user space), where its
// advance ends, the direction of its baseline (a unit vector), its size on the page and the
// marked-content identifier in force (-1 outside marked content with one).
struct TPDFPlacedGlyph {
    double X = 0, Y = 0;
    double EX = 0, EY = 0;
    double Ux = 1, Uy = 0;
    double Em = 0;
    int MCID = -1;
    uint32_t TextStart = 0;
    uint32_t TextLength = 0;
};

// Collects the glyphs of one page in drawing order. The interpreter calls Add for every glyph
// it writes and tells it where marked content begins and ends.
class TPDFPageGlyphs {
public:
    void Add(double X, double Y, double EX, double EY, double Ux, double Uy, double Em,
             std::u16string_view Text);
    // BDC/BMC with the marked-content identifier of its properties, -1 when it has none.
    void BeginMarkedContent(int MCID);
    void EndMarkedContent();

    const std::vector<TPDFPlacedGlyph>& Glyphs() const { return FGlyphs; }
    std::u16string_view TextOf(const TPDFPlacedGlyph& G) const {
        return std::u16string_view(FText).substr(G.TextStart, G.TextLength);
    }
    // More glyphs were drawn than a page is allowed to keep: the collection is incomplete.
    bool Overflow() const { return FOverflow; }

private:
    std::vector<TPDFPlacedGlyph> FGlyphs;
    std::u16string FText;
    std::vector<int> FMarked;
    int FMCID = -1;
    bool FOverflow = false;
};

// A word: glyphs drawn one after another on one baseline without a gap. Its geometry is kept
// twice: in the page's own space, and in the upright frame of its baseline, where U runs
// along the baseline and V down the page as a reader sees it turned upright.
struct TPDFWord {
    std::u16string Text;
    // Quarter turns of the baseline from the page's x axis: 0 across, 1 upwards, 2 upside
    // down, 3 downwards.
    int Turn = 0;
    double U0 = 0, U1 = 0;
    double Top = 0, Bottom = 0, Base = 0;
    double Em = 0;
    // The box on the page, default user space (y up): set by WordBoxesText, which alone
    // needs it.
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    int MCID = -1;
    // Index of its first glyph in drawing order.
    size_t First = 0;
};

// The words of the glyphs, in drawing order. A space glyph ends a word and is dropped.
std::vector<TPDFWord> BuildPageWords(const TPDFPageGlyphs& Glyphs);

// Word boxes as text, one line per word in the order of Sequence: the page number, the box
// (x0, y0, x1, y1 from the page's top left corner Left, Top, y growing downwards), the font
// size and the text. TSV (tab-separated, tabs and line breaks in the text as spaces) or JSON
// Lines ({"page", "x0", "y0", "x1", "y1", "size", "text"}). CR LF line ends.
std::u16string WordBoxesText(const std::vector<TPDFWord>& Words,
                             const std::vector<size_t>& Sequence, int Page, double Left, double Top,
                             bool Json);

// The frame of a quarter turn: a page point's position along the baseline and down the page.
void UprightPoint(int Turn, double X, double Y, double& U, double& V);

} // namespace Orvane
