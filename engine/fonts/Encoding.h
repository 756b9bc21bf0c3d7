// Base encodings of simple fonts and the Differences array that overrides them: how a byte
// code becomes a glyph name before the glyph list turns the name into Unicode.
#pragma once

#include "fonts/FontTables.h"

namespace Orvane {

class TPDFArray;

enum TPDFEncodingVector {
    peStandard = 0,
    peMacRoman = 1,
    peWinAnsi = 2,
    pePDFDoc = 3,
    peMacExpertEncoding = 4,
    peSymbol = 5,
    peIdentityH = 6,
};

// All 256 glyph names of a base encoding. Codes the encoding leaves unnamed become ".notdef",
// except the WinAnsi extras ("space" at 160, "hyphen" at 173, "bullet" at every other unnamed
// code above 32) and MacRoman's "space" at 202. For peSymbol the codes outside the Symbol
// encoding stay empty.
void GetEncodingNames(TPDFEncodingVector Encoding, TPDFCharsetNames& Names);

// Empties all 256 names; for peSymbol then names each Symbol code "U+" and its Unicode value in
// at least four uppercase hexadecimal digits. Only the standard Symbol font uses it.
void GetUnicodeNames(TPDFEncodingVector Encoding, TPDFCharsetNames& Names);

// Applies a font's Differences array: a number sets the current code, a name is stored at the
// current code (when it lies in 0..255) and moves it on by one; anything else is passed over.
// A null array changes nothing.
void ApplyDifferences(TPDFCharsetNames& Names, const TPDFArray* Differences);

} // namespace Orvane
