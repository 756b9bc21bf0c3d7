/*
 * Runs the pdf2text command line. CliMain parses the arguments, reads a password file and builds
 * the engine; TCliApp::Run then either probes each file (--info) or plans and converts them.
 * Planning loads every file through PrepareFile before anything is printed. ConvertPlanned hands
 * the convertible rows to one TConvertRunner, whose callbacks reach TCliRunObserver; it maps
 * runner rows back to planned files and emits each file's report in command-line order, filling in
 * files that got no row. All output goes through Print, with a one-line progress display on
 * standard error that other messages clear first, and the counters and failure flag gathered on
 * the way give the summary and exit status.
 */
#include "cli/CliApp.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>

#include "cli/JsonWriter.h"
#include "core/ConvertRunner.h"
#include "facade/AppLibrary.h"

namespace Orvane {

namespace {

// Writes the whole string and flushes at once, so lines on standard output and standard error
// interleave in the order they were produced.
void Print(std::FILE* F, const std::string& Text) {
    std::fwrite(Text.data(), 1, Text.size(), F);
    std::fflush(F);
}

// Only exactly 1 takes the singular: Count(1, "page", "pages") gives "1 page", while 0 and 2 give
// "0 pages" and "2 pages".
std::string Count(long long N, const char* Singular, const char* Plural) {
    return std::to_string(N) + " " + (N == 1 ? Singular : Plural);
}

// The {"code", "message"} object used as the "error" member of the JSON lines.
std::string ErrorJson(int Code, const std::string& Message) {
    return TJsonObject().Int("code", Code).Str("message", Message).Text();
}

// Pages to standard output: UTF-8 without byte-order mark, a form feed after
// every page (also after a page that failed, so pages can be counted).
class TStdoutPageWriter : public TPageWriter {
public:
    explicit TStdoutPageWriter(std::FILE* AOut) : FOut(AOut) {}
    std::u16string BeginFile(const TJobRow&) override { return {}; }
    void WritePage(int, const std::u16string& Text) override {
        // The page and its form feed are built into one UTF-8 buffer, so both go out in a single
        // write.
        const std::string Bytes = UTF16ToUTF8(Text) + "\f";
        // A short write or a failed flush throws EConvertError with the errno text, so the
        // conversion sees the failure instead of output going missing.
        if (std::fwrite(Bytes.data(), 1, Bytes.size(), FOut) != Bytes.size() ||
            std::fflush(FOut) != 0)
            throw EConvertError("cannot write to standard output: " +
                                std::generic_category().message(errno));
    }

private:
    std::FILE* FOut;
};

} // namespace

// Progress and failures of the run as they happen, and each file's report when its row is
// finished; files that were not converted are reported in their place between them.
class TCliRunObserver : public TConvertObserver {
public:
    // The plan and the row map are held by reference and must outlive the observer; FRowFile[Row]
    // is the plan index of runner row Row.
    TCliRunObserver(TCliApp& AApp, const std::vector<TPlannedFile>& APlan,
                    const std::vector<size_t>& ARowFile)
        : FApp(AApp), FPlan(APlan), FRowFile(ARowFile) {}

