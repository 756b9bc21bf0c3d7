// A scanned page as one grayscale picture: every image the page draws (XObjects, inline
// images, images inside forms) placed where the page shows it (image matrix, CTM, /Rotate,
// crop box), at the resolution of the page's largest image. Strips and tiles of one scan
// come together as the page shows them. No vector graphics or text is drawn: a scan has none
// that matter, and a page that has text is read from its text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Orvane {

class TVedadIVIDocument;
class TPDFIndRef;

// Affine map a b c d e f: (x, y) -> (a x + c y + e, b x + d y + f).
using TPDFAffine = std::array<double, 6>;

struct TPDFPageCanvas {
    int32_t Width = 0;
    int32_t Height = 0;
    // Rows top to bottom, 0 black to 255 white.
    std::vector<uint8_t> Pixels;
    // Pixels per inch of the page as shown.
    double Resolution = 0;
    // Page space (default user space) to canvas pixels, and back.
    TPDFAffine ToCanvas{1, 0, 0, 1, 0, 0};
    TPDFAffine ToPage{1, 0, 0, 1, 0, 0};
    // The page's box (crop box, else media box) in page space: x0, y0, x1, y1, x0 < x1 and
    // y0 < y1.
    std::array<double, 4> Box{};
    // Share of the page the images cover, 0 to 1.
    double Coverage = 0;
    // Images drawn, and the reasons of those that could not be decoded.
    int Images = 0;
    std::vector<std::string> Problems;
};

// Finds the images of the page, and when they cover at least MinCoverage of it (0 draws any
// page with an image), decodes and draws them. A page without images, or covered less,
// gives a canvas of size 0 with Coverage set. Raises EPDFError for a page whose content
// cannot be read at all.
TPDFPageCanvas ComposePageCanvas(TVedadIVIDocument& Doc, TPDFIndRef* PageRef, double MinCoverage);

TPDFAffine PDFAffineConcat(const TPDFAffine& L, const TPDFAffine& R);
// The inverse map; the identity for a map that has none.
TPDFAffine PDFAffineInvert(const TPDFAffine& M);

} // namespace Orvane
