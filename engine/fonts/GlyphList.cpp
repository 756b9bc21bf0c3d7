#include "fonts/GlyphList.h"

#include "fonts/data/FontData.h"

#include <algorithm>
#include <array>
#include <vector>

namespace Orvane {

const std::string& GlyphListBlock() {
    // Inflated once per process; function-local statics are built thread-safely, so fonts may
    // be analysed on several threads from the start.
    static const std::string cBlock =
        FontData::InflateBuiltInBlock(FontData::cGlyphListBlock, FontData::cGlyphListBlockSize);
    return cBlock;
}

namespace {

// Where each first character's records lie in the block, so a name is found by halving instead
// of by a walk through its group (some groups hold hundreds of names): the records are sorted
// by name. Made once per process by a walk through each group that stops where a damaged
// record or the next group begins.
struct TGlyphListIndex {
    // Record positions, the groups one after the other; group G is [Start[G], Start[G + 1]).
    std::vector<uint32_t> Records;
    std::array<uint32_t, cGlyphListLastChar - cGlyphListFirstChar + 2> Start{};
};

std::string_view RecordName(const std::string& Block, uint32_t Pos) {
    return std::string_view(Block.data() + Pos + 1, static_cast<uint8_t>(Block[Pos]));
}

const TGlyphListIndex& GlyphListIndex() {
    static const TGlyphListIndex cIndex = [] {
        TGlyphListIndex Index;
        const std::string& Block = GlyphListBlock();
        const size_t Size = Block.size();
        auto Byte = [&](size_t Offset) { return static_cast<unsigned char>(Block[Offset]); };
        for (int First = cGlyphListFirstChar; First <= cGlyphListLastChar; ++First) {
            const size_t G = static_cast<size_t>(First - cGlyphListFirstChar);
            Index.Start[G] = static_cast<uint32_t>(Index.Records.size());
            if (Size < static_cast<size_t>(cGlyphListHeaderSize)) continue;
            size_t Pos = Byte(3 * G) | (Byte(3 * G + 1) << 8) | (Byte(3 * G + 2) << 16);
            if (Pos == 0) continue;
            --Pos;
            while (Pos < Size) {
                const size_t Length = Byte(Pos);
                if (Length == 0 || Pos + 1 + Length + 2 > Size) break;
                if (Byte(Pos + 1) != First) break;
                Index.Records.push_back(static_cast<uint32_t>(Pos));
                Pos += 1 + Length + 2;
            }
        }
        Index.Start.back() = static_cast<uint32_t>(Index.Records.size());
        return Index;
    }();
    return cIndex;
}

} // namespace

uint16_t GlyphNameToUnicode(std::string_view Name) {
    if (Name.empty()) return 0;
    const auto First = static_cast<unsigned char>(Name[0]);
    if (First < cGlyphListFirstChar || First > cGlyphListLastChar) return 0;
    const std::string& Block = GlyphListBlock();
    const TGlyphListIndex& Index = GlyphListIndex();
    const size_t G = First - cGlyphListFirstChar;
    const auto Begin = Index.Records.begin() + Index.Start[G];
    const auto End = Index.Records.begin() + Index.Start[G + 1];
    auto Value = [&](uint32_t Pos) {
        const size_t After = Pos + 1 + static_cast<uint8_t>(Block[Pos]);
        return static_cast<uint16_t>(static_cast<uint8_t>(Block[After]) |
                                     (static_cast<uint8_t>(Block[After + 1]) << 8));
    };
    const auto It = std::lower_bound(Begin, End, Name, [&](uint32_t Pos, std::string_view N) {
        return RecordName(Block, Pos) < N;
    });
    return It != End && RecordName(Block, *It) == Name ? Value(*It) : 0;
}

void NamesToDisplay(const TPDFCharsetNames& Names, TPDFCharsetWide& Display) {
    for (size_t C = 0; C < Names.size(); ++C)
        Display[C] = std::u16string(1, static_cast<char16_t>(GlyphNameToUnicode(Names[C])));
}

} // namespace Orvane
