// ASCII85 (base-85) decoding for the ASCII85Decode filter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "syntax/Limits.h"

namespace Orvane {

// Decodes ASCII85 text. Characters '!' to 'u' are digits; 'z' stands for
// five '!' wherever it occurs; a stray '~' counts as a digit too; every other
// byte (white space, control bytes, 'v' to 'y', '{', '|', '}', bytes from
// 0x7F up) is skipped. "~>" (white space allowed between the two) ends the
// data: nothing after it is read. Data that lacks the marker is decoded to
// its end all the same.
//
// Each group of five digits gives four bytes, most significant first; a
// group whose value exceeds 32 bits gives four zero bytes. A final group of
// two to four digits is padded with 'u' and gives one byte less than its
// digit count; a single leftover digit gives nothing. Never raises; the
// output stops at AMaxSize bytes.
std::string ASCII85Decode(std::string_view AData, int64_t AMaxSize = cMaxDecodedStreamSize);

} // namespace Orvane
