/*
 * Reads one page's text from a PDF stream or file and turns every outcome, exceptions included,
 * into a TVedadIVIPageText. PDFOpenDirect opens the stream and judges the password; a
 * TVedadIVIDocument then finds the page and extracts its text. When the cross-reference data had
 * to be rebuilt and the text came out empty, PDFDamagedPageReason decides whether the page's
 * objects were lost, which is an error, or the page simply has no text. The single-password and
 * file-name overloads only wrap their arguments and delegate to the stream overload that takes a
 * password list.
 */
#include "direct/PageText.h"

#include <exception>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "direct/DirectReader.h"
#include "direct/DirectDocument.h"
#include "direct/DirectInfo.h"
#include "direct/DirectOpen.h"
#include "syntax/ListsAndStreams.h"

namespace Orvane {

namespace {

TVedadIVIPageText ExtractFromStream(TBVDStream& Stream, const std::vector<std::string>& Passwords,
                                    int Page, int Options,
                                    const TBVDExtractionOptions* ExtractOptions) {
    TVedadIVIOpenFile File;
    TVedadIVIPageText Opened = PDFOpenDirect(Stream, Passwords, File);
    // A failed open still reports whether the reader rebuilt the cross-reference data, when a
    // reader was created.
    if (Opened.Code != ptOkay) {
        if (File.Reader) Opened.Repaired = File.Reader->Repaired();
        return Opened;
    }
    TVedadIVIReader& Reader = *File.Reader;
    TVedadIVIInfo& Info = *File.Info;

    // Document only borrows Reader and Info; File owns them and, being declared first, outlives
    // Document.
    TVedadIVIDocument Document(&Reader);
    Document.SetSmartInfo(&Info);
    TPDFIndRef* PageRef = Document.FindPage(Page);
    TVedadIVIPageText Result;
    if (PageRef) Result.Text = Document.ExtractPageText(PageRef, Options, ExtractOptions, Page);
    // A damaged file's page that lost its objects fails; one that is merely empty does not.
    if (Reader.Repaired() && Result.Text.empty()) {
        const std::string Lost = PDFDamagedPageReason(Reader, PageRef, Page, Info.PageCount());
        if (!Lost.empty()) {
            TVedadIVIPageText Failed = PDFPageFailure(ptUnreadable, Lost);
            Failed.Repaired = true;
            return Failed;
        }
    }
    // A page that is not found keeps code ptOkay, with empty text and only a reason.
    if (!PageRef) Result.Reason = "page not found";
    Result.Repaired = Reader.Repaired();
    return Result;
}

} // namespace

TVedadIVIPageText PDFPageFailure(int Code, std::string Reason) {
    TVedadIVIPageText Result;
    Result.Code = Code;
    Result.Reason = std::move(Reason);
    return Result;
}

std::string PDFDamagedPageReason(TVedadIVIReader& Reader, TPDFIndRef* PageRef, int Page,
                                 int PageCount) {
    TPDFStructure Temp;
    if (!PageRef) {
        // A page number outside 1..PageCount is simply absent, not lost: with PageCount 5, page 7
        // gives an empty reason, so the caller reports "page not found".
        if (Page < 1 || Page > PageCount) return {};
        // A page-tree root without kids never led to a page: nothing was lost, the document
        // simply has none to give.
        TPDFDictionary* Root = Reader.FindDict("Root");
        TPDFObject* Pages = Root ? Root->FindValueByKeyName("Pages", false) : nullptr;
        // /Pages may be an indirect reference; it is resolved once before its /Kids are looked at.
        if (auto* Ref = PDFCast<TPDFIndRef>(Pages)) Pages = Reader.GetObject(Ref->ObjNum, &Temp);
        if (auto* Dict = PDFCast<TPDFDictionary>(Pages);
            Dict && !Dict->FindValueByKeyName("Kids", false))
            return {};
        return "page lost in the damaged file";
    }
    auto* Dict = PDFCast<TPDFDictionary>(Reader.GetObject(PageRef->ObjNum, &Temp));
    if (!Dict) return "page lost in the damaged file";
    TPDFObject* Contents = Dict->FindValueByKeyName("Contents", false);
    std::vector<TPDFIndRef*> Refs;
    // A single indirect /Contents either names an array, whose items are then checked in its
    // place, or is itself the one stream to check.
    if (auto* Ref = PDFCast<TPDFIndRef>(Contents)) {
        // A reference to an array of streams is followed once.
        if (!Reader.HasObject(Ref->ObjNum)) return "page content lost in the damaged file";
        TPDFObject* Target = Reader.GetObject(Ref->ObjNum, &Temp);
        if (auto* Array = PDFCast<TPDFArray>(Target))
            Contents = Array;
        else
            Refs.push_back(Ref);
    }
    // Only indirect items of a contents array are checked; direct items are passed over.
    if (auto* Array = PDFCast<TPDFArray>(Contents))
        for (TPDFObject* Item : Array->Items)
            if (auto* Ref = PDFCast<TPDFIndRef>(Item)) Refs.push_back(Ref);
    // Every referenced content object must exist and be a stream; one missing or of another kind
    // marks the page as lost.
    for (TPDFIndRef* Ref : Refs)
        if (!Reader.HasObject(Ref->ObjNum) ||
            !PDFIs<TPDFStream>(Reader.GetObject(Ref->ObjNum, &Temp)))
            return "page content lost in the damaged file";
    return {};
}

TVedadIVIPageText ExtractDirectPageText(TBVDStream& Stream, const std::string& Password, int Page,
                                        int Options, const TBVDExtractionOptions* ExtractOptions) {
    // The single password becomes a one-element list, so only that form is tried.
    return ExtractDirectPageText(Stream, std::vector<std::string>{Password}, Page, Options,
                                 ExtractOptions);
}

TVedadIVIPageText ExtractDirectPageText(TBVDStream& Stream,
                                        const std::vector<std::string>& Passwords, int Page,
                                        int Options, const TBVDExtractionOptions* ExtractOptions) {
    try {
        return ExtractFromStream(Stream, Passwords, Page, Options, ExtractOptions);
    } catch (const std::bad_alloc&) {
        return PDFPageFailure(ptUnreadable, "out of memory");
    } catch (const std::exception& E) {
        return PDFPageFailure(ptUnreadable, E.what());
    } catch (...) {
        return PDFPageFailure(ptUnreadable, "unexpected error");
    }
}

TVedadIVIPageText ExtractDirectPageText(const std::u16string& FileName, const std::string& Password,
                                        int Page, int Options,
                                        const TBVDExtractionOptions* ExtractOptions) {
    return ExtractDirectPageText(FileName, std::vector<std::string>{Password}, Page, Options,
                                 ExtractOptions);
}

TVedadIVIPageText ExtractDirectPageText(const std::u16string& FileName,
                                        const std::vector<std::string>& Passwords, int Page,
                                        int Options, const TBVDExtractionOptions* ExtractOptions) {
    // A file that is missing or cannot be opened fails like an unreadable one.
    std::unique_ptr<TBrevadocWideFileStream> Stream;
    try {
        // Opening the file can throw; that failure is reported like an unreadable document, with
        // the exception's text as the reason.
        Stream = std::make_unique<TBrevadocWideFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    } catch (const std::exception& E) {
        return PDFPageFailure(ptUnreadable, E.what());
    } catch (...) {
        return PDFPageFailure(ptUnreadable, "cannot open the file");
    }
    // The stream is owned here and is closed only after the extraction has returned.
    return ExtractDirectPageText(*Stream, Passwords, Page, Options, ExtractOptions);
}

} // namespace Orvane
