// The four encodings of the page files and the byte conversions behind them.
// The item texts are what the user picks from; their order is the index that
// the settings file stores.
#pragma once

#include <array>
#include <string>

// UTF16ToUTF8 and UTF8ToUTF16 come with it, for every front end.
#include "syntax/ListsAndStreams.h"

namespace Orvane {

enum TOutputEncoding {
    oeANSI = 0,             // US-ASCII, one byte per character, no byte-order mark
    oeUnicode = 1,          // UTF-16 little-endian after FF FE
    oeUnicodeBigEndian = 2, // UTF-16 big-endian after FE FF
    oeUTF8 = 3,             // UTF-8 after EF BB BF
};

inline constexpr int cOutputEncodingCount = 4;

// "ANSI", "Unicode", "Unicode big endian", "UTF8", in index order.
const std::array<std::u16string, cOutputEncodingCount>& OutputEncodingNames();

// The encoding of an item index; false for an index outside 0..3.
bool OutputEncodingOfIndex(int Index, TOutputEncoding& Encoding);

// The byte-order mark written first into every page file (empty for ANSI).
std::string EncodingPreamble(TOutputEncoding Encoding);

// Text in the encoding, without the byte-order mark. Nothing is added at the
// end and line breaks stay as they are.
std::string EncodeText(const std::u16string& Text, TOutputEncoding Encoding);

// The one byte that stands for a character in ANSI output: ASCII as itself,
// letters with diacritics as their base letter, typographic quotes, dashes and
// spaces as their ASCII forms, everything else as '?'.
char AnsiBestFit(char32_t C);

} // namespace Orvane
