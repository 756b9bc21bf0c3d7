// The settings of page-text extraction that callers hand through the facade to the page
// reader.
#pragma once

#include <string>

namespace Orvane {

// The order a page's text is written in: as the content stream draws it, as a person reads
// the page (columns, bands, headers and footers placed by their geometry, or the author's
// order where the page is tagged), or laid out on a character grid as the page shows it.
enum TBVDTextMode : int { tmContent = 0, tmReading = 1, tmLayout = 2 };

// Extraction options (beside 0, plain text, and 2, records) that give the page's word boxes,
// in the order of the text mode, as tab-separated lines or as JSON Lines.
inline constexpr int cWordBoxesTSV = 9;
inline constexpr int cWordBoxesJSON = 10;

// Text-extraction settings handed through to the page-level reader. WordGap and the other
// settings but ReadForms and Mode belong to laid-out outputs this engine does not make:
// nothing reads them. WordGap in particular is not the word break of plain text or records;
// the extractor decides that on its own.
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
    TBVDTextMode TextMode = tmContent;
    // Text recognition of scanned pages: 0 never, 1 pages without text that are mostly
    // images, 2 every page with images. Off by default: the facade reads text layers only.
    int OCR = 0;
    // Tesseract's language models, "eng+deu"; empty lets the recogniser choose.
    std::string OCRLanguages;
};

} // namespace Orvane
