// One page's text straight from a PDF file, the way the converter asks for it: open the file,
// read its cross-reference data, judge the encryption and the password, find the page, join
// its content and run the text extractor over it. Nothing is kept between calls.
//
// The result carries the facade's last-error code and a short reason for logs and tests (the
// reason never holds the password). Nothing escapes as an exception: a damaged file or page
// gives a code, never a crash.
#pragma once

#include <string>
#include <vector>

#include "syntax/Errors.h"

namespace Orvane {

class TBVDStream;
struct TBVDExtractionOptions;
class TVedadIVIReader;
class TPDFIndRef;

// The codes: the engine's last-error codes.
enum TVedadIVIPageTextCode {
    ptOkay = cErrNone,
    ptUnreadable = cErrUnreadable,         // an error while reading the document or the page
    ptPassword = cErrPassword,             // the password was refused, or unsupported encryption
    ptNoDirectAccess = cErrNoDirectAccess, // no header, or no readable trailer
};

struct TVedadIVIPageText {
    std::u16string Text;
    int Code = ptOkay;
    // Empty when the page was read; says why otherwise (also for a page that does not exist,
    // which is no error: empty text, code 0).
    std::string Reason;
    // The file's cross-reference data was damaged and rebuilt to read this page.
    bool Repaired = false;
};

// A result that failed with Code (a TVedadIVIPageTextCode) for Reason, without text.
TVedadIVIPageText PDFPageFailure(int Code, std::string Reason);

// For a rebuilt (damaged) file: why page Page, whose text came out empty, is lost in the damage
// (its dictionary or a content stream is missing or cut short), or empty when it is simply a
// page without text. PageRef nullptr: the page tree did not lead to it, though the file says it
// has PageCount pages.
std::string PDFDamagedPageReason(TVedadIVIReader& Reader, TPDFIndRef* PageRef, int Page,
                                 int PageCount);

// Password is the 8-bit password the security handler sees. Options as for
// TVedadIVIDocument::ExtractPageText; ExtractOptions is only passed on.
TVedadIVIPageText ExtractDirectPageText(const std::u16string& FileName, const std::string& Password,
                                        int Page, int Options,
                                        const TBVDExtractionOptions* ExtractOptions = nullptr);
// The same on an open stream, which stays with the caller.
TVedadIVIPageText ExtractDirectPageText(TBVDStream& Stream, const std::string& Password, int Page,
                                        int Options,
                                        const TBVDExtractionOptions* ExtractOptions = nullptr);
// With the byte forms of one password, tried in order until the handler accepts one (see
// PDFPasswordForms).
TVedadIVIPageText ExtractDirectPageText(const std::u16string& FileName,
                                        const std::vector<std::string>& Passwords, int Page,
                                        int Options,
                                        const TBVDExtractionOptions* ExtractOptions = nullptr);
TVedadIVIPageText ExtractDirectPageText(TBVDStream& Stream,
                                        const std::vector<std::string>& Passwords, int Page,
                                        int Options,
                                        const TBVDExtractionOptions* ExtractOptions = nullptr);

} // namespace Orvane
