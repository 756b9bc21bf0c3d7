// What the conversion core needs of the engine, as a small interface: load a
// file whole to learn whether it opens and how many pages it has, and extract
// one page's text. Every failure comes back as the engine's code with a short
// reason, never as an exception. TPDFLibraryEngine is the real thing over the
// application wrapper; tests put a scripted engine in its place.
#pragma once

#include <memory>
#include <string>

#include "facade/EngineFacade.h"

namespace Orvane {

class TPDFLibrary;
class TPDFSharedFontRecords;
struct TPDFOCRPage;

// Result codes as the engine reports them, plus the core's own code for
// output that could not be written.
inline constexpr int cCodeNone = cErrNone;
inline constexpr int cCodeUnreadable = cErrUnreadable;
inline constexpr int cCodePassword = cErrPassword;
inline constexpr int cCodeNoDirectAccess = cErrNoDirectAccess;
inline constexpr int cCodeWriteFailed = 500; // a folder or page file could not be written

// A reason for a code when the engine gave none.
std::string DefaultReason(int Code);

struct TLoadResult {
    int Code = cCodeNone; // cCodeNone when the file opened
    std::string Message;  // why it did not; never holds the password
    int PageCount = 0;    // valid when it opened
    // It opened, but only once its damaged cross-reference data had been rebuilt.
    bool Repaired = false;
};

struct TPageResult {
    std::u16string Text;
    int Code = cCodeNone;
    // Why the page was not read; empty when it was. The engine gives a page
    // the document does not have as empty text with code 0 and a reason.
    std::string Message;
    // Read from a damaged file whose cross-reference data was rebuilt.
    bool Repaired = false;
    // The text came from recognising the page's scanned images.
    bool ReadByOCR = false;
    // Why a page that needed recognition got none (a language model missing, an image
    // that does not decode); the page keeps the text its text layer gave.
    std::string OCRProblem{};
    // The recognised words with their boxes in page space, for outputs that place words.
    std::shared_ptr<const TPDFOCRPage> OCRPage{};
};

class TConvertEngine {
public:
    virtual ~TConvertEngine() = default;
    // Loads FileName whole with Password. Keeps nothing loaded afterwards.
    virtual TLoadResult LoadDocument(const std::u16string& FileName,
                                     const std::u16string& Password) = 0;
    // The text of page Page (counted from 1) straight from the file, read
    // anew on every call. Options 0 gives plain text, 2 positioned records.
    virtual TPageResult ExtractPage(const std::u16string& FileName, const std::u16string& Password,
                                    int Page, int Options) = 0;
    // Pages of FileName follow, until EndFile: an engine may open the file once and keep it
    // open in between, instead of once per page. ExtractPage still answers every page
    // exactly as it would without. Doing nothing is always right.
    virtual void BeginFile(const std::u16string& /*FileName*/, const std::u16string& /*Password*/) {
    }
    // BeginFile for one of several workers that read the same file at the same time: they all
    // get the same Fonts, through which each uses the fonts another has analysed already.
    virtual void BeginSharedFile(const std::u16string& FileName, const std::u16string& Password,
                                 std::shared_ptr<TPDFSharedFontRecords> /*Fonts*/) {
        BeginFile(FileName, Password);
    }
    virtual void EndFile() {}
    // Whether a page's text also holds what its form XObjects and the normal appearances of
    // its annotations draw (placed pages, stamps, form field values, comments), or the page's
    // own content alone. Holds for the pages extracted after the call. An engine that cannot
    // tell the two apart ignores it.
    virtual void SetReadForms(bool /*Value*/) {}
    // The order of a page's text: a TBVDTextMode (content, reading or layout). Holds for the
    // pages extracted after the call; an engine that knows only content order ignores it.
    virtual void SetTextMode(int /*Value*/) {}
    // Text recognition of scanned pages for the pages extracted after the call: Mode 0 off,
    // 1 pages without text that are mostly images, 2 every page with images; Languages as
    // Tesseract names its models ("eng+deu"), empty for the default. An engine without
    // recognition ignores it.
    virtual void SetOCR(int /*Mode*/, const std::string& /*Languages*/) {}
    // A new engine of the same kind with state of its own, for a worker thread that extracts
    // pages while this one is used elsewhere; nullptr when the engine cannot make one (the
    // run then stays on one thread).
    virtual std::unique_ptr<TConvertEngine> CreateWorker() { return nullptr; }
};

// The engine through the application wrapper. Not safe for concurrent use;
// the wrapper is used by one thread at a time.
class TPDFLibraryEngine : public TConvertEngine {
public:
    explicit TPDFLibraryEngine(TPDFLibrary& ALibrary);
    // An engine over a wrapper of its own.
    explicit TPDFLibraryEngine(std::unique_ptr<TPDFLibrary> AOwnLibrary);
    ~TPDFLibraryEngine() override;
    TLoadResult LoadDocument(const std::u16string& FileName,
                             const std::u16string& Password) override;
    TPageResult ExtractPage(const std::u16string& FileName, const std::u16string& Password,
                            int Page, int Options) override;
    void BeginFile(const std::u16string& FileName, const std::u16string& Password) override;
    void BeginSharedFile(const std::u16string& FileName, const std::u16string& Password,
                         std::shared_ptr<TPDFSharedFontRecords> Fonts) override;
    void EndFile() override;
    void SetReadForms(bool Value) override;
    void SetTextMode(int Value) override;
    void SetOCR(int Mode, const std::string& Languages) override;
    // Each worker gets a wrapper of its own: wrappers share nothing but read-only tables. It
    // reads forms and annotations as this engine does.
    std::unique_ptr<TConvertEngine> CreateWorker() override;
    TPDFLibrary& Library() { return FLibrary; }

private:
    std::unique_ptr<TPDFLibrary> FOwnLibrary; // set when the engine made its own wrapper
    TPDFLibrary& FLibrary;
    // The file kept open between BeginFile and EndFile, with its password.
    bool FFileOpen = false;
    std::u16string FOpenFileName;
    std::u16string FOpenPassword;
};

// What a look at a file tells without converting it.
struct TDocumentInfo {
    bool Exists = false;
    bool Opens = false;    // opens with the password given
    int PageCount = 0;     // valid when Opens
    bool Repaired = false; // opens, damaged and rebuilt
    enum TEncryptedState { esUnknown, esNo, esYes } Encrypted = esUnknown;
    int Code = cCodeNone; // why it does not open
    std::string Message;
};

// Loads the file with Password and, to tell whether it is encrypted, once more
// with a password nobody uses: a file without encryption ignores passwords,
// an encrypted one refuses that one (even when its user password is empty).
TDocumentInfo ProbeDocument(TConvertEngine& Engine, const std::u16string& FileName,
                            const std::u16string& Password);

// The path names an existing file that is not a directory.
bool FileExistsUTF16(const std::u16string& FileName);
// Why FileName cannot be a document, said before any engine reads it: "no such file" or
// "a folder, not a file"; empty when it names a file.
std::string FileProblem(const std::u16string& FileName);

} // namespace Orvane
