#include "direct/PageText.h"

#include <exception>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "direct/DirectReader.h"
#include "direct/DirectDocument.h"
#include "direct/DirectInfo.h"
#include "syntax/ListsAndStreams.h"

namespace Orvane {

namespace {

TVedadIVIPageText Failure(int Code, std::string Reason) {
    TVedadIVIPageText Result;
    Result.Code = Code;
    Result.Reason = std::move(Reason);
    return Result;
}

TVedadIVIPageText ExtractWithReader(TVedadIVIReader& Reader, const std::string& Password, int Page,
                                    int Options, const TBVDExtractionOptions* ExtractOptions);

TVedadIVIPageText ExtractFromStream(TBVDStream& Stream, const std::string& Password, int Page,
                                    int Options, const TBVDExtractionOptions* ExtractOptions) {
    TVedadIVIReader Reader(&Stream);
    TVedadIVIPageText Result = ExtractWithReader(Reader, Password, Page, Options, ExtractOptions);
    Result.Repaired = Reader.Repaired();
    return Result;
}

TVedadIVIPageText ExtractWithReader(TVedadIVIReader& Reader, const std::string& Password, int Page,
                                    int Options, const TBVDExtractionOptions* ExtractOptions) {
    // Declared in this order so that they go in the opposite one: document, information.
    if (Reader.ErrorCode() == ecBadHeader) return Failure(ptNoDirectAccess, "no PDF header");
    if (Reader.ErrorCode() != ecNone)
        return Failure(ptNoDirectAccess, "cross-reference data or trailer unreadable");

    TVedadIVIInfo Info(&Reader, std::string(), false);
    switch (Info.Encrypted()) {
    case spEncrypted:
        if (Info.CheckPassword(Password)) break;
        // R stays 0 for every dictionary the handler does not support.
        return Failure(ptPassword,
                       Info.Encryption().R == 0 ? "unsupported encryption" : "password refused");
    case spUnknownEncryption: return Failure(ptPassword, "unsupported encryption");
    case spDecrypted: break;
    }
    Info.SetPassword(Password);
    Info.GetBasic();

    TVedadIVIDocument Document(&Reader);
    Document.SetSmartInfo(&Info);
    TPDFIndRef* PageRef = Document.FindPage(Page);
    TVedadIVIPageText Result;
    if (PageRef) Result.Text = Document.ExtractPageText(PageRef, Options, ExtractOptions, Page);
    // A damaged file's page that lost its objects fails; one that is merely empty does not.
    if (Reader.Repaired() && Result.Text.empty()) {
        const std::string Lost = PDFDamagedPageReason(Reader, PageRef, Page, Info.PageCount());
        if (!Lost.empty()) return Failure(ptUnreadable, Lost);
    }
    if (!PageRef) Result.Reason = "page not found";
    return Result;
}

} // namespace

std::string PDFDamagedPageReason(TVedadIVIReader& Reader, TPDFIndRef* PageRef, int Page,
                                 int PageCount) {
    if (!PageRef)
        return Page >= 1 && Page <= PageCount ? "page lost in the damaged file" : std::string();
    TPDFStructure Temp;
    auto* Dict = PDFCast<TPDFDictionary>(Reader.GetObject(PageRef->ObjNum, &Temp));
    if (!Dict) return "page lost in the damaged file";
    TPDFObject* Contents = Dict->FindValueByKeyName("Contents", false);
    std::vector<TPDFIndRef*> Refs;
    if (auto* Ref = PDFCast<TPDFIndRef>(Contents)) {
        // A reference to an array of streams is followed once.
        if (!Reader.HasObject(Ref->ObjNum)) return "page content lost in the damaged file";
        TPDFObject* Target = Reader.GetObject(Ref->ObjNum, &Temp);
        if (auto* Array = PDFCast<TPDFArray>(Target))
            Contents = Array;
        else
            Refs.push_back(Ref);
    }
    if (auto* Array = PDFCast<TPDFArray>(Contents))
        for (TPDFObject* Item : Array->Items)
            if (auto* Ref = PDFCast<TPDFIndRef>(Item)) Refs.push_back(Ref);
    for (TPDFIndRef* Ref : Refs)
        if (!Reader.HasObject(Ref->ObjNum) ||
            !PDFIs<TPDFStream>(Reader.GetObject(Ref->ObjNum, &Temp)))
            return "page content lost in the damaged file";
    return {};
}

TVedadIVIPageText ExtractDirectPageText(TBVDStream& Stream, const std::string& Password, int Page,
                                        int Options, const TBVDExtractionOptions* ExtractOptions) {
    try {
        return ExtractFromStream(Stream, Password, Page, Options, ExtractOptions);
    } catch (const std::bad_alloc&) {
        return Failure(ptUnreadable, "out of memory");
    } catch (const std::exception& E) {
        return Failure(ptUnreadable, E.what());
    } catch (...) {
        return Failure(ptUnreadable, "unexpected error");
    }
}

TVedadIVIPageText ExtractDirectPageText(const std::u16string& FileName, const std::string& Password,
                                        int Page, int Options,
                                        const TBVDExtractionOptions* ExtractOptions) {
    // A file that is missing or cannot be opened fails like an unreadable one.
    std::unique_ptr<TBrevadocWideFileStream> Stream;
    try {
        Stream = std::make_unique<TBrevadocWideFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    } catch (const std::exception& E) {
        return Failure(ptUnreadable, E.what());
    } catch (...) {
        return Failure(ptUnreadable, "cannot open the file");
    }
    return ExtractDirectPageText(*Stream, Password, Page, Options, ExtractOptions);
}

} // namespace Orvane
