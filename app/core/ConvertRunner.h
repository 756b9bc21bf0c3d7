// The conversion run: walks the job list in order and, for every page in a
// row's range, asks the engine for the page's text and writes it to a file of
// its own ("<page>.txt") in a new sub-folder of the output folder, in the
// chosen encoding. The run happens on the caller's thread (the desktop
// program calls it from its worker thread) and keeps no state outside the
// runner object, so runners on different threads do not meet. Progress goes
// to an observer; the core itself shows and prints nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ConvertEngine.h"
#include "core/JobList.h"
#include "core/OutputEncoding.h"
#include "syntax/Errors.h"
#include "facade/EngineFacade.h"

namespace Orvane {

class TPageSource;

// A folder or page file that could not be made.
class EConvertError : public EPDFError {
public:
    explicit EConvertError(const std::string& AMessage)
        : EPDFError(TPDFErrorCode::ecIO, AMessage) {}
};

struct TPageFailure {
    int Page = 0;
    int Code = cCodeNone;
    std::string Reason;
};

// What became of one row.
struct TFileResult {
    // Where the pages went; empty when no folder was chosen.
    std::u16string OutputDir;
    // Pages whose text was extracted and written.
    int PagesWritten = 0;
    // Pages the engine could not deliver; their files hold only the
    // byte-order mark.
    std::vector<TPageFailure> FailedPages;
    // Why the row as a whole failed (missing file, folder or page file that
    // could not be written); cCodeNone when it did not.
    int Code = cCodeNone;
    std::string Reason;
    // Some page came from a damaged file that the engine rebuilt to read it.
    bool Repaired = false;
    // Pages whose text came from recognising their scanned images, ascending.
    std::vector<int> OCRPages;
    // Pages that needed recognition and got none, with the reason (their files hold what
    // their text layer gave).
    std::vector<TPageFailure> OCRProblems;

    bool Failed() const { return Code != cCodeNone; }
};

struct TRunSummary {
    std::vector<TFileResult> Files; // one per row, in row order
    int PagesWritten = 0;
    int PagesFailed = 0;
    int FilesFailed = 0;
    int PagesRecognized = 0;
};

// Progress of a run, called on the thread that runs it. Every row gets
// FileStarted, then its page events, then FileFailed when it fails, then
// FileFinished.
class TConvertObserver {
public:
    virtual ~TConvertObserver() = default;
    // Pages First..Last of row Row are about to be converted into OutputDir.
    virtual void FileStarted(int /*Row*/, const TJobRow& /*Job*/,
                             const std::u16string& /*OutputDir*/, int /*First*/, int /*Last*/) {}
    virtual void PageDone(int /*Row*/, int /*Page*/) {}
    // Before PageDone or PageFailed of a page that recognition read (Problem empty) or
    // failed to read (Problem says why).
    virtual void PageRecognized(int /*Row*/, int /*Page*/, const std::string& /*Problem*/) {}
    virtual void PageFailed(int /*Row*/, int /*Page*/, int /*Code*/,
                            const std::string& /*Reason*/) {}
    virtual void FileFailed(int /*Row*/, int /*Code*/, const std::string& /*Reason*/) {}
    virtual void FileFinished(int /*Row*/, const TFileResult& /*Result*/) {}
    virtual void RunFinished(const TRunSummary& /*Summary*/) {}
};

// Where pages go when not into per-file folders (the command line's standard
// output). Raising from either call fails the row.
class TPageWriter {
public:
    virtual ~TPageWriter() = default;
    // Prepares for one row's pages; returns a description of where they go.
    virtual std::u16string BeginFile(const TJobRow& Row) = 0;
    virtual void WritePage(int Page, const std::u16string& Text) = 0;
};

class TConvertRunner {
public:
    explicit TConvertRunner(TConvertEngine& AEngine) : FEngine(AEngine) {}