    void FileStarted(int Row, const TJobRow&, const std::u16string&, int First, int Last) override {
        // Every earlier file that had no row is reported before this file's progress starts, which
        // keeps the command-line order; this relies on rows being started in ascending order.
        ReportUnconvertedBefore(FRowFile[static_cast<size_t>(Row)]);
        FCurrent = &FPlan[FRowFile[static_cast<size_t>(Row)]];
        // Computed in long long so the subtraction cannot overflow int; pages 3 to 7 give 5, and
        // an inverted range gives 0, which shows no progress.
        FTotal = Last >= First ? static_cast<long long>(Last) - First + 1 : 0;
        FDone = 0;
        Show();
    }
    void PageDone(int, int) override {
        ++FDone;
        Show();
    }
    void PageFailed(int, int Page, int Code, const std::string& Reason) override {
        // A failed page still counts toward the progress, so the counter reaches the total.
        ++FDone;
        FApp.ReportError(FCurrent->File, Page, Code, Reason);
        Show();
    }
    void PageRecognized(int, int Page, const std::string& Problem) override {
        // An empty problem means recognition went through; only a non-empty one becomes a warning.
        if (!Problem.empty())
            FApp.ReportWarning(FCurrent->File, Page, "text recognition: " + Problem);
    }
    void FileFailed(int, int Code, const std::string& Reason) override {
        FApp.ReportError(FCurrent->File, 0, Code, Reason);
    }
    void FileFinished(int Row, const TFileResult& Result) override {
        FApp.ClearProgress();
        const size_t File = FRowFile[static_cast<size_t>(Row)];
        FApp.ReportConverted(FPlan[File], Result);
        // Moving FNextFile past this file keeps ReportUnconvertedBefore from reporting it again.
        FNextFile = File + 1;
    }
    // Reports the files before File that had no row.
    void ReportUnconvertedBefore(size_t File) {
        // Files with a load failure get the unloaded report. The rest get an empty result; for a
        // file whose range lay wholly beyond the document, ReportConverted turns that into the
        // beyond-the-document error.
        for (; FNextFile < File; ++FNextFile) {
            const TPlannedFile& P = FPlan[FNextFile];
            if (P.FailCode != cCodeNone)
                FApp.ReportUnloaded(P);
            else
                FApp.ReportConverted(P, TFileResult());
        }
    }

private:
    void Show() {
        // Nothing is drawn when progress is off or every page of the file is done.
        if (!FApp.ProgressShown() || FDone >= FTotal) return;
        // The "[2/5] " prefix appears only when more than one file was given; Index counts from 1.
        const std::string Counter = FPlan.size() > 1 ? "[" + std::to_string(FCurrent->Index) + "/" +
                                                           std::to_string(FPlan.size()) + "] "
                                                     : std::string();
        // The number shown is the position within the range, not the document page: after 2 of 5
        // pages it reads "page 3 of 5".
        FApp.ShowProgress(Counter + FCurrent->File + ": page " + std::to_string(FDone + 1) +
                          " of " + std::to_string(FTotal));
    }

