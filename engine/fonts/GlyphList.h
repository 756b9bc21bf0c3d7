// The glyph list: glyph names to Unicode. The list is a compressed block built into the
// program; it is inflated once per process, on first use, and shared by every thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fonts/FontTables.h"

namespace Orvane {

// The Unicode value (one UTF-16 unit) of a glyph name, 0 when the list has no such name. Only
// exact, case-sensitive names of the list decode: "uni0041", "g12" or "CID:65" have no value.
uint16_t GlyphNameToUnicode(std::string_view Name);

// Display[c] := the one-unit text GlyphNameToUnicode(Names[c]) for every code, so a name
// without a value gives the text U+0000 (not an empty text); the code-to-text mapping then
// falls back to the code itself.
void NamesToDisplay(const TPDFCharsetNames& Names, TPDFCharsetWide& Display);

// The inflated glyph-list block: a 174-byte header (58 little-endian 24-bit positions, counted
// from 1, of the first record for each first character "A".."z"), then records sorted by name,
// each a length byte, the name and its little-endian 16-bit value. Empty when the built-in block
// could not be inflated.
const std::string& GlyphListBlock();

// Header layout of the glyph-list block.
inline constexpr int cGlyphListFirstChar = 'A';
inline constexpr int cGlyphListLastChar = 'z';
inline constexpr int cGlyphListHeaderSize = 3 * (cGlyphListLastChar - cGlyphListFirstChar + 1);

} // namespace Orvane
