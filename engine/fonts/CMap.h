// CMaps: the ToUnicode maps of fonts (parsed into TPDFCMap code ranges) and the predefined CMaps
// built into the program for composite fonts without ToUnicode.
//
// The predefined CMaps are stored CMaps (sections of byte codes with fixed-size targets),
// zlib-compressed in the program and inflated on first use, once per process; the objects then
// stay for the life of the process and are shared read-only by every thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/ByteBuffer.h"

namespace Orvane {

class TBVDStream;

// Result of a ToUnicode entry: one UTF-16 unit per item, in the low 16 bits; a failed read
// leaves -1 (and an array marker -2) as the parser found it.
using TResultCodes = std::vector<int32_t>;

struct TPDFCMapEntry {
    uint16_t StartCode = 0;
    uint16_t EndCode = 0;
    TResultCodes ResultCodes;
};

// ToUnicode ranges in the order the parser appended them; nothing is sorted or merged.
using TPDFCMap = std::vector<TPDFCMapEntry>;

// The codes of a string shown in a composite font: up to four bytes each, first byte highest.
using TBrevadocCodeList = std::vector<uint32_t>;

// Identifiers of the built-in predefined CMaps.
inline constexpr int cCMapAdobeJapan1ToUnicode = 11101; // Adobe-Japan1 CID -> UTF-16BE
inline constexpr int cCMap90mspRKSJH = 11102;           // 90msp-RKSJ-H code -> CID
inline constexpr int cCMap90msRKSJH = 11103;            // 90ms-RKSJ-H code -> CID
inline constexpr int cCMapShiftJISToUnicode = 11104;    // page rendering only: not built in
inline constexpr int cCMapGBKToUnicode = 11105;         // GBK (code page 936) code -> UTF-16BE
inline constexpr int cCMapAdobeGB1ToUnicode = 11106;    // Adobe-GB1 CID -> UTF-16BE
inline constexpr int cCMapAdobeCNS1ToUnicode = 11107;   // Adobe-CNS1 CID -> UTF-16BE
inline constexpr int cCMapAdobeKorea1ToUnicode = 11108; // Adobe-Korea1 CID -> UTF-16BE
inline constexpr int cCMapAdobeJapan1Later = 11109;     // Adobe-Japan1 CIDs past 15443

// All mappings of one input length and one target length.
class TOrvanePDFLibraryCMapSection {
public:
    // Input codes, ascending.
    std::vector<uint32_t> Inputs;
    // TargetSize bytes per input, in input order.
    TBVDByteArray Targets;
    // Length of the input codes in bytes (1..4).
    uint32_t InputSize = 0;
    // Length of each target in bytes.
    uint32_t TargetSize = 0;

    int Count() const { return static_cast<int>(Inputs.size()); }
    // Index of the first entry with input Code, or -1.
    int IndexOf(uint32_t Code) const;
    // Pointer to the TargetSize bytes of entry Index (which must be valid).
    const uint8_t* Target(int Index) const {
        return Targets.data() + static_cast<size_t>(Index) * TargetSize;
    }
    // Lets IndexOf halve instead of scanning; call after filling Inputs.
    void IndexInputs();

private:
    bool FAscending = false;
};

class TOrvanePDFLibraryCMap {
public:
    struct TCodespaceRange {
        int32_t StartCode = 0;
        int32_t EndCode = 0;
        int32_t CodeSize = 0;
    };

    TOrvanePDFLibraryCMap() = default;
    TOrvanePDFLibraryCMap(const TOrvanePDFLibraryCMap&) = delete;
    TOrvanePDFLibraryCMap& operator=(const TOrvanePDFLibraryCMap&) = delete;

    // Discards the present sections and reads a stored CMap from the stream's position. Never
    // raises: a section over the limits is read as empty (only its 12 header bytes are taken);
    // a section cut short by the end of the data ends the load, keeping the sections before it.
    void LoadFromStream(TBVDStream& InputStream);
    // Writes the sections in the layout LoadFromStream reads.
    void SaveToStream(TBVDStream& OutputStream) const;

