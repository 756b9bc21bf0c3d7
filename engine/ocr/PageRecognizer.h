// Text recognition of scanned pages with Tesseract. A recogniser owns its Tesseract engines,
// each started on first use and kept for every page after (starting one loads tens of
// megabytes of models); one recogniser serves one thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ocr/PageCanvas.h"
#include "text/PageWords.h"

namespace tesseract {
class TessBaseAPI;
}
struct Pix; // Leptonica's picture

namespace Orvane {

class TVedadIVIDocument;
class TPDFIndRef;

// One recognised word with its box in page space (default user space, y up), as the page
// shows it before /Rotate.
struct TPDFOCRWord {
    std::u16string Text;
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    // Tesseract's confidence, 0 to 100.
    float Confidence = 0;
    // Counted from 0 in reading order over the page.
    int Block = 0, Line = 0;
    // Quarter turns of its baseline from the page's x axis, as TPDFWord counts them, and a
    // point of its line's baseline on the page.
    int Turn = 0;
    double BaseX = 0, BaseY = 0;
};

// What recognition made of a page: Text in the layout of the page files (words by spaces,
// lines by CR LF, a blank line between paragraphs), and its words.
struct TPDFOCRPage {
    std::u16string Text;
    std::vector<TPDFOCRWord> Words;
    // The language models that read it ("eng", "Latin", "eng+deu").
    std::string Languages;
    // Degrees the scan was turned to straighten it.
    double Skew = 0;
    // The page's top left corner before /Rotate (the least x and greatest y of its crop box,
    // else its media box), where word boxes are counted from.
    double Left = 0, Top = 0;
};

// When a page is read by recognition.
enum TPDFOCRMode { ocrOff = 0, ocrAuto = 1, ocrForce = 2 };

// The share of a page its images must cover for a page without text to count as a scan.
inline constexpr double cOCRMinCoverage = 0.5;

class TPDFPageRecognizer {
public:
    // Languages as Tesseract names them, joined by '+'. Empty chooses for every page: the
    // script Tesseract's orientation and script detection finds is read with that script's
    // model where it is installed (Cyrillic, Greek, Han, ...), Latin script and anything else
    // with English, which reads English scans best (the Latin script model keeps the accents
    // of German, French or Italian: "Latin" asks for it).
    explicit TPDFPageRecognizer(std::string Languages);
    ~TPDFPageRecognizer();
    TPDFPageRecognizer(const TPDFPageRecognizer&) = delete;
    TPDFPageRecognizer& operator=(const TPDFPageRecognizer&) = delete;

    // Reads the canvas. Raises EPDFError with a message for the user when a language model
    // is missing or Tesseract fails.
    TPDFOCRPage Recognize(const TPDFPageCanvas& Canvas);

    // Reads page PageRef of Doc when Mode asks for it: ocrForce any page with images,
    // ocrAuto a page whose text layer (LayerText) is blank and which is mostly image. False
    // when the page is not one to read; raises as Recognize does, and for a page none of
    // whose images decode.
    bool ReadPage(TVedadIVIDocument& Doc, TPDFIndRef* PageRef, const std::u16string& LayerText,
                  TPDFOCRMode Mode, TPDFOCRPage& Out);

    const std::string& Languages() const { return FLanguages; }

private:
    struct TEngine {
        std::unique_ptr<tesseract::TessBaseAPI> Api;
        std::string Error; // why it did not start
    };
    // The engine for Languages, started on first use; raises when it cannot start.
    tesseract::TessBaseAPI& EngineFor(const std::string& Languages);
    // Sets Upright when the page was found to stand upright (no second orientation search).
    std::string ChooseLanguages(::Pix* Image, int Dpi, bool& Upright);

    std::string FLanguages;
    std::map<std::string, TEngine> FEngines;
    std::unique_ptr<tesseract::TessBaseAPI> FDetector;
    bool FDetectorTried = false;
};

// The words as positioned records, the form of Options 2: X,Y,Color,Size,"Font","Text" CR LF,
// the word's lower-left corner, its box height for size and "OCR" for the font.
std::u16string PDFOCRRecords(const TPDFOCRPage& Page);

// The recognised words as the page's words (PageWords.h), for reading order, layout and word
// boxes: each keeps its box; the words of a line share its baseline and a size estimated from
// the line's height (its words' ascenders to their descenders).
std::vector<TPDFWord> PDFOCRPageWords(const TPDFOCRPage& Page);

// The folder of the installed language models.
std::string PDFTessdataFolder();
// What a page is read with when no model for its script is installed (or its script is not
// found).
std::string PDFDefaultOCRLanguages();

} // namespace Orvane
