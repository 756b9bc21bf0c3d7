#include "core/ConvertRunner.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "core/PagePipeline.h"

namespace Orvane {

namespace {

constexpr char16_t cPathDelimiter = u'/';

std::u16string DecimalText(int64_t Value) {
    char Buf[24];
    const auto R = std::to_chars(Buf, Buf + sizeof Buf, Value);
    return std::u16string(Buf, R.ptr);
}

std::u16string WithTrailingDelimiter(const std::u16string& Path) {
    if (!Path.empty() && Path.back() == cPathDelimiter) return Path;
    return Path + cPathDelimiter;
}

// Removes every character up to U+0020 (spaces and control characters) from
// both ends.
std::u16string Trimmed(const std::u16string& Text) {
    size_t B = 0, E = Text.size();
    while (B < E && Text[B] <= u' ') ++B;
    while (E > B && Text[E - 1] <= u' ') --E;
    return Text.substr(B, E - B);
}

bool SameTextASCII(const std::u16string& A, const std::u16string& B) {
    if (A.size() != B.size()) return false;
    for (size_t I = 0; I < A.size(); ++I) {
        char16_t X = A[I], Y = B[I];
        if (X >= u'a' && X <= u'z') X = static_cast<char16_t>(X - u'a' + u'A');
        if (Y >= u'a' && Y <= u'z') Y = static_cast<char16_t>(Y - u'a' + u'A');
        if (X != Y) return false;
    }
    return true;
}

// A plain decimal with an optional sign that fits an int; anything else
// (empty, spaces, other characters, too large) gives Default.
int StrToIntDef(const std::u16string& Text, int Default) {
    std::string Ascii;
    for (char16_t C : Text) {
        if (C > 0x7F) return Default;
        Ascii += static_cast<char>(C);
    }
    size_t Start = 0;
    if (!Ascii.empty() && Ascii[0] == '+') Start = 1;
    if (Start == Ascii.size()) return Default;
    if (Start == 1 && Ascii.size() > 1 && Ascii[1] == '-') return Default;
    int Value = 0;
    const char* First = Ascii.data() + Start;
    const char* Last = Ascii.data() + Ascii.size();
    const auto R = std::from_chars(First, Last, Value);
    if (R.ec != std::errc() || R.ptr != Last) return Default;
    return Value;
}

std::string SystemReason(int Err) {
    return std::generic_category().message(Err);
}

} // namespace

bool DirectoryExistsUTF16(const std::u16string& Path) {
    if (Path.empty()) return false;
    std::error_code Ec;
    return std::filesystem::is_directory(std::filesystem::path(UTF16ToUTF8(Path)), Ec);
}

std::string PageFileBytes(const std::u16string& Text, TOutputEncoding Encoding) {
    return EncodingPreamble(Encoding) + EncodeText(Text, Encoding);
}

void WritePageFile(const std::u16string& Path, const std::string& Bytes) {
    const std::string Name = UTF16ToUTF8(Path);
    const int Fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (Fd < 0) throw EConvertError("cannot create " + Name + ": " + SystemReason(errno));
    size_t Done = 0;
    int Err = 0;
    while (Done < Bytes.size()) {
        const ssize_t N = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
        if (N < 0) {
            if (errno == EINTR) continue;
            Err = errno;
            break;
        }
        Done += static_cast<size_t>(N);
    }
    if (::close(Fd) != 0 && Err == 0) Err = errno;
    if (Err != 0) {
        ::unlink(Name.c_str());
        throw EConvertError("cannot write " + Name + ": " + SystemReason(Err));
    }
}

std::u16string TConvertRunner::GetOutputDir(const std::u16string& FileName) const {
    const size_t Slash = FileName.find_last_of(cPathDelimiter);
    std::u16string Name = Slash == std::u16string::npos ? FileName : FileName.substr(Slash + 1);
    // The last four characters go whatever they are: "a.b.c" gives "a".
    Name = Name.size() > 4 ? Name.substr(0, Name.size() - 4) : std::u16string();
    // Trim before looking for a free name: trimming afterwards could turn a
    // free "report " into the existing "report" and overwrite its pages.
    const std::u16string Base = Trimmed(WithTrailingDelimiter(FOutputFolder) + Name);
    std::u16string Candidate = Base;
    for (int64_t N = 1; DirectoryExistsUTF16(Candidate); ++N)
        Candidate = Base + u"_" + DecimalText(N);
    return Candidate;
}

void TConvertRunner::GetPageRange(const TJobRow& Row, int& First, int& Last) {
    if (SameTextASCII(Row.RangeText, cAllPages)) {
        First = 1;
        Last = Row.PageCount;
        return;
    }
    const size_t Dash = Row.RangeText.find(u'-');
    if (Dash == std::u16string::npos) {
        First = 1;
        Last = 0;
        return;
    }
    First = StrToIntDef(Row.RangeText.substr(0, Dash), 1);
    Last = StrToIntDef(Row.RangeText.substr(Dash + 1), 1);
}

int64_t TConvertRunner::PagesInJob(const TJobList& Rows) {
    int64_t Pages = 0;
    for (const TJobRow& Row : Rows) {
        int First = 1, Last = 0;
        GetPageRange(Row, First, Last);
        if (First <= Last) Pages += static_cast<int64_t>(Last) - First + 1;
    }
    return Pages;
}

TRunSummary TConvertRunner::CreatePDFDocument(const TJobList& Rows) {
    FEngine.SetReadForms(FReadForms);
    FEngine.SetTextMode(FTextMode);
    FEngine.SetOCR(FOCR, FOCRLanguages);
    std::unique_ptr<TPageSource> Source;
    if (FWorkers > 1 && PagesInJob(Rows) > 1) {
        try {
            std::vector<std::unique_ptr<TConvertEngine>> Engines;
            for (int I = 0; I < FWorkers; ++I) {
                std::unique_ptr<TConvertEngine> Worker = FEngine.CreateWorker();
                if (!Worker) break;
                Worker->SetReadForms(FReadForms);
                Worker->SetTextMode(FTextMode);
                Worker->SetOCR(FOCR, FOCRLanguages);
                Engines.push_back(std::move(Worker));
            }
            if (Engines.size() > 1)
                Source = std::make_unique<TPagePipeline>(Rows, std::move(Engines), FOptions);
        } catch (const std::exception&) {
            // No memory or no threads for the workers: the caller's thread does it all.
            Source.reset();
        }
    }
    if (!Source) Source = std::make_unique<TEnginePageSource>(FEngine, FOptions);

    TRunSummary Summary;
    Summary.Files.resize(Rows.size());
    for (size_t I = 0; I < Rows.size(); ++I) {
        const int Index = static_cast<int>(I);
        TFileResult& Result = Summary.Files[I];
        try {
            ConvertRow(Index, Rows[I], Result, *Source);
        } catch (const std::exception& E) {
            // Anything unforeseen (running out of memory included) fails this
            // row only.
            Result.Code = cCodeWriteFailed;
            Result.Reason = E.what();
        }
        if (Result.Failed() && FObserver) FObserver->FileFailed(Index, Result.Code, Result.Reason);
        if (FObserver) FObserver->FileFinished(Index, Result);
        Summary.PagesWritten += Result.PagesWritten;
        Summary.PagesFailed += static_cast<int>(Result.FailedPages.size());
        Summary.PagesRecognized += static_cast<int>(Result.OCRPages.size());
        if (Result.Failed()) ++Summary.FilesFailed;
    }
    if (FObserver) FObserver->RunFinished(Summary);
    return Summary;
}

void TConvertRunner::ConvertRow(int Index, const TJobRow& Row, TFileResult& Result,
                                TPageSource& Source) {
    // However the row ends, the source hears of it: it closes the file, or drops the pages
    // its workers extracted ahead for a row that failed.
    struct TRowScope {
        TPageSource& Source;
        int Index;
        ~TRowScope() { Source.EndRow(Index); }
    } RowScope{Source, Index};

    int First = 1, Last = 0;
    GetPageRange(Row, First, Last);

    std::string FolderFailure;
    try {
        Result.OutputDir = FPageWriter ? FPageWriter->BeginFile(Row) : GetOutputDir(Row.FileName);
    } catch (const std::exception& E) {
        FolderFailure = E.what();
    }
    if (FObserver) FObserver->FileStarted(Index, Row, Result.OutputDir, First, Last);
    if (!FolderFailure.empty()) {
        Result.Code = cCodeWriteFailed;
        Result.Reason = FolderFailure;
        return;
    }

    // The folder is made before the file is looked for, so a missing file
    // still leaves its (empty) folder behind, as a sign it was in the job.
    if (!FPageWriter) {
        std::error_code Ec;
        std::filesystem::create_directories(std::filesystem::path(UTF16ToUTF8(Result.OutputDir)),
                                            Ec);
        if (Ec || !DirectoryExistsUTF16(Result.OutputDir)) {
            Result.Code = cCodeWriteFailed;
            Result.Reason = "cannot create folder " + UTF16ToUTF8(Result.OutputDir) +
                            (Ec ? ": " + Ec.message() : std::string());
            return;
        }
    }
    if (std::string Problem = FileProblem(Row.FileName); !Problem.empty()) {
        Result.Code = cCodeUnreadable;
        Result.Reason = std::move(Problem);
        return;
    }

    // The engine may keep the file open from the first page to the last of this row.
    if (First <= Last) Source.BeginRow(Index, Row);

    // A 64-bit counter: a range ending at the largest int must still end.
    for (int64_t P64 = First; P64 <= Last; ++P64) {
        const int Page = static_cast<int>(P64);
        TPageResult Text = Source.Page(Index, Row, Page);
        if (Text.Repaired) Result.Repaired = true;
        int Code = Text.Code;
        std::string Reason = Text.Message;
        // The engine answers a page the document does not have with empty
        // text and no code (with a reason, or none); the reason or the page
        // count tells that case apart from a page that is merely blank.
        if (Code == cCodeNone && Text.Text.empty()) {
            if (!Reason.empty()) {
                Code = cCodeUnreadable;
            } else if (Page < 1 || (Row.PageCount > 0 && Page > Row.PageCount)) {
                Code = cCodeUnreadable;
                Reason = "page " + std::to_string(Page) + " does not exist (the document has " +
                         std::to_string(Row.PageCount) + " pages)";
            }
        }
        if (Code != cCodeNone && Reason.empty()) Reason = DefaultReason(Code);

        // A page the engine could not deliver still gets its file, holding
        // only the byte-order mark, so the numbering of the folder has no gaps.
        try {
            if (FPageWriter) {
                FPageWriter->WritePage(Page, Text.Text);
            } else {
                const std::u16string Path =
                    WithTrailingDelimiter(Result.OutputDir) + DecimalText(Page) + u".txt";
                WritePageFile(Path, PageFileBytes(Text.Text, GetOutputEncoding()));
            }
        } catch (const std::exception& E) {
            // One unwritable page fails its file; the run goes on with the
            // next row.
            Result.Code = cCodeWriteFailed;
            Result.Reason = "page " + std::to_string(Page) + ": " + E.what();
            return;
        }

        if (Text.ReadByOCR) Result.OCRPages.push_back(Page);
        if (!Text.OCRProblem.empty())
            Result.OCRProblems.push_back({Page, cCodeNone, Text.OCRProblem});
        if ((Text.ReadByOCR || !Text.OCRProblem.empty()) && FObserver)
            FObserver->PageRecognized(Index, Page, Text.OCRProblem);
        if (Code != cCodeNone) {
            Result.FailedPages.push_back({Page, Code, Reason});
            if (FObserver) FObserver->PageFailed(Index, Page, Code, Reason);
        } else {
            ++Result.PagesWritten;
            if (FObserver) FObserver->PageDone(Index, Page);
        }
    }
}

} // namespace Orvane
