// Opening a PDF file for reading: the reader over its bytes (header, cross-reference chain,
// rebuild of a damaged table), the encryption dictionary with its security handler, and the
// password. Every path that reads a file opens it here: the one-page reader, the per-file
// session and the whole-document loader, so that they cannot come to different answers on
// whether a file opens or which password it takes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "direct/DirectInfo.h"
#include "direct/DirectReader.h"
#include "direct/PageText.h"

namespace Orvane {

class TBVDStream;

// A file opened for reading. Declared in this order so that the information (which hooks
// itself into the reader) goes before the reader.
struct TVedadIVIOpenFile {
    std::unique_ptr<TVedadIVIReader> Reader;
    std::unique_ptr<TVedadIVIInfo> Info;
    // The password the handler accepted (empty for a file that is not encrypted), and which
    // of the candidates it was.
    int PasswordIndex = -1;
};

// Opens File on Stream, which stays with the caller and must outlive File. Passwords are the
// candidate byte forms of one password, tried in order until the handler accepts one (an
// empty list tries the empty password). Returns ptOkay, or the code and reason of the
// failure: ptNoDirectAccess for a file without a PDF header or without a readable trailer,
// ptPassword for a refused password or an unsupported handler, ptUnreadable for a document
// without a catalog and page-tree root. On success File holds the
// reader and the information with the password set and the document basics read. Raises what
// reading the file raises.
TVedadIVIPageText PDFOpenDirect(TBVDStream& Stream, const std::vector<std::string>& Passwords,
                                TVedadIVIOpenFile& File);

// Tries Passwords (as PDFOpenDirect does) on a file PDFOpenDirect opened, in place of the
// password it took.
TVedadIVIPageText PDFSetPassword(TVedadIVIOpenFile& File,
                                 const std::vector<std::string>& Passwords);

// The byte forms in which a typed password reaches the handler, in the order they are tried:
// the system's 8-bit code page first and, for a password that is not ASCII, its UTF-8 form
// (newer encryption takes text as UTF-8).
std::vector<std::string> PDFPasswordForms(const std::u16string& Password);

// UTF-16 text as bytes of the system's ANSI code page (Windows-1252); characters it cannot
// hold become "?".
std::string PDFWideToAnsi(const std::u16string& Text);

} // namespace Orvane
