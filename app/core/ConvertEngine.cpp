/*
 * Implements the engine interface over the application wrapper, together with the path checks that
 * come before any read. LoadDocument checks the path with FileProblem, loads the whole file for
 * its page count and then drops the document. ExtractPage reads from the file held open between
 * BeginSharedFile and EndFile when both the name and the password match; otherwise it opens the
 * file for that one page. ProbeDocument loads the file once with the given password and once with
 * an unusual password, and the two results tell whether the file is encrypted.
 */
#include "core/ConvertEngine.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/OutputEncoding.h"
#include "facade/AppLibrary.h"
#include "facade/EngineFacade.h"

namespace Orvane {

std::string DefaultReason(int Code) {
    switch (Code) {
    case cCodeNone: return {};
    case cCodeUnreadable: return "the document cannot be read";
    case cCodePassword: return "a password is needed or the one given is wrong";
    case cCodeNoDirectAccess: return "the file's structure cannot be opened for reading by page";
    case cCodeWriteFailed: return "the output could not be written";
    }
    // A code without a case of its own keeps its number in the reason: 7 gives "failed with code
    // 7".
    return "failed with code " + std::to_string(Code);
}

bool FileExistsUTF16(const std::u16string& FileName) {
    return FileProblem(FileName).empty();
}

std::string FileProblem(const std::u16string& FileName) {
    if (FileName.empty()) return "no such file";
    std::error_code Ec;
    // The error_code overload keeps status from throwing. Any error it reports, such as a parent
    // folder that cannot be searched, counts as "no such file".
    const auto Status = std::filesystem::status(std::filesystem::path(UTF16ToUTF8(FileName)), Ec);
    if (Ec || !std::filesystem::exists(Status)) return "no such file";
    if (std::filesystem::is_directory(Status)) return "a folder, not a file";
    return {};
}

TPDFLibraryEngine::TPDFLibraryEngine(TPDFLibrary& ALibrary) : FLibrary(ALibrary) {}

TPDFLibraryEngine::TPDFLibraryEngine(std::unique_ptr<TPDFLibrary> AOwnLibrary)
    : FOwnLibrary(std::move(AOwnLibrary)), FLibrary(*FOwnLibrary) {}

TPDFLibraryEngine::~TPDFLibraryEngine() = default;

// The new wrapper takes this wrapper's forms, text mode and recognition settings, so a worker
// extracts pages the way this engine does. It starts with no file begun.
std::unique_ptr<TConvertEngine> TPDFLibraryEngine::CreateWorker() {
    auto Library = std::make_unique<TPDFLibrary>();
    Library->SetReadForms(FLibrary.ReadForms());
    Library->SetTextMode(FLibrary.TextMode());
    Library->Facade().ExtractionOptions().OCR = FLibrary.Facade().ExtractionOptions().OCR;
    Library->Facade().ExtractionOptions().OCRLanguages =
        FLibrary.Facade().ExtractionOptions().OCRLanguages;
    return std::make_unique<TPDFLibraryEngine>(std::move(Library));
}

void TPDFLibraryEngine::SetReadForms(bool Value) {
    FLibrary.SetReadForms(Value);
}

void TPDFLibraryEngine::SetTextMode(int Value) {
    FLibrary.SetTextMode(Value);
}

void TPDFLibraryEngine::SetOCR(int Mode, const std::string& Languages) {
    FLibrary.Facade().ExtractionOptions().OCR = Mode;
    FLibrary.Facade().ExtractionOptions().OCRLanguages = Languages;
}

TLoadResult TPDFLibraryEngine::LoadDocument(const std::u16string& FileName,
                                            const std::u16string& Password) {
    TLoadResult Result;
    // The wrapper answers a missing file with whatever code the previous
    // operation left, which may even be 0; say what happened instead.
    if (std::string Problem = FileProblem(FileName); !Problem.empty()) {
        Result.Code = cCodeUnreadable;
        Result.Message = std::move(Problem);
        return Result;
    }
    const int R = FLibrary.LoadDocumentFile(FileName, Password);
    if (R == 1) {
        Result.PageCount = FLibrary.PageCount();
        Result.Repaired = FLibrary.LastLoadRepaired();
        // Only the page count was wanted: drop the document again, or every
        // file of a long job would stay in memory until the wrapper goes.
        const int ID = FLibrary.SelectedDocument();
        if (ID > 0) FLibrary.RemoveDocument(ID);
        return Result;
    }
    // A failed load that still reports code 0 becomes unreadable, so a failure never comes back as
    // cCodeNone.
    Result.Code = R != cCodeNone ? R : cCodeUnreadable;
    Result.Message = FLibrary.LastLoadErrorMessage();
    if (Result.Message.empty()) Result.Message = DefaultReason(Result.Code);
    return Result;
}

TPageResult TPDFLibraryEngine::ExtractPage(const std::u16string& FileName,
                                           const std::u16string& Password, int Page, int Options) {
    TPageResult Result;
    // OCR details are filled in only on this path. The per-page file call leaves them at their
    // defaults.
    if (FFileOpen && FileName == FOpenFileName && Password == FOpenPassword) {
        Result.Text = FLibrary.ExtractPageText(Page, Options);
        const TBVDPageOCR& OCR = FLibrary.Facade().LastPageOCR();
        Result.ReadByOCR = OCR.Read;
        Result.OCRProblem = OCR.Problem;
        Result.OCRPage = OCR.Page;
    } else
        Result.Text = FLibrary.ExtractFilePageText(FileName, Password, Page, Options);
    Result.Code = FLibrary.LastErrorCode();
    Result.Repaired = FLibrary.LastPageRepaired();
    // Also without a code: a page the document does not have comes back as
    // empty text, code 0 and a reason.
    Result.Message = FLibrary.LastErrorMessage();
    // A reason the engine gave is kept as it is; DefaultReason only fills in an empty one.
    if (Result.Code != cCodeNone && Result.Message.empty())
        Result.Message = DefaultReason(Result.Code);
    return Result;
}

void TPDFLibraryEngine::BeginFile(const std::u16string& FileName, const std::u16string& Password) {
    BeginSharedFile(FileName, Password, nullptr);
}

void TPDFLibraryEngine::BeginSharedFile(const std::u16string& FileName,
                                        const std::u16string& Password,
                                        std::shared_ptr<TPDFSharedFontRecords> Fonts) {
    // A file that does not open is no error here: the pages report it, one by one.
    FLibrary.BeginFileExtraction(FileName, Password, std::move(Fonts));
    // These are set even when the wrapper could not open the file, so each page goes through
    // ExtractPageText and reports the failure itself.
    FFileOpen = true;
    FOpenFileName = FileName;
    FOpenPassword = Password;
}

void TPDFLibraryEngine::EndFile() {
    // The stored name and password are cleared first, so that no later ExtractPage can match the
    // file that is being closed.
    FFileOpen = false;
    FOpenFileName.clear();
    FOpenPassword.clear();
    FLibrary.EndFileExtraction();
}

TDocumentInfo ProbeDocument(TConvertEngine& Engine, const std::u16string& FileName,
                            const std::u16string& Password) {
    TDocumentInfo Info;
    std::string Problem = FileProblem(FileName);
    Info.Exists = Problem.empty();
    // A missing file or a folder stops here, before any load. Opens stays false and Encrypted
    // stays esUnknown.
    if (!Info.Exists) {
        Info.Code = cCodeUnreadable;
        Info.Message = std::move(Problem);
        return Info;
    }
    const TLoadResult Load = Engine.LoadDocument(FileName, Password);
    Info.Opens = Load.Code == cCodeNone;
    Info.PageCount = Load.PageCount;
    Info.Repaired = Load.Repaired;
    Info.Code = Load.Code;
    Info.Message = Load.Message;
    // When the given password fails for another reason, or the probe below returns any other code,
    // Encrypted stays esUnknown.
    if (Load.Code == cCodePassword) {
        // Only an encrypted file refuses a password.
        Info.Encrypted = TDocumentInfo::esYes;
    } else if (Load.Code == cCodeNone) {
        // A password that no real document is expected to use. The probe only asks whether the
        // file refuses it.
        constexpr char16_t cProbe[] = u"\u2063pdf2text probe \u2063 7f3a9c1e";
        const TLoadResult Probe = Engine.LoadDocument(FileName, cProbe);
        if (Probe.Code == cCodePassword)
            Info.Encrypted = TDocumentInfo::esYes;
        else if (Probe.Code == cCodeNone)
            Info.Encrypted = TDocumentInfo::esNo;
    }
    return Info;
}

} // namespace Orvane