    TCliApp& FApp;
    const std::vector<TPlannedFile>& FPlan;
    const std::vector<size_t>& FRowFile;
    // Null until the first FileStarted, so page and file callbacks must follow one.
    const TPlannedFile* FCurrent = nullptr;
    size_t FNextFile = 0;
    long long FTotal = 0, FDone = 0;
};

namespace {

// The first line of a file, without its line break.
bool ReadFirstLine(const std::string& Name, std::string& Line, std::string& Error) {
    // Binary mode keeps a CRLF file's carriage return, which is stripped below so the password
    // does not end in '\r'.
    std::ifstream In(Name, std::ios::binary);
    if (!In) {
        Error = std::generic_category().message(errno);
        return false;
    }
    // An empty file gives an empty line and still succeeds; only a stream error fails.
    std::getline(In, Line);
    if (In.bad()) {
        Error = "read error";
        return false;
    }
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    return true;
}

} // namespace

namespace {

// "page 3" or "pages 1-3, 5": ascending page numbers, runs joined.
std::string PageListText(const std::vector<int>& Pages) {
    std::string Out;
    // Each pass extends J over a run of consecutive numbers: [1, 2, 3, 5] yields "1-3" then "5",
    // giving "pages 1-3, 5". Callers pass a non-empty list.
    for (size_t I = 0; I < Pages.size();) {
        size_t J = I;
        while (J + 1 < Pages.size() && Pages[J + 1] == Pages[J] + 1) ++J;
        if (!Out.empty()) Out += ", ";
        Out += std::to_string(Pages[I]);
        if (J > I) Out += "-" + std::to_string(Pages[J]);
        I = J + 1;
    }
    return (Pages.size() == 1 ? "page " : "pages ") + Out;
}

} // namespace

void TCliApp::ShowProgress(const std::string& Line) {
    // A carriage return plus the terminal's erase-line sequence redraws the progress in place on
    // one line.
    Print(FIO.Err, "\r\x1b[K" + Line);
    FProgressOnScreen = true;
}

void TCliApp::ClearProgress() {
    if (!FProgressOnScreen) return;
    Print(FIO.Err, "\r\x1b[K");
    FProgressOnScreen = false;
}

void TCliApp::ReportError(const std::string& File, int Page, int Code, const std::string& Reason) {
    // Any error, even a single page, makes Run return cExitFailed.
    FAnyFailure = true;
    ClearProgress();
    std::string Line = "pdf2text: " + File + ": ";
    if (Page > 0) Line += "page " + std::to_string(Page) + ": ";
    Line +=
        (Reason.empty() ? DefaultReason(Code) : Reason) + " (code " + std::to_string(Code) + ")\n";
    Print(FIO.Err, Line);
}

// What the user is told about a damaged file that was rebuilt.
constexpr const char* cRepairedText = "damaged file: its cross-reference data was rebuilt";

void TCliApp::ReportRepaired(const std::string& File) {
    if (FCmd.Quiet) return;
    ClearProgress();
    Print(FIO.Err, "pdf2text: " + File + ": warning: " + cRepairedText + "\n");
}

void TCliApp::ReportWarning(const std::string& File, int Page, const std::string& Message) {
    if (FCmd.Quiet) return;
    ClearProgress();
    Print(FIO.Err,
          "pdf2text: " + File + ": page " + std::to_string(Page) + ": warning: " + Message + "\n");
}

void TCliApp::Summary(const std::string& Line) {
    // Human summary lines are dropped under --quiet and --json; JSON records go through JsonLine
    // instead.
    if (FCmd.Quiet || FCmd.Json) return;
    // With --stdout the text owns standard output.
    Print(FCmd.ToStdout ? FIO.Err : FIO.Out, Line + "\n");
}

void TCliApp::JsonLine(const std::string& Line) {
    if (FCmd.Json) Print(FIO.Out, Line + "\n");
}

int TCliApp::Run() {
    if (FCmd.Info) {
        for (const std::string& File : FCmd.Files) InfoFile(File);
    } else {
        // Every file is loaded first, so password prompts all come before conversion starts and
        // the plan fixes the reporting order.
        std::vector<TPlannedFile> Plan;
        for (const std::string& File : FCmd.Files)
            Plan.push_back(PrepareFile(File, static_cast<int>(Plan.size()) + 1));
        ConvertPlanned(Plan);

        // Counts every file given, converted or not, as in "3 files, 10 pages written, 1 page
        // failed"; the optional parts appear only when non-zero.
        std::string Line = Count(static_cast<long long>(FCmd.Files.size()), "file", "files") +
                           ", " + Count(FPagesWritten, "page", "pages") + " written";
        if (FPagesFailed > 0) Line += ", " + Count(FPagesFailed, "page", "pages") + " failed";
        if (FPagesRecognized > 0)
            Line += ", " + Count(FPagesRecognized, "page", "pages") + " read by OCR";
        if (FFilesFailed > 0) Line += ", " + Count(FFilesFailed, "file", "files") + " failed";
        Summary(Line);
    }
    return FAnyFailure ? cExitFailed : cExitOk;
}

void TCliApp::InfoFile(const std::string& File) {
    bool Valid = true;
    const std::u16string Path = UTF8ToUTF16(File, &Valid);
    TDocumentInfo Info;
    if (!Valid) {
        Info.Code = cCodeUnreadable;
        Info.Message = "the file name is not valid UTF-8";
    } else {
        Info = ProbeDocument(FEngine, Path, FPassword);
    }

    TJsonObject J;
    J.Str("file", File);
    // "pages" is null for a file that does not open, and "encrypted" is null when the engine could
    // not tell.
    if (Info.Opens)
        J.Int("pages", Info.PageCount);
    else
        J.Null("pages");
    if (Info.Encrypted == TDocumentInfo::esUnknown)
        J.Null("encrypted");
    else
        J.Bool("encrypted", Info.Encrypted == TDocumentInfo::esYes);
    J.Raw("error", Info.Opens ? "null" : ErrorJson(Info.Code, Info.Message));
    if (Info.Repaired) J.Bool("repaired", true);
    JsonLine(J.Text());

    // The JSON line goes out before the error and warning on standard error, and the human line
    // comes after them.
    if (!Info.Opens) ReportError(File, 0, Info.Code, Info.Message);
    if (Info.Repaired) ReportRepaired(File);
    std::string Line = File + ": ";
    if (Info.Opens) {
        Line += Count(Info.PageCount, "page", "pages");
        if (Info.Encrypted == TDocumentInfo::esNo)
            Line += ", not encrypted";
        else if (Info.Encrypted == TDocumentInfo::esYes)
            Line += FPassword.empty() ? ", encrypted, opens without a password"
                                      : ", encrypted, opens with the given password";
        if (Info.Repaired) Line += std::string(", ") + cRepairedText;
    } else if (Info.Encrypted == TDocumentInfo::esYes) {
        Line += "encrypted, does not open" +
                std::string(FPassword.empty() ? " without a password" : " with the given password");
    } else {
        Line += "cannot be read: " + Info.Message;
    }
    if (!FCmd.Quiet && !FCmd.Json) Print(FIO.Out, Line + "\n");
}

TLoadResult TCliApp::AskForPassword(const std::u16string& Path, const std::string& File,
                                    std::u16string& Password, const TLoadResult& Refused) {
    // Without a terminal on standard input or a prompt function, the original refusal is returned
    // unchanged.
    if (!FIO.StdinTerminal || !FIO.Prompt) return Refused;
    // A password typed for an earlier file is tried once without asking, unless it is the one just
    // refused.
    if (!FTypedPassword.empty() && FTypedPassword != Password) {
        const TLoadResult L = FEngine.LoadDocument(Path, FTypedPassword);
        if (L.Code == cCodeNone) {
            Password = FTypedPassword;
            return L;
        }
    }
    constexpr int cAttempts = 3;
    // At most three prompts; an empty answer or a failed prompt stops asking.
    for (int Attempt = 0; Attempt < cAttempts; ++Attempt) {
        ClearProgress();
        std::string Typed;
        if (!FIO.Prompt("Password for " + File + ": ", Typed) || Typed.empty()) break;
        const std::u16string Candidate = UTF8ToUTF16(Typed);
        const TLoadResult L = FEngine.LoadDocument(Path, Candidate);
        if (L.Code == cCodeNone) {
            Password = Candidate;
            FTypedPassword = Candidate;
            return L;
        }
        // Any error other than a wrong password ends the attempts and is returned as is.
        if (L.Code != cCodePassword) return L;
        Print(FIO.Err, "That password does not open " + File + ".\n");
    }
    return Refused;
}

TPlannedFile TCliApp::PrepareFile(const std::string& File, int Index) {
    TPlannedFile P;
    P.File = File;
    P.Index = Index;
    // Records the failure in P and returns a copy, so each early return yields a plan entry that
    // is reported as unloaded.
    auto Fail = [&](int Code, const std::string& Reason) {
        P.FailCode = Code;
        P.FailReason = Reason;
        return P;
    };

    bool Valid = true;
    const std::u16string Path = UTF8ToUTF16(File, &Valid);
    if (!Valid) return Fail(cCodeUnreadable, "the file name is not valid UTF-8");
    if (const std::string Problem = FileProblem(Path); !Problem.empty())
        return Fail(cCodeUnreadable, Problem);

    std::u16string Password = FPassword;
    // The command-line password is tried first; whichever password finally opened the file is
    // stored in the row.
    TLoadResult Load = FEngine.LoadDocument(Path, Password);
    if (Load.Code == cCodePassword) Load = AskForPassword(Path, File, Password, Load);
    if (Load.Code != cCodeNone)
        return Fail(Load.Code, Load.Message.empty() ? DefaultReason(Load.Code) : Load.Message);

    P.PageCount = Load.PageCount;
    P.Repaired = Load.Repaired;
    P.Row.FileName = Path;
    P.Row.PageCount = Load.PageCount;
    P.Row.Password = Password;
    // Pages beyond the document are reported once for the whole stretch and
    // not asked for: a range like 1-1000000000 must not mean a billion calls.
    P.Convert = true;
    if (FCmd.AllPages) {
        P.Row.RangeText = cAllPages;
    } else {
        // With 10 pages and --pages 8-15 the row converts 8-10 and 11-15 is noted as beyond. With
        // --pages 12-15 BeyondFirst is 12 and Convert is false, so the file gets no row.
        const int Last = std::min(FCmd.LastPage, Load.PageCount);
        if (FCmd.LastPage > Load.PageCount) {
            P.BeyondFirst = std::max(FCmd.FirstPage, Load.PageCount + 1);
            P.BeyondLast = FCmd.LastPage;
        }
        P.Convert = FCmd.FirstPage <= Last;
        P.Row.RangeText = FormatPageRange(FCmd.FirstPage, Last);
    }
    return P;
}

int TCliApp::WorkerCount() const {
    // An explicit --jobs wins; otherwise one worker per reported core, capped at cMaxJobs, and 1
    // when the core count is unknown (0).
    if (FCmd.Jobs > 0) return FCmd.Jobs;
    const unsigned Cores = std::thread::hardware_concurrency();
    return Cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(Cores, cMaxJobs));
}

