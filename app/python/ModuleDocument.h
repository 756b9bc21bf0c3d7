// A PDF document as the Python module holds it: what opening it told (page count,
// encryption, repair), and the engines that read its pages. An engine keeps the file open
// from page to page and serves one call at a time; a call borrows an idle one or makes a
// new one, so threads reading one document at once each get their own engine and share the
// fonts the others have analysed. Nothing here knows Python: the module turns the errors
// into its exceptions.
#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/ConvertEngine.h"
#include "facade/EngineFacade.h"

namespace Orvane {

class TPDFSharedFontRecords;

// A failure with the engine's code (see core/ConvertEngine.h) and its reason.
class EModuleError : public std::runtime_error {
public:
    EModuleError(int ACode, const std::string& AMessage)
        : std::runtime_error(AMessage), FCode(ACode) {}
    int Code() const { return FCode; }

private:
    int FCode;
};

// The file to open does not exist.
class EModuleFileMissing : public EModuleError {
public:
    explicit EModuleFileMissing(const std::u16string& APath)
        : EModuleError(cCodeUnreadable, "no such file"), FPath(APath) {}
    const std::u16string& Path() const { return FPath; }

private:
    std::u16string FPath;
};

// A text mode by name. Apply sets the extraction options of the mode on top of the defaults;
// a mode the engine does not make yet has none and is refused by name until it does.
struct TTextMode {
    const char* Name;
    void (*Apply)(TBVDExtractionOptions& Options);
};

inline constexpr TTextMode cTextModes[] = {
    {"content", [](TBVDExtractionOptions&) {}},
    {"reading", [](TBVDExtractionOptions& O) { O.TextMode = tmReading; }},
    {"layout", [](TBVDExtractionOptions& O) { O.TextMode = tmLayout; }},
};

// The mode of that name; raises std::invalid_argument for a name that is no mode or a mode
// the engine does not make yet.
const TTextMode& FindTextMode(std::string_view Name);

class TModuleDocument {
public:
    // Loads the file whole with Password, as the command line does before converting it.
    // Raises EModuleError when it does not open (missing, damaged, password refused).
    TModuleDocument(const std::u16string& Path, const std::u16string& Password);
    // The same for a document held in memory: its bytes go into an anonymous memory file,
    // which the engine reads like any other.
    static std::unique_ptr<TModuleDocument> FromBytes(std::string_view Data,
                                                      const std::u16string& Password);
    ~TModuleDocument();
    TModuleDocument(const TModuleDocument&) = delete;
    TModuleDocument& operator=(const TModuleDocument&) = delete;

    int PageCount() const { return FPageCount; }
    bool Encrypted() const { return FEncrypted; }
    bool Repaired() const { return FRepaired; }
    const std::u16string& Path() const { return FPath; }
    // The information dictionary's entries, read on the first call.
    std::vector<std::pair<std::string, std::u16string>> Info();

    // Page Page's text with the extraction Options (0 plain text, 2 records). Raises
    // std::out_of_range for a page the document does not have, std::invalid_argument once
    // closed, and EModuleError when the engine cannot deliver the page. Safe to call from
    // many threads at once.
    std::u16string PageText(int Page, int Options, bool ReadForms, const TTextMode& Mode);

    // Lets the file go: idle engines at once, engines still extracting when they finish.
    void Close();
    bool Closed() const;

private:
    explicit TModuleDocument(int AMemoryFile);
    void Open(const std::u16string& Password);
    std::unique_ptr<TPDFLibraryEngine> Borrow();
    void GiveBack(std::unique_ptr<TPDFLibraryEngine> Engine);
    void ReleaseMemoryFile();

    std::u16string FPath;
    std::u16string FPassword;
    int FPageCount = 0;
    bool FEncrypted = false;
    bool FRepaired = false;
    std::shared_ptr<TPDFSharedFontRecords> FFonts;

    mutable std::mutex FLock;
    // Idle engines with the thread that used each last: a thread gets its own back when it
    // is idle, with the objects and pages it read still in its caches.
    struct TIdleEngine {
        std::thread::id Thread;
        std::unique_ptr<TPDFLibraryEngine> Engine;
    };
    std::vector<TIdleEngine> FIdle;
    int FBorrowed = 0;
    bool FClosed = false;
    std::mutex FInfoLock;
    bool FInfoRead = false;
    std::vector<std::pair<std::string, std::u16string>> FInfo;
    // The anonymous file behind a document opened from bytes; -1 for a file on disk.
    int FMemoryFile = -1;
};

} // namespace Orvane
