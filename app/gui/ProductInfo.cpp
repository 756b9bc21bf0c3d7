/*
 * Holds the fixed table behind the Software menu: fifteen entries in three groups of five, in menu
 * order. Each entry gives a caption, a page under the maker's site, a group number and whether the
 * entry is shown.
 */
#include "gui/ProductInfo.h"

namespace Orvane {

// The table is a function-local static constexpr, so it is built at compile time and the returned
// reference stays valid for the whole run. Listing more rows than cSoftwareEntryCount fails to
// compile, while fewer would leave zeroed rows with null captions.
const std::array<TSoftwareEntry, cSoftwareEntryCount>& SoftwareEntries() {
    // The retired image converter keeps its slot, hidden, so the other
    // entries stay where users know them.
    static constexpr std::array<TSoftwareEntry, cSoftwareEntryCount> cEntries{{
        {"PDF to Word Converter", "pdf-to-word.html", 0, true},
        {"PDF to Excel Converter", "pdf-to-excel.html", 0, true},
        {"PDF to HTML Converter", "pdf-to-html.html", 0, true},
        {"PDF to Image Converter", "pdf-to-image.html", 0, true},
        {"PDF to ePub Converter", "pdf-to-epub.html", 0, true},
        {"Word to PDF Converter", "word-to-pdf.html", 1, true},
        {"Image to PDF Converter", "image-to-pdf.html", 1, true},
        {"Text to PDF Converter", "text-to-pdf.html", 1, true},
        {"HTML to PDF Converter", "html-to-pdf.html", 1, true},
        {"TIFF to PDF Converter", "tiff-to-pdf.html", 1, false},
        {"PDF Merger", "pdf-merger.html", 2, true},
        {"PDF Splitter", "pdf-splitter.html", 2, true},
        {"PDF Password Remover", "pdf-password-remover.html", 2, true},
        {"PDF Page Extractor", "pdf-page-extractor.html", 2, true},
        {"PDF Watermark Maker", "pdf-watermark.html", 2, true},
    }};
    return cEntries;
}

} // namespace Orvane
