/*
 * Wraps the engine facade in a single object that the application uses, forwarding nearly every
 * call unchanged. The constructor makes the facade and gives it one document before anything is
 * loaded. LoadDocumentFile adds a rule on top of the facade's load: it keeps a failed load's
 * message apart and removes the selected document. Extraction options are stored on the facade,
 * not in this wrapper, so the getters report what the facade holds.
 */
#include "facade/AppLibrary.h"

#include "facade/EngineFacade.h"
#include "fonts/FontCollection.h"

namespace Orvane {

TPDFLibrary::TPDFLibrary() : FPDFLib(std::make_unique<TOrvanePDFLibrary0911>()) {
    // The ID of this first document is kept in FDefaultDocumentID.
    FDefaultDocumentID = FPDFLib->NewDocument();
}

TPDFLibrary::~TPDFLibrary() = default;

int TPDFLibrary::LoadDocumentFile(const std::u16string& Path, const std::u16string& Pass) {
    // It is cleared first so that a successful load leaves LastLoadErrorMessage empty.
    FLastLoadErrorMessage.clear();
    const int Result = FPDFLib->LoadFromFile(Path, Pass);
    // Any nonzero result is the facade's success value and is passed through as it is; only a zero
    // result becomes an error code.
    if (Result != 0) return Result;
    // The code and message are read before RemoveDocument below, because that clean-up can reset
    // the facade's last error.
    const int Code = FPDFLib->LastErrorCode();
    FLastLoadErrorMessage = FPDFLib->LastErrorMessage();
    // A failed load adds no document: the selected one (normally the one
    // the previous successful load added) is dropped.
    if (FPDFLib->SelectedDocument() > 0) FPDFLib->RemoveDocument(FPDFLib->SelectedDocument());
    return Code;
}

int TPDFLibrary::PageCount() {
    return FPDFLib->PageCount();
}

std::vector<std::pair<std::string, std::u16string>> TPDFLibrary::DocumentInfo() {
    return FPDFLib->DocumentInfo();
}

std::u16string TPDFLibrary::ExtractFilePageText(const std::u16string& InputFileName,
                                                const std::u16string& Password, int Page,
                                                int Options) {
    return FPDFLib->ExtractFilePageText(InputFileName, Password, Page, Options);
}

int TPDFLibrary::BeginFileExtraction(const std::u16string& InputFileName,
                                     const std::u16string& Password,
                                     std::shared_ptr<TPDFSharedFontRecords> SharedFonts) {
    return FPDFLib->BeginFileExtraction(InputFileName, Password, std::move(SharedFonts));
}
std::shared_ptr<TPDFSharedFontRecords> TPDFLibrary::NewSharedFontRecords() {
    return std::make_shared<TPDFSharedFontRecords>();
}

std::u16string TPDFLibrary::ExtractPageText(int Page, int Options) {
    return FPDFLib->ExtractPageText(Page, Options);
}
void TPDFLibrary::EndFileExtraction() {
    FPDFLib->EndFileExtraction();
}

int TPDFLibrary::LastErrorCode() const {
    return FPDFLib->LastErrorCode();
}
bool TPDFLibrary::LastPageRepaired() const {
    return FPDFLib->LastPageRepaired();
}

bool TPDFLibrary::LastLoadRepaired() const {
    return FPDFLib->LastLoadRepaired();
}

std::string TPDFLibrary::LastErrorMessage() const {
    return FPDFLib->LastErrorMessage();
}
int TPDFLibrary::SelectedDocument() {
    return FPDFLib->SelectedDocument();
}
int TPDFLibrary::RemoveDocument(int DocumentID) {
    return FPDFLib->RemoveDocument(DocumentID);
}
int TPDFLibrary::DocumentCount() const {
    return FPDFLib->DocumentCount();
}

void TPDFLibrary::SetReadForms(bool Value) {
    // Stored on the facade's ExtractionOptions, so the setting stays in force for the extraction
    // calls that follow until it is set again.
    FPDFLib->ExtractionOptions().ReadForms = Value;
}

bool TPDFLibrary::ReadForms() const {
    return FPDFLib->ExtractionOptions().ReadForms;
}

// For example, tmLayout is stored as given, while any other integer, such as -1, is stored as
// tmContent.
void TPDFLibrary::SetTextMode(int Value) {
    // A value of no mode keeps content order: it is what every caller got before.
    FPDFLib->ExtractionOptions().TextMode =
        Value == tmReading || Value == tmLayout ? static_cast<TBVDTextMode>(Value) : tmContent;
}

int TPDFLibrary::TextMode() const {
    return FPDFLib->ExtractionOptions().TextMode;
}

} // namespace Orvane
