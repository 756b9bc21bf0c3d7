// The settings of page-text extraction that callers hand through the facade to the page
// reader.
#pragma once

#include <string>

namespace Orvane {

// Text-extraction settings handed through to the page-level reader; the laid-out
// outputs read all but ReadForms.
struct TBVDExtractionOptions {
    double WordGap = 0.7;
    bool IgnoreFont = false;
    bool IgnoreColor = false;
    bool IgnoreBlocks = false;
    bool SortBlocks = false;
    bool HasArea = false;
    double AreaLeft = 0;
    double AreaTop = 0;
    double AreaWidth = 0;
    double AreaHeight = 0;
    bool OutputCMYK = false;
    bool IgnoreDescenders = false;
    double HorzScaleFactor = 5.0;
    double VertScaleFactor = 8.0;
    // Plain text also reads what form XObjects (Do) and the normal appearances of annotations
    // draw: placed pages, stamps, running headers drawn as forms, form field values,
    // comments. Off by default, so callers of the facade get the page content alone.
    bool ReadForms = false;
    // Text recognition of scanned pages: 0 never, 1 pages without text that are mostly
    // images, 2 every page with images. Off by default: the facade reads text layers only.
    int OCR = 0;
    // Tesseract's language models, "eng+deu"; empty lets the recogniser choose.
    std::string OCRLanguages;
};

} // namespace Orvane
