// The command-line tool's work: for every file given, load it for its page
// count (asking for a password on the terminal when it needs one), convert
// its pages through the conversion core, and report what happened as a human
// summary or as JSON Lines.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "core/ConvertEngine.h"
#include "core/ConvertRunner.h"

namespace Orvane {

// Where the tool reads and writes; the tests put files and a scripted prompt
// in place of the terminal.
struct TCliIO {
    std::FILE* Out = stdout;
    std::FILE* Err = stderr;
    bool StdinTerminal = false;
    bool StderrTerminal = false;
    // Asks for a password without echo; false when the user gave none.
    std::function<bool(const std::string& Prompt, std::string& Password)> Prompt;
};

// Exit statuses.
inline constexpr int cExitOk = 0;
inline constexpr int cExitFailed = 1;
inline constexpr int cExitUsage = 2;

// The whole tool for the arguments after the program name. Engine nullptr
// means the real engine.
int CliMain(const std::vector<std::string>& Args, const TCliIO& IO,
            TConvertEngine* Engine = nullptr);

// A file of the command line between loading and reporting: what loading it told, and the
// row that converts it.
struct TPlannedFile {
    std::string File; // as given
    int Index = 0;    // its place among the files, from 1
    // Loading failed: nothing is converted and this is the reason.
    int FailCode = cCodeNone;
    std::string FailReason;
    bool Convert = false; // Row goes to the runner
    TJobRow Row;
    int PageCount = 0;
    // Opened only once its damaged cross-reference data was rebuilt.
    bool Repaired = false;
    // Pages asked for beyond the document, reported once for the stretch.
    int BeyondFirst = 0, BeyondLast = 0;
};

class TCliApp {
public:
    TCliApp(TConvertEngine& AEngine, const TCommandLine& ACmd, const TCliIO& AIO,
            const std::u16string& APassword)
        : FEngine(AEngine), FCmd(ACmd), FIO(AIO), FPassword(APassword) {}

    // Every file in order; cExitOk or cExitFailed.
    int Run();

    // Reporting, also used by the progress observer.
    void ReportError(const std::string& File, int Page, int Code, const std::string& Reason);
    // A page that was converted, with something the user should know (no failure).
    void ReportWarning(const std::string& File, int Page, const std::string& Message);
    // A file that is converted, but is damaged: said on standard error, fails nothing.
    void ReportRepaired(const std::string& File);
    void ShowProgress(const std::string& Line);
    void ClearProgress();
    bool ProgressShown() const { return FCmd.Quiet ? false : FIO.StderrTerminal; }

private:
    friend class TCliRunObserver;
    void InfoFile(const std::string& File);
    // Loads the file for its page count and password; nothing is printed yet, so that the
    // files are reported in their order however the conversion is spread over workers.
    TPlannedFile PrepareFile(const std::string& File, int Index);
    // Converts every planned row in one run and reports each file in order.
    void ConvertPlanned(const std::vector<TPlannedFile>& Plan);
    // A file that could not be loaded: nothing was written for it.
    void ReportUnloaded(const TPlannedFile& Planned);
    void ReportConverted(const TPlannedFile& Planned, TFileResult Result);
    int WorkerCount() const;
    // Asks on the terminal for the password of a file that refused the one
    // it was given; the load result with the password that worked, or the
    // refusal.
    TLoadResult AskForPassword(const std::u16string& Path, const std::string& File,
                               std::u16string& Password, const TLoadResult& Refused);
    void Summary(const std::string& Line);
    void JsonLine(const std::string& Line);

    TConvertEngine& FEngine;
    const TCommandLine& FCmd;
    TCliIO FIO;
    std::u16string FPassword;
    // A password typed at the prompt that opened a file: tried first on the
    // next file that needs one, since a batch often shares its password.
    std::u16string FTypedPassword;
    bool FAnyFailure = false;
    bool FProgressOnScreen = false;
    int FFilesFailed = 0;
    long long FPagesWritten = 0;
    long long FPagesRecognized = 0;
    long long FPagesFailed = 0;
};

} // namespace Orvane
