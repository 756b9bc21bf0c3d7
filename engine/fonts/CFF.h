// The building blocks of compact (CFF) font programs: bounds-checked reads, INDEX structures,
// DICT operands and operators, charsets and encodings. TPDFType1Decoder puts them together.
//
// All positions count from the start of the program's header. A read outside the program
// raises EPDFError with ecBadFont.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/FontTables.h"

namespace Orvane {

// A view on the bytes of one compact font program.
class TPDFCFFReader {
public:
    explicit TPDFCFFReader(std::string_view AData) : FData(AData) {}

    int64_t Size() const { return static_cast<int64_t>(FData.size()); }
    uint8_t Byte(int64_t Pos) const;
    // An unsigned big-endian number of ASize (1..4) bytes.
    uint32_t Number(int64_t Pos, int ASize) const;
    std::string_view Bytes(int64_t Pos, int64_t ALength) const;
    // Reads the INDEX at Pos and moves Pos past it.
    std::vector<std::string> ReadIndex(int64_t& Pos) const;
    // Checks the INDEX at Pos as ReadIndex does, moves Pos past it and gives the number of its
    // objects, without copying them.
    uint32_t SkipIndex(int64_t& Pos) const;
    // A position taken from a DICT operand, checked to lie inside the program.
    int64_t Offset(double Value, const char* What) const;

private:
    std::string_view FData;
};

// One operator of a DICT with the operands before it. Key is the operator's name ("charset",
// "CharStrings", "ROS", ...), empty for operators the format reserves.
struct TPDFCFFDictEntry {
    std::string Key;
    std::vector<double> Operands;
};

// Decodes DICT data (a Top DICT, a Private DICT or a font DICT). Operands left without an
// operator at the end are dropped.
std::vector<TPDFCFFDictEntry> DecodeCFFDict(std::string_view Data);

// Name of a DICT operator: 0..21, or 1200 + second byte for the two-byte operators. Empty for
// reserved ones.
std::string CFFOperatorName(int Operator);

// Glyph names of a compact font, by string id or (CID-keyed fonts) by CID.
class TPDFCFFNames {
public:
    TPDFCFFNames(const std::vector<std::string>& AStrings, bool AIsCIDFont)
        : FStrings(AStrings), FIsCIDFont(AIsCIDFont) {}
    // "CID:" and the id in a CID-keyed font; otherwise the standard string (ids 0..390) or the
    // String INDEX entry id - 391, empty beyond it.
    std::string GlyphName(uint32_t Id) const;
    // The string of an id, whatever kind of font.
    std::string StringName(uint32_t Id) const;

private:
    const std::vector<std::string>& FStrings;
    bool FIsCIDFont;
};

// The name of every glyph 0..GlyphCount-1 from the Top DICT's charset value (0 ISOAdobe,
// 1 Expert, 2 ExpertSubset, otherwise the position of a format 0, 1 or 2 charset).
std::vector<std::string> ReadCFFCharset(const TPDFCFFReader& Reader, int64_t Charset,
                                        int GlyphCount, const TPDFCFFNames& Names);

// Fills Encoding from the Top DICT's Encoding value: 0 the standard encoding, 1 (Expert)
// leaves it as it is, otherwise the position of a format 0 or 1 encoding (with supplements
// when the format's high bit is set). GlyphNames are those of ReadCFFCharset.
void ReadCFFEncoding(const TPDFCFFReader& Reader, int64_t Encoding,
                     const std::vector<std::string>& GlyphNames, const TPDFCFFNames& Names,
                     TPDFCharsetNames& Result);

} // namespace Orvane
