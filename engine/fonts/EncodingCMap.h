// Encoding CMaps of composite fonts: how the bytes of a shown string split into codes, and which
// CID each code selects. Two kinds: Adobe's predefined CMaps (built in, inflated on first use,
// once per process, then shared read-only by every thread) and CMap streams embedded as a
// font's Encoding, parsed per font. Both may build on another CMap (usecmap).
//
// The CIDs of the four CJK character collections turn into text through the collections'
// published CID-to-Unicode tables (CollectionText).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/CMap.h"

namespace Orvane {

// The character collections whose CIDs we can turn into text.
enum TCIDCollection : uint8_t {
    ccNone = 0,
    ccJapan1 = 1,
    ccGB1 = 2,
    ccCNS1 = 3,
    ccKorea1 = 4,
};

// The collection that "Registry-Ordering-Supplement" (or just an ordering) names; ccNone for
// any other, Adobe-Identity included.
TCIDCollection CollectionOf(std::string_view CIDSystemInfo);

// Text of a CID of a collection: nothing for CID 0, for unknown CIDs and for ccNone. Variation
// selectors of the published tables are left out: they pick a glyph form, not a character.
std::u16string CollectionText(TCIDCollection Collection, int64_t CID);

// What the codes of a CMap are, besides keys to CIDs: the Unicode CMaps' codes are characters.
enum TCodeUnicode : uint8_t {
    cuNone = 0,
    cuUTF16 = 1, // UCS-2 and UTF-16 codes
    cuUTF32 = 2,
    cuUTF8 = 3,
};

class TPDFEncodingCMap {
public:
    struct TCodespaceRange {
        uint8_t Size = 0; // bytes, 1..4
        std::array<uint8_t, 4> Low{};
        std::array<uint8_t, 4> High{};
    };
    struct TCIDRange {
        uint32_t Low = 0;
        uint32_t High = 0;
        uint32_t CID = 0;
    };

    // Splits a shown string into codes by the code space ranges (this CMap's and those it
    // builds on). Bytes that no range takes are passed over as one code of the length their
    // first byte suggests (one byte when none does); a code cut off by the string's end is
    // dropped.
    void SplitCodes(std::string_view Text, TBrevadocCodeList& Codes) const;
    // The CID of a code, searched in this CMap and then in those it builds on; -1 when none
    // maps it.
    int64_t CIDOf(uint32_t Code) const;
    // The text of a code of a Unicode CMap (UniJIS-UTF16-H ...); empty for other CMaps and
    // for codes that are no character.
    std::u16string CodeText(uint32_t Code) const;
    // Every code is one byte long.
    bool OneByteCodes() const { return FOneByte; }
    // There are code space ranges to split strings by (own or inherited).
    bool HasCodespace() const { return !FAllCodespace.empty(); }
    // The code space ranges in force have codes of more than one length.
    bool MixedLengths() const {
        for (const TCodespaceRange& R : FAllCodespace)
            if (R.Size != FAllCodespace.front().Size) return true;
        return false;
    }
    // The collection of this CMap or of the first one it builds on that names one.
    TCIDCollection Collection() const;
    TCodeUnicode CodeUnicode() const { return FCodeUnicode; }
    const std::vector<TCodespaceRange>& CodespaceRanges() const { return FCodespace; }
    const std::vector<TCIDRange>& Ranges() const { return FRanges; }

    // A CMap resource's text as its own CMap (an embedded Encoding stream). UseCMap, when
    // given (from the stream's /UseCMap), is what it builds on; otherwise a "/Name usecmap"
    // in the text names a predefined CMap. Depth counts the CMaps above this one; beyond
    // cMaxUseCMapDepth the base is left out. Never raises: what cannot be read is left out.
    static std::shared_ptr<const TPDFEncodingCMap>
    Parse(std::string_view Text, std::shared_ptr<const TPDFEncodingCMap> UseCMap = nullptr,
          int Depth = 0);
    // Code space ranges only, as a ToUnicode map gives them; nullptr when it has none.
    static std::shared_ptr<const TPDFEncodingCMap> ParseCodespace(std::string_view Text);

    // For the loader of the built-in CMaps.
    void LoadBlock(std::string_view Data, std::shared_ptr<const TPDFEncodingCMap> Parent);

private:
    // Ranges sorted, made disjoint (a later definition wins) and joined where CIDs continue;
    // the code space tables made from this CMap's ranges and its base's.
    void Finish(std::vector<std::pair<TCIDRange, uint32_t>>& Defined);
    void FinishCodespace();
    int64_t OwnCID(uint32_t Key) const;
    uint32_t KeyOf(uint32_t Code) const;

    std::vector<TCodespaceRange> FCodespace;
    // All code space ranges in force (own and inherited) and, per first byte, the code
    // lengths whose ranges admit it (bit n-1 for n bytes).
    std::vector<TCodespaceRange> FAllCodespace;
    std::array<uint8_t, 256> FLengthsByFirstByte{};
    std::vector<TCIDRange> FRanges;
    std::shared_ptr<const TPDFEncodingCMap> FParent;
    TCIDCollection FCollection = ccNone;
    TCodeUnicode FCodeUnicode = cuNone;
    // Built-in Unicode CMaps keep their ranges by code point, not by code.
    bool FCodePointKeys = false;
    bool FOneByte = false;
};

// The predefined CMap of that name, loaded on first use; a vertical CMap gives its horizontal
// twin (for text they map alike). nullptr for names that are none, Identity-H and Identity-V
// included (their codes are their CIDs).
const TPDFEncodingCMap* PredefinedEncodingCMap(std::string_view Name);

} // namespace Orvane
