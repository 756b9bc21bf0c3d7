/*
 * Gives TBrevadoc a body in which TPDFDocument is an empty class. Document bookkeeping works: IDs,
 * selection and removal follow the rules of the methods below. Each load and ExtractFilePageText
 * sets cErrUnreadable with a fixed message and returns 0 or empty text.
 */
#include "facade/OrvanePDFLibrary0911.h"

// Provisional facade: the document loader and the page reader are not wired
// in yet, so every operation reports that the file cannot be read.

namespace Orvane {

class TPDFDocument {};

TBrevadoc::TBrevadoc() {
    NewDocument();
}
TBrevadoc::~TBrevadoc() = default;

int TBrevadoc::IDOf(void* Obj) {
    for (size_t i = 0; i < FIntCasts.size(); ++i)
        if (FIntCasts[i] == Obj) return 0x58000000 + static_cast<int>(i);
    FIntCasts.push_back(Obj);
    return 0x58000000 + static_cast<int>(FIntCasts.size() - 1);
}

TPDFDocument* TBrevadoc::DocumentOf(int ID) const {
    // An ID must carry every bit of 0x58000000; the low 27 bits name the slot, so 0x58000002 is
    // slot 2.
    if ((ID & 0x58000000) != 0x58000000) return nullptr;
    const size_t Index = static_cast<size_t>(ID & 0x07FFFFFF);
    if (Index >= FIntCasts.size()) return nullptr;
    for (const auto& D : FDocs)
        if (D.get() == FIntCasts[Index]) return D.get();
    return nullptr;
}

// Clears only the error code; the message stays from the previous call.
int TBrevadoc::NewDocument() {
    FLastErrorCode = 0;
    FDocs.push_back(std::make_unique<TPDFDocument>());
    FSelDoc = FDocs.back().get();
    return IDOf(FSelDoc);
}

int TBrevadoc::LoadFromFile(const std::u16string&, const std::u16string&) {
    FLastErrorCode = cErrUnreadable;
    FLastErrorMessage = "not implemented";
    return 0;
}

int TBrevadoc::LoadFromStream(TBVDStream&, const std::u16string&) {
    FLastErrorCode = cErrUnreadable;
    FLastErrorMessage = "not implemented";
    return 0;
}

int TBrevadoc::SelectDocument(int DocumentID) {
    TPDFDocument* D = DocumentOf(DocumentID);
    if (!D) return 0;
    FSelDoc = D;
    return 1;
}

int TBrevadoc::SelectedDocument() {
    return FSelDoc ? IDOf(FSelDoc) : 0;
}

// Removing the only document first appends a blank one, which becomes selected; otherwise a
// removed selected document hands the selection to its predecessor, or to its successor when it
// was first.
int TBrevadoc::RemoveDocument(int DocumentID) {
    TPDFDocument* D = DocumentOf(DocumentID);
    if (!D) return 0;
    if (FDocs.size() == 1) NewDocument();
    size_t I = 0;
    while (FDocs[I].get() != D) ++I;
    if (FSelDoc == D) FSelDoc = FDocs[I == 0 ? 1 : I - 1].get();
    FDocs.erase(FDocs.begin() + static_cast<std::ptrdiff_t>(I));
    return 1;
}

// Reports one page whatever document is selected, and sets no error.
int TBrevadoc::PageCount() {
    return 1;
}

std::u16string TBrevadoc::ExtractFilePageText(const std::u16string&, const std::u16string&, int,
                                              int) {
    FLastErrorCode = cErrUnreadable;
    FLastErrorMessage = "not implemented";
    return {};
}

} // namespace Orvane
