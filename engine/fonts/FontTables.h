// Per-code tables of a simple font and the built-in facts about the standard 14 fonts: the
// Latin glyph table (names, their codes in the four Latin encodings, widths in the twelve Latin
// fonts), the Symbol font's built-in encoding, the MacExpert names we know, and the BaseFont
// names we accept for each standard font.
//
// The tables are read-only program data; the generated ones live in engine/fonts/data.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Orvane {

// Glyph name of each byte code 0..255 (without "/"), ".notdef" or empty.
using TPDFCharsetNames = std::array<std::string, 256>;
// Display text of each byte code.
using TPDFCharsetWide = std::array<std::u16string, 256>;
// Width of each byte code in thousandths of the font size.
using TPDFCharsetWidths = std::array<double, 256>;

// Standard font indexes: 1..12 the Latin fonts in this order, 13 Symbol, 14 ZapfDingbats.
enum TPDFStandardFont {
    sfNone = 0,
    sfCourier = 1,
    sfCourierBold = 2,
    sfCourierBoldOblique = 3,
    sfCourierOblique = 4,
    sfHelvetica = 5,
    sfHelveticaBold = 6,
    sfHelveticaBoldOblique = 7,
    sfHelveticaOblique = 8,
    sfTimesRoman = 9,
    sfTimesBold = 10,
    sfTimesItalic = 11,
    sfTimesBoldItalic = 12,
    sfSymbol = 13,
    sfZapfDingbats = 14,
};

inline constexpr int cStandardFontCount = 14;
inline constexpr int cLatinFontCount = 12;
// A width of exactly this value means "not known": text extraction treats a space of this
// width as unknown, so it must never come out of a real metric by accident.
inline constexpr double cUnknownGlyphWidth = 750.0;
// Marks a code column of the Latin table where the encoding has no code for the glyph.
inline constexpr int16_t cNoCode = -1;

// One glyph of the Latin character set: its codes in StandardEncoding, MacRomanEncoding,
// WinAnsiEncoding and PDFDocEncoding (cNoCode where there is none) and its width in each of
// the twelve Latin fonts, indexed by standard font index - 1.
struct TPDFLatinGlyph {
    const char* Name;
    int16_t StdCode;
    int16_t MacCode;
    int16_t WinCode;
    int16_t PDFCode;
    int16_t Widths[cLatinFontCount];
};

// One glyph of the Symbol font's built-in encoding.
struct TPDFSymbolGlyph {
    uint8_t Code;
    const char* Name;
    uint16_t Unicode;
    int16_t Width;
};

struct TPDFMacExpertGlyph {
    uint8_t Code;
    const char* Name;
};

// The 229 Latin glyphs sorted by name in byte order ("A" .. "zero").
std::span<const TPDFLatinGlyph> LatinGlyphTable();
// The 189 codes of the Symbol encoding in code order.
std::span<const TPDFSymbolGlyph> SymbolGlyphTable();
// The 93 MacExpert codes we name, in code order.
std::span<const TPDFMacExpertGlyph> MacExpertGlyphTable();
// The accepted BaseFont names of a standard font, each followed by "*"; empty outside 1..14.
std::string_view StandardFontNames(int FontIndex);

// The Latin glyph of that exact name, or nullptr.
const TPDFLatinGlyph* FindLatinGlyph(std::string_view Name);
// The Symbol glyph of that exact name, or nullptr.
const TPDFSymbolGlyph* FindSymbolGlyph(std::string_view Name);

// Standard font index 1..14 whose name list contains BaseFont + "*" as a substring (the last
// such index wins), or 0. The name is taken exactly as stored: a subset prefix prevents a match.
int FindStandardFont(std::string_view BaseFont);

// Widths of a standard font by glyph name. Index 1..12: the Latin widths of that font, 750 for
// names outside the Latin set; 13: the Symbol widths, 750 for other names; any other index
// leaves Widths untouched.
void GetStandardFontWidths(int FontIndex, const TPDFCharsetNames& Names, TPDFCharsetWidths& Widths);

} // namespace Orvane
