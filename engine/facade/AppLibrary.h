// The application's one engine object: a thin wrapper over the facade that
// speaks the application's strings (UTF-16) and adds the clean-up rule of
// loading. Everything else is forwarded.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Orvane {

class TBrevadoc;
class TPDFSharedFontRecords;

class TPDFLibrary {
public:
    TPDFLibrary();
    ~TPDFLibrary();
    TPDFLibrary(const TPDFLibrary&) = delete;
    TPDFLibrary& operator=(const TPDFLibrary&) = delete;

    // Loads the whole file: 1 when it opened (it is then the selected
    // document), else an error code: 404 password needed or wrong, 401 not
    // readable, or the code of the previous operation when the file is
    // missing or cannot be opened.
    int LoadDocumentFile(const std::u16string& Path, const std::u16string& Pass);
    // Page count of the selected document.
    int PageCount();
    // The selected document's information entries: see TBrevadoc::DocumentInfo.
    std::vector<std::pair<std::string, std::u16string>> DocumentInfo();
    // Text of one page (1-based) straight from the file; empty on any
    // failure, with LastErrorCode() telling why (0 none, 401 unreadable,
    // 404 password, 409 no direct access). Never raises.
    std::u16string ExtractFilePageText(const std::u16string& InputFileName,
                                       const std::u16string& Password, int Page, int Options);
    // The same for many pages of one file, opened once: see TBrevadoc.
    int BeginFileExtraction(const std::u16string& InputFileName, const std::u16string& Password,
                            std::shared_ptr<TPDFSharedFontRecords> SharedFonts = nullptr);
    // Empty font records for the wrappers that read one file on several threads at once, each
    // handed to its BeginFileExtraction; callers need not know the font layer to make them.
    static std::shared_ptr<TPDFSharedFontRecords> NewSharedFontRecords();
    std::u16string ExtractPageText(int Page, int Options);
    void EndFileExtraction();
    int LastErrorCode() const;
    // A short human-readable reason for the last failure (never contains
    // the password); empty when there was none.
    std::string LastErrorMessage() const;
    // Why the last LoadDocumentFile failed (never contains the password); empty after one
    // that succeeded. Kept apart from LastErrorMessage, which the clean-up after a failed load
    // resets when it has to make a blank document.
    const std::string& LastLoadErrorMessage() const { return FLastLoadErrorMessage; }
    // The last LoadDocumentFile that succeeded had to rebuild a damaged file.
    bool LastLoadRepaired() const;
    // The last page extracted came from a damaged file that was rebuilt.
    bool LastPageRepaired() const;

    // Whether page text includes form XObjects and annotation appearances; off until set.
    void SetReadForms(bool Value);
    bool ReadForms() const;
    // The order page text is written in; content order until set.
    void SetTextMode(int Value);
    int TextMode() const;

    int SelectedDocument();
    int RemoveDocument(int DocumentID);
    int DocumentCount() const;

    TBrevadoc& Facade() { return *FPDFLib; }

private:
    std::unique_ptr<TBrevadoc> FPDFLib;
    int FDefaultDocumentID = 0;
    std::string FLastLoadErrorMessage;
};

} // namespace Orvane
