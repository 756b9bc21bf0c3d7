/*
 * Extracts the text of one page from a PDF stream or file through the direct-access reader. The
 * stream version builds the reader, then the information object, then the document, and stops
 * early if the header, trailer or password fails. It then finds the page and extracts its text.
 * Any exception becomes a ptUnreadable result carrying its message. The file-name version opens
 * the file and passes it to the stream version.
 */
#include "direct/OrvanePDFLibraryPageText.h"

#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "direct/OrvanePDFLibrarySmartAccess.h"
#include "direct/OrvanePDFLibrarySmartAccessDocument.h"
#include "direct/OrvanePDFLibrarySmartAccessInfo.h"
#include "syntax/OrvanePDFLibraryExtra.h"

namespace Orvane {

namespace {

// Builds a result that carries only a code and a reason; Text stays empty.
TVedadIVIPageText Failure(int Code, std::string Reason) {
    TVedadIVIPageText Result;
    Result.Code = Code;
    Result.Reason = std::move(Reason);
    return Result;
}

TVedadIVIPageText ExtractFromStream(TBVDStream& Stream, const std::string& Password, int Page,
                                    int Options, const TBVDExtractionOptions* ExtractOptions) {
    // Declared in this order so that they go in the opposite one: document, information,
    // reader.
    TVedadIVIReader Reader(&Stream);
    if (Reader.ErrorCode() == ecBadHeader) return Failure(ptNoDirectAccess, "no PDF header");
    if (Reader.ErrorCode() != ecNone)
        return Failure(ptNoDirectAccess, "cross-reference data or trailer unreadable");

    TVedadIVIInfo Info(&Reader, std::string(), false);
    // A refused password and an unknown encryption scheme both fail with ptPassword; an
    // unencrypted document falls through.
    switch (Info.Encrypted()) {
    case spEncrypted:
        if (Info.CheckPassword(Password)) break;
        // R stays 0 for every dictionary the handler does not support.
        return Failure(ptPassword,
                       Info.Encryption().R == 0 ? "unsupported encryption" : "password refused");
    case spUnknownEncryption: return Failure(ptPassword, "unsupported encryption");
    case spDecrypted: break;
    }
    // Reached for unencrypted documents too, where no password was checked.
    Info.SetPassword(Password);
    Info.GetBasic();

    TVedadIVIDocument Document(&Reader);
    Document.SetSmartInfo(&Info);
    TPDFIndRef* PageRef = Document.FindPage(Page);
    TVedadIVIPageText Result;
    // A missing page is not given a failure code: Code stays as constructed and Text stays empty,
    // so only Reason tells it apart.
    if (!PageRef) {
        Result.Reason = "page not found";
        return Result;
    }
    Result.Text = Document.ExtractPageText(PageRef, Options, ExtractOptions);
    return Result;
}

} // namespace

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
        // Opened for reading while denying other writers; a constructor failure becomes a
        // ptUnreadable result.
        Stream = std::make_unique<TBrevadocWideFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    } catch (const std::exception& E) {
        return Failure(ptUnreadable, E.what());
    } catch (...) {
        return Failure(ptUnreadable, "cannot open the file");
    }
    // Stream lives until this call returns, so it outlives the reader, as the reader requires.
    return ExtractDirectPageText(*Stream, Password, Page, Options, ExtractOptions);
}

} // namespace Orvane