void TCliApp::ConvertPlanned(const std::vector<TPlannedFile>& Plan) {
    TJobList Rows;
    std::vector<size_t> RowFile;
    for (size_t I = 0; I < Plan.size(); ++I) {
        if (!Plan[I].Convert) continue;
        Rows.push_back(Plan[I].Row);
        RowFile.push_back(I);
    }
    TCliRunObserver Observer(*this, Plan, RowFile);
    // With no convertible row the runner is never built, and every file is reported by the call
    // after this block.
    if (!Rows.empty()) {
        TConvertRunner Runner(FEngine);
        Runner.SetOutputFolder(UTF8ToUTF16(FCmd.OutputDir));
        Runner.SetOutputEncoding(FCmd.Encoding);
        // The parser makes --records and --words exclusive; --words picks the JSON or
        // tab-separated word-box format from --json.
        Runner.SetOptions(FCmd.Records ? 2
                          : FCmd.Words ? (FCmd.Json ? cWordBoxesJSON : cWordBoxesTSV)
                                       : 0);
        Runner.SetReadForms(FCmd.ReadForms);
        Runner.SetTextMode(FCmd.TextMode);
        Runner.SetOCR(FCmd.OCR, FCmd.OCRLanguages);
        Runner.SetWorkers(WorkerCount());
        Runner.SetObserver(&Observer);
        // The writer lives in this block until CreatePDFDocument returns, and it is installed only
        // for --stdout.
        TStdoutPageWriter StdoutWriter(FIO.Out);
        if (FCmd.ToStdout) Runner.SetPageWriter(&StdoutWriter);
        Runner.CreatePDFDocument(Rows);
    }
    // Reports the files after the last converted one, or all of them when nothing was converted.
    Observer.ReportUnconvertedBefore(Plan.size());
}

