#include "python/ModuleDocument.h"

#include <cerrno>
#include <string>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

#include "core/HeapPages.h"
#include "facade/AppLibrary.h"
#include "facade/EngineFacade.h"
#include "syntax/ListsAndStreams.h"

namespace Orvane {

namespace {

// Engines kept idle per document for the next calls. Each holds the file open with its
// cross-reference data and fonts; more than the threads that read one document at once
// only cost memory, and a thread beyond them makes one afresh.
constexpr size_t cMaxIdleEngines = 16;

} // namespace

const TTextMode& FindTextMode(std::string_view Name) {
    std::string Known;
    for (const TTextMode& M : cTextModes) {
        if (Name == M.Name) {
            if (!M.Apply)
                throw std::invalid_argument("mode '" + std::string(Name) +
                                            "' is not available yet: use mode='content'");
            return M;
        }
        Known += Known.empty() ? "" : ", ";
        Known += M.Name;
    }
    throw std::invalid_argument("unknown mode '" + std::string(Name) + "' (" + Known + ")");
}

TModuleDocument::TModuleDocument(const std::u16string& Path, const std::u16string& Password)
    : FPath(Path) {
    Open(Password);
}

TModuleDocument::TModuleDocument(int AMemoryFile)
    : FPath(UTF8ToUTF16("/proc/self/fd/" + std::to_string(AMemoryFile))), FMemoryFile(AMemoryFile) {
}

std::unique_ptr<TModuleDocument> TModuleDocument::FromBytes(std::string_view Data,
                                                            const std::u16string& Password) {
    const int Fd = ::memfd_create("pdf2text-document", MFD_CLOEXEC);
    if (Fd < 0) throw std::system_error(errno, std::generic_category(), "memfd_create");
    // From here the document owns the descriptor and closes it however opening ends.
    std::unique_ptr<TModuleDocument> Doc(new TModuleDocument(Fd));
    size_t Done = 0;
    while (Done < Data.size()) {
        const ssize_t N = ::write(Fd, Data.data() + Done, Data.size() - Done);
        if (N < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "writing the document");
        }
        Done += static_cast<size_t>(N);
    }
    Doc->Open(Password);
    return Doc;
}

TModuleDocument::~TModuleDocument() {
    Close();
    // Every borrowed engine is back by now: the module keeps the document alive while it
    // extracts.
    ReleaseMemoryFile();
}

void TModuleDocument::Open(const std::u16string& Password) {
    if (FMemoryFile < 0 && !FileExistsUTF16(FPath)) throw EModuleFileMissing(FPath);
    TPDFLibraryEngine Engine(std::make_unique<TPDFLibrary>());
    const TDocumentInfo Probe = ProbeDocument(Engine, FPath, Password);
    if (!Probe.Opens) throw EModuleError(Probe.Code, Probe.Message);
    FPassword = Password;
    FPageCount = Probe.PageCount;
    FEncrypted = Probe.Encrypted == TDocumentInfo::esYes;
    FRepaired = Probe.Repaired;
    FFonts = TPDFLibrary::NewSharedFontRecords();
}

std::vector<std::pair<std::string, std::u16string>> TModuleDocument::Info() {
    std::lock_guard<std::mutex> Guard(FInfoLock);
    if (!FInfoRead) {
        TPDFLibrary Library;
        if (Library.LoadDocumentFile(FPath, FPassword) == 1) {
            FInfo = Library.DocumentInfo();
            Library.RemoveDocument(Library.SelectedDocument());
        }
        FInfoRead = true;
    }
    return FInfo;
}

std::unique_ptr<TPDFLibraryEngine> TModuleDocument::Borrow() {
    {
        std::lock_guard<std::mutex> Guard(FLock);
        if (FClosed) throw std::invalid_argument("the document is closed");
        ++FBorrowed;
        if (!FIdle.empty()) {
            auto Pick = FIdle.end() - 1;
            for (auto I = FIdle.begin(); I != FIdle.end(); ++I)
                if (I->Thread == std::this_thread::get_id()) Pick = I;
            std::unique_ptr<TPDFLibraryEngine> Engine = std::move(Pick->Engine);
            FIdle.erase(Pick);
            return Engine;
        }
    }
    try {
        auto Engine = std::make_unique<TPDFLibraryEngine>(std::make_unique<TPDFLibrary>());
        // A file that does not open is no error here: its pages report it.
        Engine->BeginSharedFile(FPath, FPassword, FFonts);
        return Engine;
    } catch (...) {
        GiveBack(nullptr);
        throw;
    }
}

void TModuleDocument::GiveBack(std::unique_ptr<TPDFLibraryEngine> Engine) {
    std::unique_lock<std::mutex> Guard(FLock);
    --FBorrowed;
    if (Engine && !FClosed && FIdle.size() < cMaxIdleEngines) {
        FIdle.push_back({std::this_thread::get_id(), std::move(Engine)});
        return;
    }
    const bool LastOut = FClosed && FBorrowed == 0;
    Guard.unlock();
    Engine.reset();
    if (LastOut) ReleaseMemoryFile();
}

std::u16string TModuleDocument::PageText(int Page, int Options, bool ReadForms,
                                         const TTextMode& Mode) {
    if (Page < 1 || Page > FPageCount)
        throw std::out_of_range("page " + std::to_string(Page) + " is not in the document (1 to " +
                                std::to_string(FPageCount) + ")");
    // A thread's first page: its heap in large pages, as the command line's workers have it.
    thread_local bool HeapAdvised = false;
    if (!HeapAdvised) {
        HeapAdvised = true;
        if (::gettid() != ::getpid()) AdviseThreadHeapLargePages();
    }
    std::unique_ptr<TPDFLibraryEngine> Engine = Borrow();
    TPageResult R;
    try {
        // Every call starts from the defaults, whatever the engine read last.
        TBVDExtractionOptions& Settings = Engine->Library().Facade().ExtractionOptions();
        Settings = TBVDExtractionOptions();
        Settings.ReadForms = ReadForms;
        Mode.Apply(Settings);
        R = Engine->ExtractPage(FPath, FPassword, Page, Options);
    } catch (...) {
        GiveBack(nullptr);
        throw;
    }
    GiveBack(std::move(Engine));
    // The engine answers a page it cannot find with empty text, no code and a reason.
    if (R.Code == cCodeNone && R.Text.empty() && !R.Message.empty()) R.Code = cCodeUnreadable;
    if (R.Code != cCodeNone)
        throw EModuleError(R.Code, R.Message.empty() ? DefaultReason(R.Code) : R.Message);
    return std::move(R.Text);
}

void TModuleDocument::Close() {
    std::vector<TIdleEngine> Idle;
    bool Release = false;
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FClosed = true;
        Idle.swap(FIdle);
        Release = FBorrowed == 0;
    }
    Idle.clear();
    if (Release) ReleaseMemoryFile();
}

bool TModuleDocument::Closed() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FClosed;
}

void TModuleDocument::ReleaseMemoryFile() {
    std::lock_guard<std::mutex> Guard(FLock);
    if (FMemoryFile >= 0) {
        ::close(FMemoryFile);
        FMemoryFile = -1;
    }
}

} // namespace Orvane
