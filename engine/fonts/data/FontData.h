// The generated tables of the fonts subsystem and the inflater for its compressed blocks.
// Internal to engine/fonts: callers use the Encoding, GlyphList, FontTables and CMap units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fonts/FontTables.h"

namespace Orvane::FontData {

// Glyph list block (zlib).
extern const uint8_t cGlyphListBlock[];
extern const size_t cGlyphListBlockSize;

// The Latin glyph table and the Symbol encoding.
extern const TPDFLatinGlyph cLatinGlyphs[];
extern const size_t cLatinGlyphCount;
extern const TPDFSymbolGlyph cSymbolGlyphs[];
extern const size_t cSymbolGlyphCount;

// Stored predefined CMaps (zlib), by identifier.
extern const uint8_t cCMap11101[];
extern const size_t cCMap11101Size;
extern const uint8_t cCMap11102[];
extern const size_t cCMap11102Size;
extern const uint8_t cCMap11103[];
extern const size_t cCMap11103Size;
extern const uint8_t cCMap11105[];
extern const size_t cCMap11105Size;
extern const uint8_t cCMap11106[];
extern const size_t cCMap11106Size;
extern const uint8_t cCMap11107[];
extern const size_t cCMap11107Size;
extern const uint8_t cCMap11108[];
extern const size_t cCMap11108Size;

// Adobe-Japan1 CIDs past Supplement 4 -> UTF-16BE, a stored CMap like 11101 (zlib).
extern const uint8_t cCMap11109[];
extern const size_t cCMap11109Size;

// A predefined code-to-CID CMap: its name, the CMap it builds on (nullptr for none) and its
// zlib block (layout in generate_predefined_cmaps.py). Sorted by name, byte order.
struct TPDFCodeCMapBlock {
    const char* Name;
    const char* UseCMap;
    const uint8_t* Data;
    size_t Size;
};
extern const TPDFCodeCMapBlock cCodeCMaps[];
extern const size_t cCodeCMapCount;

// Inflates a zlib block of the program. Gives an empty string when the block is damaged or
// would inflate beyond cMaxBuiltInDataSize: built-in data never makes the engine fail, the
// tables then just know nothing.
std::string InflateBuiltInBlock(const uint8_t* AData, size_t ASize);

} // namespace Orvane::FontData