void TCliApp::ReportUnloaded(const TPlannedFile& P) {
    ReportError(P.File, 0, P.FailCode, P.FailReason);
    ++FFilesFailed;
    TJsonObject J;
    J.Str("file", P.File);
    J.Null("output_dir").Int("pages_written", 0).Raw("failed_pages", "[]");
    J.Raw("error", ErrorJson(P.FailCode, P.FailReason));
    JsonLine(J.Text());
    Summary(P.File + ": not converted: " + P.FailReason);
}

// Result is taken by value so the beyond-the-document error can be written into it.
void TCliApp::ReportConverted(const TPlannedFile& P, TFileResult Result) {
    const std::string& File = P.File;
    // A file that already failed keeps its own error; otherwise the stretch beyond the end becomes
    // its error, as in "pages 11-15 beyond the document, which has 10 pages".
    if (!Result.Failed() && P.BeyondFirst > 0) {
        Result.Code = cCodeUnreadable;
        Result.Reason = (P.BeyondFirst == P.BeyondLast ? "page " + std::to_string(P.BeyondFirst)
                                                       : "pages " + std::to_string(P.BeyondFirst) +
                                                             "-" + std::to_string(P.BeyondLast)) +
                        " beyond the document, which has " + Count(P.PageCount, "page", "pages");
        ReportError(File, 0, Result.Code, Result.Reason);
    }

    FPagesWritten += Result.PagesWritten;
    FPagesFailed += static_cast<long long>(Result.FailedPages.size());
    FPagesRecognized += static_cast<long long>(Result.OCRPages.size());
    if (Result.Failed()) ++FFilesFailed;

    TJsonObject J;
    J.Str("file", File);
    const std::string Dir = UTF16ToUTF8(Result.OutputDir);
    if (Dir.empty())
        J.Null("output_dir");
    else
        J.Str("output_dir", Dir);
    J.Int("pages_written", Result.PagesWritten);
    std::string Failed = "[";
    for (const TPageFailure& F : Result.FailedPages) {
        // A comma goes before every element but the first, since the string then holds only "[".
        if (Failed.size() > 1) Failed += ",";
        Failed +=
            TJsonObject().Int("page", F.Page).Int("code", F.Code).Str("message", F.Reason).Text();
    }
    J.Raw("failed_pages", Failed + "]");
    J.Raw("error", Result.Failed() ? ErrorJson(Result.Code, Result.Reason) : "null");
    // The loader or the page reader may be the one that had to rebuild the file.
    const bool Repaired = P.Repaired || Result.Repaired;
    if (Repaired) J.Bool("repaired", true);
    if (!Result.OCRPages.empty()) {
        std::string Pages = "[";
        for (int Page : Result.OCRPages)
            Pages += (Pages.size() > 1 ? "," : "") + std::to_string(Page);
        J.Raw("ocr_pages", Pages + "]");
    }
    if (!Result.OCRProblems.empty()) {
        std::string Problems = "[";
        for (const TPageFailure& F : Result.OCRProblems)
            Problems += (Problems.size() > 1 ? "," : "") +
                        TJsonObject().Int("page", F.Page).Str("message", F.Reason).Text();
        J.Raw("ocr_problems", Problems + "]");
    }
    JsonLine(J.Text());
    if (Repaired) ReportRepaired(File);

    // Asked counts written plus failed pages, giving lines like "8 of 10 pages (2 failed)".
    const long long Asked = Result.PagesWritten + static_cast<long long>(Result.FailedPages.size());
    std::string Line = File + ": ";
    if (Result.FailedPages.empty())
        Line += Count(Result.PagesWritten, "page", "pages");
    else
        Line += std::to_string(Result.PagesWritten) + " of " + Count(Asked, "page", "pages") +
                " (" + std::to_string(Result.FailedPages.size()) + " failed)";
    if (!Result.OCRPages.empty()) Line += ", " + PageListText(Result.OCRPages) + " read by OCR";
    if (!Dir.empty()) Line += " -> " + Dir;
    if (Result.Failed()) Line += "; " + Result.Reason;
    if (Repaired) Line += std::string("; ") + cRepairedText;
    Summary(Line);
}

