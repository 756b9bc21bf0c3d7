// One page's text straight from a PDF file, the way the converter asks for it: open the file,
// read its cross-reference data, judge the encryption and the password, find the page, join
// its content and run the text extractor over it. Nothing is kept between calls.
//
// The result carries the facade's last-error code and a short reason for logs and tests (the
// reason never holds the password). Nothing escapes as an exception: a damaged file or page
// gives a code, never a crash.
#pragma once

#include <string>

namespace Orvane {

class TBVDStream;
struct TBVDExtractionOptions;
class TVedadIVIReader;
class TPDFIndRef;

// The codes, with the facade's values.
enum TVedadIVIPageTextCode {
    ptOkay = 0,
    ptUnreadable = 401,     // an error while reading the document or the page
    ptPassword = 404,       // the password was refused, or the encryption is not supported
    ptNoDirectAccess = 409, // no header, or the cross-reference chain or trailer unreadable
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

} // namespace Orvane
