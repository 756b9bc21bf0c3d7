// Many pages of one PDF file, the file opened once: the reader with its cross-reference data
// and object-stream cache, the security handler and the document with its analysed fonts are
// kept from page to page. Every page comes out exactly as ExtractDirectPageText would give
// it on its own: no font is current when a page begins, whatever is decrypted for reading is
// restored at once, and the page tree is walked the same way.
//
// A page that fails fails alone: after an error inside a page the file is opened afresh for
// the next one, so nothing that page left half done is carried on. Nothing escapes as an
// exception. One session is used by one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "direct/PageText.h"

namespace Orvane {

class TBrevadocWideFileStream;
class TVedadIVIReader;
class TVedadIVIInfo;
class TVedadIVIDocument;
class TPDFStructure;
class TPDFIndRef;
class TPDFSharedFontRecords;

class TVedadIVIPageSession {
public:
    TVedadIVIPageSession();
    ~TVedadIVIPageSession();
    TVedadIVIPageSession(const TVedadIVIPageSession&) = delete;
    TVedadIVIPageSession& operator=(const TVedadIVIPageSession&) = delete;

    // Opens FileName. Passwords are tried in order while the handler refuses them, the way
    // the facade retries a non-ASCII password in its UTF-8 form; an empty list tries the
    // empty password. The result is what the first page would report for a file that
    // cannot be opened (code and reason), ptOkay otherwise.
    // SharedFonts, when given, are the font records of other sessions reading the same file
    // at the same time (see TPDFSharedFontRecords); they are kept until Close.
    TVedadIVIPageText Open(const std::u16string& FileName, std::vector<std::string> Passwords,
                           std::shared_ptr<TPDFSharedFontRecords> SharedFonts = nullptr);
    // The text of page Page (1-based), as ExtractDirectPageText gives it.
    TVedadIVIPageText PageText(int Page, int Options,
                               const TBVDExtractionOptions* ExtractOptions = nullptr);
    // Lets the file go. Also done by the destructor and by the next Open.
    void Close();

    bool Active() const { return FActive; }
    // The open document and the reference of page Page, for readers that look at more of a
    // page than its text (the recogniser of scans); nullptr while the file is not open.
    TVedadIVIDocument* Document() const { return FDocument.get(); }
    TPDFIndRef* PageRef(int Page) { return FDocument ? FindPageRef(Page) : nullptr; }
    const std::u16string& FileName() const { return FFileName; }

private:
    TVedadIVIPageText ReadPage(int Page, int Options, const TBVDExtractionOptions* ExtractOptions);
    TVedadIVIPageText Establish();
    TVedadIVIPageText EstablishWith(const std::vector<std::string>& Passwords);
    void Release();
    TPDFIndRef* FindPageRef(int Page);
    bool BuildPageIndex();

    std::u16string FFileName;
    std::vector<std::string> FPasswords;
    std::shared_ptr<TPDFSharedFontRecords> FSharedFonts;
    bool FActive = false;
    // The objects below must be rebuilt before the next page.
    bool FStale = true;
    // Why the file does not open; the same answer for every page.
    TVedadIVIPageText FOpenFailure;
    // Declared in this order so that they go in the opposite one.
    std::unique_ptr<TBrevadocWideFileStream> FStream;
    std::unique_ptr<TVedadIVIReader> FReader;
    std::unique_ptr<TVedadIVIInfo> FInfo;
    std::unique_ptr<TVedadIVIDocument> FDocument;
    // Page references by page number, made when a second page is asked for and only for a
    // page tree whose counts agree with its leaves, where the walk's answer is simply the
    // n-th leaf. Any other tree is walked for every page as the one-page path does.
    enum { piNone, piBuilt, piUnusable } FIndexState = piNone;
    int FPagesAsked = 0;
    std::unique_ptr<TPDFStructure> FIndexStructure;
    std::vector<TPDFIndRef*> FPageIndex;
};

} // namespace Orvane