int CliMain(const std::vector<std::string>& Args, const TCliIO& IO, TConvertEngine* Engine) {
    TCommandLine Cmd;
    std::string Error;
    if (!ParseCommandLine(Args, Cmd, Error)) {
        Print(IO.Err, "pdf2text: " + Error + "\nTry 'pdf2text --help' for more information.\n");
        return cExitUsage;
    }
    if (Cmd.Help) {
        Print(IO.Out, HelpText());
        return cExitOk;
    }
    if (Cmd.Version) {
        Print(IO.Out, VersionText());
        return cExitOk;
    }
    std::string Password = Cmd.Password;
    // The password file's first line replaces the --password value, and the parser forbids giving
    // both.
    if (!Cmd.PasswordFile.empty() && !ReadFirstLine(Cmd.PasswordFile, Password, Error)) {
        Print(IO.Err,
              "pdf2text: cannot read the password file " + Cmd.PasswordFile + ": " + Error + "\n");
        return cExitUsage;
    }

    std::unique_ptr<TPDFLibrary> Library;
    std::unique_ptr<TPDFLibraryEngine> RealEngine;
    // Without an injected engine, the real library and engine are made here. Library is declared
    // first, so it is destroyed after the engine that refers to it, and App is destroyed before
    // both.
    if (!Engine) {
        Library = std::make_unique<TPDFLibrary>();
        RealEngine = std::make_unique<TPDFLibraryEngine>(*Library);
        Engine = RealEngine.get();
    }
    TCliApp App(*Engine, Cmd, IO, UTF8ToUTF16(Password));
    return App.Run();
}

} // namespace Orvane
