#include "fonts/OrvanePDFLibraryUnicode.h"

#include "fonts/data/OrvanePDFLibraryFontData.h"

namespace Orvane {

const std::string& GlyphListBlock() {
    // Inflated once per process; function-local statics are built thread-safely, so fonts may
    // be analysed on several threads from the start.
    static const std::string cBlock =
        FontData::InflateBuiltInBlock(FontData::cGlyphListBlock, FontData::cGlyphListBlockSize);
    return cBlock;
}

uint16_t GlyphNameToUnicode(std::string_view Name) {
    if (Name.empty()) return 0;
    const auto First = static_cast<unsigned char>(Name[0]);
    if (First < cGlyphListFirstChar || First > cGlyphListLastChar) return 0;
    const std::string& Block = GlyphListBlock();
    const size_t Size = Block.size();
    if (Size < static_cast<size_t>(cGlyphListHeaderSize)) return 0;
    auto Byte = [&](size_t Offset) { return static_cast<unsigned char>(Block[Offset]); };

    const size_t Entry = 3 * static_cast<size_t>(First - cGlyphListFirstChar);
    // Positions in the header count from 1.
    size_t Pos = (Byte(Entry) | (Byte(Entry + 1) << 8) | (Byte(Entry + 2) << 16));
    if (Pos == 0) return 0;
    --Pos;
    // Records are sorted, so the group of a first character ends at the first record that
    // begins with another one. Every read is checked against the block's end.
    while (Pos < Size) {
        const size_t Length = Byte(Pos);
        if (Length == 0 || Pos + 1 + Length + 2 > Size) return 0;
        std::string_view RecordName(Block.data() + Pos + 1, Length);
        if (static_cast<unsigned char>(RecordName[0]) != First) return 0;
        if (RecordName == Name)
            return static_cast<uint16_t>(Byte(Pos + 1 + Length) | (Byte(Pos + 2 + Length) << 8));
        Pos += 1 + Length + 2;
    }
    return 0;
}

void NamesToDisplay(const TPDFCharsetNames& Names, TPDFCharsetWide& Display) {
    for (size_t C = 0; C < Names.size(); ++C)
        Display[C] = std::u16string(1, static_cast<char16_t>(GlyphNameToUnicode(Names[C])));
}

} // namespace Orvane
