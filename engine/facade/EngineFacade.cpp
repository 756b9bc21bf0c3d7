/*
 * Keeps documents loaded whole from files or streams, owned by FDocs and handed out as integer
 * IDs, and keeps one of them selected for PageCount and DocumentInfo. An ID is cIDBase plus the
 * document's slot in FIntCasts, so IDOf and DocumentOf translate both ways, and SelectDocument,
 * SelectedDocument and RemoveDocument all go through them. Page text is read straight from a file
 * instead: ExtractFilePageText works per call, while BeginFileExtraction opens a session that
 * ExtractPageText reads until EndFileExtraction. Loading and extraction report failures through
 * FLastErrorCode and FLastErrorMessage rather than raising.
 */
#include "facade/EngineFacade.h"

#include "direct/DirectOpen.h"
#include "direct/PageSession.h"
#include "direct/PageText.h"
#include "facade/DocumentLoader.h"
#include "ocr/PageRecognizer.h"
#include "syntax/ListsAndStreams.h"
#include "text/WordOrder.h"

namespace Orvane {

namespace {

// IDs carry these high bits so that 0 and other small integers are never valid IDs; slot 3 of
// FIntCasts gives 0x58000003.
constexpr int cIDBase = 0x58000000;
// Takes the slot back out of an ID: 0x58000003 & cIDIndexMask is 3. The mask shares no bit with
// cIDBase, so any slot below 0x08000000 survives the round trip.
constexpr int cIDIndexMask = 0x07FFFFFF;

} // namespace

// Starts with one blank document selected, when its creation succeeds, so PageCount and
// DocumentInfo have a document from the start.
TBrevadoc::TBrevadoc() {
    NewDocument();
}

TBrevadoc::~TBrevadoc() = default;

// Returns the ID of Obj's existing slot, or appends a new slot for it; slots are never taken out,
// so an object keeps the same ID.
int TBrevadoc::IDOf(void* Obj) {
    for (size_t i = 0; i < FIntCasts.size(); ++i)
        if (FIntCasts[i] == Obj) return cIDBase + static_cast<int>(i);
    FIntCasts.push_back(Obj);
    return cIDBase + static_cast<int>(FIntCasts.size() - 1);
}

// Returns the slot's pointer only when some document in FDocs still has that address; an ID
// without cIDBase's bits, beyond the slot list, or whose address no document in FDocs has, gives
// nullptr.
TPDFDocument* TBrevadoc::DocumentOf(int ID) const {
    if ((ID & cIDBase) != cIDBase) return nullptr;
    const size_t Index = static_cast<size_t>(ID & cIDIndexMask);
    if (Index >= FIntCasts.size()) return nullptr;
    for (const auto& D : FDocs)
        if (D.get() == FIntCasts[Index]) return D.get();
    return nullptr;
}

// Appends a blank document and selects it, returning its ID; when creation throws, 0 is returned
// and the selection stays as it was.
int TBrevadoc::NewDocument() {
    FLastErrorCode = cErrNone;
    FLastErrorMessage.clear();
    try {
        auto Doc = std::make_unique<TPDFDocument>();
        Doc->CreateBlank();
        FDocs.push_back(std::move(Doc));
    } catch (...) {
        return 0;
    }
    FSelDoc = FDocs.back().get();
    return IDOf(FSelDoc);
}

// A missing file returns 0 before Load runs, so the last error is whatever the previous call left.
int TBrevadoc::LoadFromFile(const std::u16string& FileName, const std::u16string& Password) {
    if (!FileExists(FileName)) return 0;
    const int Result =
        Load([&](TPDFDocument& Doc) { return Doc.LoadFromFile(FileName, Password); });
    // Result 1 means Load kept and selected the new document, so FSelDoc is that document here.
    if (Result == 1 && FSelDoc) FSelDoc->SetSourceFileName(FileName);
    return Result;
}

int TBrevadoc::LoadFromStream(TBVDStream& InStream, const std::u16string& Password) {
    return Load([&](TPDFDocument& Doc) { return Doc.LoadFromStream(InStream, Password); });
}

int TBrevadoc::Load(const std::function<int(TPDFDocument&)>& Loader) {
    FLastErrorCode = cErrNone;
    FLastErrorMessage.clear();
    FLastLoadRepaired = false;
    std::unique_ptr<TPDFDocument> Doc;
    TBVDLoadResult Res = lrError;
    try {
        Doc = std::make_unique<TPDFDocument>();
        Res = static_cast<TBVDLoadResult>(Loader(*Doc));
    } catch (const std::exception& E) {
        Res = lrError;
        FLastErrorMessage = E.what();
    } catch (...) {
        Res = lrError;
    }
    switch (Res) {
    case lrOkay:
        // FLastLoadRepaired is set only here, so each failing branch leaves it false.
        FLastLoadRepaired = Doc->Repaired();
        FDocs.push_back(std::move(Doc));
        SelectDocument(IDOf(FDocs.back().get()));
        return 1;
    case lrWrongPassword:
        FLastErrorCode = cErrPassword;
        FLastErrorMessage = "password needed or wrong, or unsupported encryption";
        return 0;
    default:
        FLastErrorCode = cErrUnreadable;
        // Doc stays null when make_unique itself threw, hence the check before asking it for
        // LoadFailure.
        if (FLastErrorMessage.empty() && Doc) FLastErrorMessage = Doc->LoadFailure();
        if (FLastErrorMessage.empty()) FLastErrorMessage = "the document cannot be read";
        return 0;
    }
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

// Removing the only document first makes a blank one, which NewDocument also selects.
int TBrevadoc::RemoveDocument(int DocumentID) {
    TPDFDocument* D = DocumentOf(DocumentID);
    if (!D) return 0;
    if (FDocs.size() == 1) NewDocument();
    size_t I = 0;
    while (FDocs[I].get() != D) ++I;
    // A removed selected document passes the selection to the one before it, or to the next one
    // when it was first: with A, B, C, removing a selected A selects B, and removing a selected C
    // also selects B.
    if (FSelDoc == D) FSelDoc = FDocs[I == 0 ? 1 : I - 1].get();
    FDocs.erase(FDocs.begin() + static_cast<std::ptrdiff_t>(I));
    return 1;
}

// Catches any error and clamps a negative count, giving 0 either way without touching the last
// error.
int TBrevadoc::PageCount() {
    if (!FSelDoc) return 0;
    try {
        const int N = FSelDoc->PageCount();
        return N < 0 ? 0 : N;
    } catch (...) {
        return 0;
    }
}

std::vector<std::pair<std::string, std::u16string>> TBrevadoc::DocumentInfo() {
    std::vector<std::pair<std::string, std::u16string>> Entries;
    if (!FSelDoc) return Entries;
    try {
        const TPDFDictionary* Trailer = FSelDoc->Trailer();
        const auto* Info =
            PDFCast<TPDFDictionary>(Trailer ? Trailer->FindValueByKeyName("Info") : nullptr);
        if (!Info) return Entries;
        for (const TPDFEntry& E : Info->Entries) {
            // Entries without a key are passed over.
            if (!E.Key) continue;
            TPDFObject* Value = E.Value;
            // A reference is followed one level only; values of any other type, such as numbers or
            // arrays, are skipped.
            if (auto* Ref = PDFCast<TPDFIndRef>(Value)) Value = Ref->Obj();
            if (const auto* S = PDFCast<TPDFString>(Value))
                Entries.emplace_back(E.Key->Value(), S->AsTextString());
            else if (const auto* N = PDFCast<TPDFName>(Value))
                Entries.emplace_back(E.Key->Value(), UTF8ToUTF16(N->Value()));
        }
    } catch (...) {
        // A damaged information dictionary takes nothing from the document itself.
        Entries.clear();
    }
    return Entries;
}

namespace {

// The page routines report every failure through the last error and never raise: runs Body
// and turns an escaping exception into code cErrUnreadable with its message.
template <typename F> void CatchAll(int& Code, std::string& Message, F&& Body) {
    try {
        Body();
    } catch (const std::exception& E) {
        Code = cErrUnreadable;
        Message = E.what();
    } catch (...) {
        Code = cErrUnreadable;
        Message = "the document cannot be read";
    }
}

// The code and message of a page result; the message only with a failure code.
void TakeOutcome(const TVedadIVIPageText& R, int& Code, std::string& Message, bool& Repaired) {
    Repaired = R.Repaired;
    Code = R.Code;
    Message = R.Code != cErrNone ? R.Reason : std::string();
}

} // namespace

// Needs no session: the file name, the password forms and the options go straight to
// ExtractDirectPageText for the one page.
std::u16string TBrevadoc::ExtractFilePageText(const std::u16string& InputFileName,
                                              const std::u16string& Password, int Page,
                                              int Options) {
    FLastErrorCode = cErrNone;
    FLastErrorMessage.clear();
    FLastPageRepaired = false;
    std::u16string Text;
    CatchAll(FLastErrorCode, FLastErrorMessage, [&] {
        TVedadIVIPageText R = ExtractDirectPageText(InputFileName, PDFPasswordForms(Password), Page,
                                                    Options, &FDATextExtractOptions);
        TakeOutcome(R, FLastErrorCode, FLastErrorMessage, FLastPageRepaired);
        // Text takes the result's text whatever its code, so callers judge success by
        // LastErrorCode, not by an empty string.
        Text = std::move(R.Text);
    });
    return Text;
}

// The session is made on first use and kept; each later call opens the new file through the same
// session object. FLastPageRepaired comes from Open's outcome.
int TBrevadoc::BeginFileExtraction(const std::u16string& InputFileName,
                                   const std::u16string& Password,
                                   std::shared_ptr<TPDFSharedFontRecords> SharedFonts) {
    FLastErrorCode = cErrNone;
    FLastErrorMessage.clear();
    CatchAll(FLastErrorCode, FLastErrorMessage, [&] {
        if (!FPageSession) FPageSession = std::make_unique<TVedadIVIPageSession>();
        TakeOutcome(
            FPageSession->Open(InputFileName, PDFPasswordForms(Password), std::move(SharedFonts)),
            FLastErrorCode, FLastErrorMessage, FLastPageRepaired);
    });
    // The code just recorded: cErrNone when the file opened.
    return FLastErrorCode;
}

std::u16string TBrevadoc::ExtractPageText(int Page, int Options) {
    // Recognition state is reset first so that a failing page never shows the previous page's
    // recognised words.
    FLastPageOCR = TBVDPageOCR();
    FLastErrorCode = cErrNone;
    FLastErrorMessage.clear();
    FLastPageRepaired = false;
    std::u16string Text;
    CatchAll(FLastErrorCode, FLastErrorMessage, [&] {
        // A session that is missing or not active gives cErrUnreadable with its own message.
        if (!FPageSession || !FPageSession->Active()) {
            FLastErrorCode = cErrUnreadable;
            FLastErrorMessage = "no file open for extraction";
            return;
        }
        TVedadIVIPageText R = FPageSession->PageText(Page, Options, &FDATextExtractOptions);
        TakeOutcome(R, FLastErrorCode, FLastErrorMessage, FLastPageRepaired);
        Text = std::move(R.Text);
        // Recognition runs only when OCR is enabled and the text layer was read without error; it
        // may replace Text.
        if (FDATextExtractOptions.OCR != ocrOff && R.Code == cErrNone)
            RecognizeScan(Page, Options, Text);
    });
    return Text;
}

// Called only inside ExtractPageText's CatchAll, so exceptions that are not std::exception still
// end up there as an unreadable page.
void TBrevadoc::RecognizeScan(int Page, int Options, std::u16string& Text) {
    FLastPageOCR = TBVDPageOCR();
    TVedadIVIDocument* Doc = FPageSession->Document();
    const bool WordBoxes = Options == cWordBoxesTSV || Options == cWordBoxesJSON;
    // Only options 0, 1, 2 and the two word-box forms go to recognition; any other value keeps the
    // text layer's text.
    if (!Doc || (Options != 0 && Options != 1 && Options != 2 && !WordBoxes)) return;
    try {
        // The recogniser is rebuilt only when OCRLanguages differs from the list it was made with.
        if (!FRecognizer || FRecognizerLanguages != FDATextExtractOptions.OCRLanguages) {
            FRecognizer = std::make_unique<TPDFPageRecognizer>(FDATextExtractOptions.OCRLanguages);
            FRecognizerLanguages = FDATextExtractOptions.OCRLanguages;
        }
        auto Result = std::make_shared<TPDFOCRPage>();
        const auto Mode = static_cast<TPDFOCRMode>(FDATextExtractOptions.OCR);
        // On false, Read stays false and Problem empty, as reset above.
        if (!FRecognizer->ReadPage(*Doc, FPageSession->PageRef(Page), Text, Mode, *Result)) return;
        // Content order keeps Tesseract's own; the other modes and the word boxes order the
        // recognised words as they order a text layer's.
        const TBVDTextMode TextMode = FDATextExtractOptions.TextMode;
        if (Options == 1 || Options == 2)
            Text = PDFOCRRecords(*Result);
        else if (Options == 0 && TextMode == tmContent)
            Text = Result->Text;
        else
            Text = WordsInModeOrder(PDFOCRPageWords(*Result), TextMode, Options, {}, Page,
                                    Result->Left, Result->Top);
        // Read and Page are set only after Text has been replaced, so an exception while ordering
        // words leaves Read false.
        FLastPageOCR.Read = true;
        FLastPageOCR.Page = std::move(Result);
    } catch (const std::bad_alloc&) {
        FLastPageOCR.Problem = "out of memory";
    } catch (const std::exception& E) {
        FLastPageOCR.Problem = E.what();
    }
}

// Only closes the session; the session object and the recogniser are kept for the next
// BeginFileExtraction.
void TBrevadoc::EndFileExtraction() {
    if (FPageSession) FPageSession->Close();
}

} // namespace Orvane