    // The folder under which every row gets its own new sub-folder.
    const std::u16string& OutputFolder() const { return FOutputFolder; }
    void SetOutputFolder(const std::u16string& Value) { FOutputFolder = Value; }
    TOutputEncoding GetOutputEncoding() const { return FOutputEncoding; }
    void SetOutputEncoding(TOutputEncoding Value) { FOutputEncoding = Value; }
    // Extraction options handed to the engine: 0 plain text, 2 records.
    int Options() const { return FOptions; }
    void SetOptions(int Value) { FOptions = Value; }
    TConvertObserver* Observer() const { return FObserver; }
    void SetObserver(TConvertObserver* Value) { FObserver = Value; }
    // Replaces the per-file folders and page files; nullptr restores them.
    TPageWriter* PageWriter() const { return FPageWriter; }
    void SetPageWriter(TPageWriter* Value) { FPageWriter = Value; }
    // Engines extracting pages at the same time, each made by the engine's CreateWorker() and
    // run on a thread of its own, while the caller's thread writes the pages in order. Files,
    // standard output and observer calls come out exactly as with 1 (the default), which
    // converts on the caller's thread alone, as does an engine that makes no workers.
    int Workers() const { return FWorkers; }
    void SetWorkers(int Value) { FWorkers = Value < 1 ? 1 : Value; }
    // Whether pages give the text of their form XObjects and annotation appearances too, as
    // a reader sees the page (placed pages, stamps, form field values, comments); on unless
    // switched off. The run hands it to its engine and to every worker it makes, so it holds
    // for the whole run whatever the engine did before.
    bool ReadForms() const { return FReadForms; }
    void SetReadForms(bool Value) { FReadForms = Value; }
    // The order of the pages' text (TBVDTextMode); content order unless set. Handed to the
    // engine and every worker, as ReadForms is.
    int TextMode() const { return FTextMode; }
    void SetTextMode(int Value) { FTextMode = Value; }
    // Text recognition of scanned pages (see TConvertEngine::SetOCR); off unless set. The
    // run hands it to its engine and every worker, like ReadForms.
    int OCR() const { return FOCR; }
    const std::string& OCRLanguages() const { return FOCRLanguages; }
    void SetOCR(int Mode, const std::string& Languages) {
        FOCR = Mode;
        FOCRLanguages = Languages;
    }

    // Converts every row in order. A row that fails (its file missing, its
    // folder or a page file not writable) is reported and the run goes on
    // with the next row. Never raises.
    TRunSummary CreatePDFDocument(const TJobList& Rows);

    // The new sub-folder for a PDF file: the output folder, then the file's
    // name without its last four characters, trimmed of spaces and control
    // characters at both ends, then "_1", "_2", ... until no directory of
    // that name exists.
    std::u16string GetOutputDir(const std::u16string& FileName) const;

    // First and last page of a row: 1..PageCount for "All Pages" (in any
    // letter case); otherwise the numbers before and after the first "-",
    // each 1 when it is no plain decimal; 1..0 (no pages) for any other text.
    static void GetPageRange(const TJobRow& Row, int& First, int& Last);
    // Pages the rows ask for, all ranges together.
    static int64_t PagesInJob(const TJobList& Rows);

private:
    void ConvertRow(int Index, const TJobRow& Row, TFileResult& Result, TPageSource& Source);

    TConvertEngine& FEngine;
    std::u16string FOutputFolder;
    TOutputEncoding FOutputEncoding = oeUTF8;
    int FOptions = 0;
    TConvertObserver* FObserver = nullptr;
    TPageWriter* FPageWriter = nullptr;
    int FWorkers = 1;
    bool FReadForms = true;
    int FTextMode = 0;
    int FOCR = 0;
    std::string FOCRLanguages;
};

// The page file's bytes: the encoding's byte-order mark, then the text.
std::string PageFileBytes(const std::u16string& Text, TOutputEncoding Encoding);

// Creates the file anew (never appending) and writes Bytes in one go. Raises
// EConvertError when it cannot; a partly written file is removed, so no
// truncated page is left looking complete.
void WritePageFile(const std::u16string& Path, const std::string& Bytes);

// Whether a directory of that name exists (a plain file does not count).
bool DirectoryExistsUTF16(const std::u16string& Path);

} // namespace Orvane
