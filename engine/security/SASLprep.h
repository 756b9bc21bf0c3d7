// Passwords of AES-256 encryption (revisions 5 and 6) are Unicode text, prepared with the
// SASLprep profile of stringprep (RFC 4013) before they are hashed: compatibility forms are
// folded (NFKC), characters that mean nothing (soft hyphen, joiners) dropped, and other
// spaces made plain spaces. The profile itself comes from libidn.
#pragma once

#include <string>
#include <string_view>

namespace Orvane {

// Password prepared with SASLprep when it is UTF-8 text that the profile accepts; otherwise
// (bytes of an 8-bit code page, prohibited or unassigned characters, a NUL) the bytes as they
// are, so that a password the writer hashed unprepared still opens its file.
std::string PDFSASLprep(std::string_view Password);

} // namespace Orvane
