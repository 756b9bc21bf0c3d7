// The engine's calling interface: owns the whole-loaded documents behind
// integer IDs, reports failures through a last-error code (never by
// exceptions) and extracts one page's text straight from a file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "syntax/Errors.h"
#include "text/ExtractionOptions.h"

namespace Orvane {

class TPDFDocument;
class TBVDStream;
class TVedadIVIPageSession;
class TPDFSharedFontRecords;
class TPDFPageRecognizer;
struct TPDFOCRPage;

// How text recognition took part in the last page read.
struct TBVDPageOCR {
    // The page's text came from recognition (its words are in Page).
    bool Read = false;
    // Why a page that needed recognition got none (a language model missing, no image
    // decoded); its text is then what its text layer gave, often nothing.
    std::string Problem;
    std::shared_ptr<const TPDFOCRPage> Page;
};

// Last-error codes: cErrNone, cErrUnreadable, cErrPassword, cErrNoDirectAccess (syntax/Errors.h).

class TBrevadoc {
public:
    TBrevadoc();
    virtual ~TBrevadoc();
    TBrevadoc(const TBrevadoc&) = delete;
    TBrevadoc& operator=(const TBrevadoc&) = delete;

    int NewDocument();
    int LoadFromFile(const std::u16string& FileName, const std::u16string& Password);
    int LoadFromStream(TBVDStream& InStream, const std::u16string& Password);
    int SelectDocument(int DocumentID);
    int SelectedDocument();
    int RemoveDocument(int DocumentID);
    int DocumentCount() const { return static_cast<int>(FDocs.size()); }
    int PageCount();
    // The selected document's information dictionary (Title, Author, CreationDate, ...): the
    // entries whose values are strings or names, as text, in the dictionary's order. Empty
    // when there is none or it cannot be read; never raises.
    std::vector<std::pair<std::string, std::u16string>> DocumentInfo();
    int LastErrorCode() const { return FLastErrorCode; }
    const std::string& LastErrorMessage() const { return FLastErrorMessage; }
    // The last document that loaded had damaged cross-reference data (or junk before its
    // header) and was rebuilt; false after a load that failed.
    bool LastLoadRepaired() const { return FLastLoadRepaired; }
    // The last page extracted came from a file whose cross-reference data was rebuilt.
    bool LastPageRepaired() const { return FLastPageRepaired; }
    std::u16string ExtractFilePageText(const std::u16string& InputFileName,
                                       const std::u16string& Password, int Page, int Options);
    // Many pages of one file: the file is opened once by BeginFileExtraction and kept until
    // EndFileExtraction (or the next BeginFileExtraction). ExtractPageText gives each page
    // exactly as ExtractFilePageText would, with the same last-error code and message.
    // BeginFileExtraction returns the code the first page would report for a file that
    // does not open (and sets it as the last error), 0 otherwise.
    // SharedFonts: font records shared with other facades extracting pages of the same file
    // at the same time, on other threads; nullptr shares nothing.
    int BeginFileExtraction(const std::u16string& InputFileName, const std::u16string& Password,
                            std::shared_ptr<TPDFSharedFontRecords> SharedFonts = nullptr);
    std::u16string ExtractPageText(int Page, int Options);
    void EndFileExtraction();
    // Recognition on the last page ExtractPageText gave; its options are OCR and
    // OCRLanguages of ExtractionOptions().
    const TBVDPageOCR& LastPageOCR() const { return FLastPageOCR; }
    // The settings handed to every page-text extraction.
    TBVDExtractionOptions& ExtractionOptions() { return FDATextExtractOptions; }

private:
    // Runs Loader on a new document (it returns the document's load result) and keeps the
    // document when it loaded; 1 then, else 0 with the last error set.
    int Load(const std::function<int(TPDFDocument&)>& Loader);
    int IDOf(void* Obj);
    TPDFDocument* DocumentOf(int ID) const;

    std::vector<std::unique_ptr<TPDFDocument>> FDocs;
    TPDFDocument* FSelDoc = nullptr;
    int FLastErrorCode = 0;
    std::string FLastErrorMessage;
    bool FLastLoadRepaired = false;
    bool FLastPageRepaired = false;
    std::vector<void*> FIntCasts;
    TBVDExtractionOptions FDATextExtractOptions;
    std::unique_ptr<TVedadIVIPageSession> FPageSession;
    // Made on the first page that needs it and kept for every page after: starting the
    // recogniser costs more than reading a page.
    void RecognizeScan(int Page, int Options, std::u16string& Text);
    std::unique_ptr<TPDFPageRecognizer> FRecognizer;
    std::string FRecognizerLanguages;
    TBVDPageOCR FLastPageOCR;
};

// The class that is instantiated; adds nothing.
class TOrvanePDFLibrary0911 : public TBrevadoc {};

} // namespace Orvane