    // True when IdentityMapping(), else when a section of that input size holds Code.
    bool ContainsCode(uint32_t InputSize, uint32_t Code) const;
    // The first section holding Code (of that input size, or of any size when InputSize is 0):
    // a 1-byte target gives its byte, a 2-byte target its big-endian value, a longer one 0.
    // No section holding Code gives 0.
    uint16_t GetMappingToWord(uint32_t InputSize, uint32_t Code) const;
    // The first section of that input size holding Code: a 1-byte target gives one unit of its
    // value, a longer one (TargetSize + 1) / 2 units, high byte first. No match gives "".
    std::u16string GetMappingToWideString(uint32_t InputSize, uint32_t Code) const;

    // Adds a section (for builders of stored CMaps); the CMap owns it from now on.
    TOrvanePDFLibraryCMapSection& AddSection(uint32_t InputSize, uint32_t TargetSize);
    void Clear() { FSections.clear(); }

    int SectionCount() const { return static_cast<int>(FSections.size()); }
    const TOrvanePDFLibraryCMapSection& Sections(int Index) const {
        return *FSections[static_cast<size_t>(Index)];
    }
    const std::vector<TCodespaceRange>& CodespaceRanges() const { return FCodespaceRanges; }
    const std::string& CMapName() const { return FCMapName; }
    void SetCMapName(const std::string& AValue) { FCMapName = AValue; }
    bool IdentityMapping() const { return FIdentityMapping; }
    void SetIdentityMapping(bool AValue) { FIdentityMapping = AValue; }

private:
    std::vector<std::unique_ptr<TOrvanePDFLibraryCMapSection>> FSections;
    std::vector<TCodespaceRange> FCodespaceRanges;
    std::string FCMapName;
    bool FIdentityMapping = false;
};

// A new CMap loaded from the built-in block with that identifier; without sections when there
// is no such block or it does not inflate.
std::unique_ptr<TOrvanePDFLibraryCMap> LoadPredefinedCMap(int Identifier);

// The process-wide CMap of that identifier, loaded on first use (thread-safe) and kept.
const TOrvanePDFLibraryCMap& PredefinedCMap(int Identifier);

// Splits a string shown in a composite font without ToUnicode into codes. Identity and UCS-2
// encodings take two bytes per code (an odd last byte is dropped); 90ms-RKSJ-H, 90msp-RKSJ-H
// and GBK-EUC-H take one- and two-byte codes as their CMap knows them; every other predefined
// CMap splits by its code space ranges. Any other encoding leaves CodeList as it is and gives
// False.
bool SplitPredefinedCodes(const std::string& CIDEncoding, const std::string& CIDSystemInfo,
                          std::string_view Text, TBrevadocCodeList& CodeList);

// The text of one code of a composite font without ToUnicode, or "" when the built-in CMaps do
// not know it (the caller then shows the code's own value). The codes of the Unicode CMaps
// (UniGB-UTF16-H ...) are their text; other codes go through their CID to the character
// collection the CMap belongs to.
std::u16string MapPredefinedCode(const std::string& CIDEncoding, const std::string& CIDSystemInfo,
                                 int64_t Code);

// The CID of one code of a composite font under a predefined encoding, for its width; -1 when
// the built-in CMaps do not say.
int64_t PredefinedCID(const std::string& CIDEncoding, int64_t Code);

// ToUnicode parsing. The decoded text is searched as plain text by keyword; SingleByte tells
// whether the first code space range has one-byte bounds. Never raises.
void ParseToUnicode(std::string_view Text, bool& SingleByte, TPDFCMap& Map);

// The next "<...>" of a section text as a number, consuming the text up to and including the
// ">": -2 when a "[" comes first (consumed up to and including it), -1 when the digits are not
// a hexadecimal number of at most eight digits, or when no "<...>" follows (the text is then
// emptied). DigitCount receives the number of characters between the brackets.
int32_t ReadHexCode(std::string_view& Section, int& DigitCount);
// The next "<...>" as UTF-16 units: (-2) for a "[", (-1) on failure; more than four digits are
// read in groups of four from the left (a shorter remainder is dropped).
TResultCodes ReadTarget(std::string_view& Section);

} // namespace Orvane
