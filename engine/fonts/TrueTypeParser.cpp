/*
 * Reads a TrueType or OpenType font held in memory for what text extraction needs. Parse walks the
 * offset table and the table directory, then reads unitsPerEm, numGlyphs and numberOfHMetrics,
 * scales the advance widths and builds one glyph name per glyph from the post table. The order
 * inside Parse matters: the width scaling needs head and hhea, and the post names need maxp. Every
 * read of the data goes through Number or CheckRange, so truncated data raises EPDFError instead
 * of reading out of bounds. TPDFTrueTypeRasterizer2 joins the two lists, matching a code's glyph
 * name to a post index and that index to a width.
 */
#include "fonts/TrueTypeParser.h"

#include <algorithm>

#include "fonts/data/fontprogTables.h"
#include "syntax/Errors.h"

namespace Orvane {

namespace {

// Every malformed-font failure goes through here; Pos is the byte position that failed, or -1 when
// there is none.
[[noreturn]] void BadTrueType(const std::string& What, int64_t Pos) {
    throw EPDFError(TPDFErrorCode::ecBadFont, "TrueType data: " + What, Pos);
}

// Packs four characters big-endian, the same way Number(0, 4) reads the first four bytes, so
// Tag("OTTO") equals data that starts with those characters.
constexpr uint32_t Tag(const char (&T)[5]) {
    return (uint32_t(uint8_t(T[0])) << 24) | (uint32_t(uint8_t(T[1])) << 16) |
           (uint32_t(uint8_t(T[2])) << 8) | uint32_t(uint8_t(T[3]));
}

} // namespace

// Keeps its own copy of the data, and every table position then indexes FData.
void TPDFTrueTypeParser::LoadFromString(const std::string& Source) {
    FData = Source;
    Parse();
}

void TPDFTrueTypeParser::LoadFromStream(TBVDStream& Stream) {
    FData = Stream.ReadString(Stream.Size() - Stream.Position());
    Parse();
}

// Written as Pos > size - Length so that a huge Length cannot overflow Pos + Length; a zero Length
// at the very end passes.
void TPDFTrueTypeParser::CheckRange(int64_t Pos, int64_t Length) const {
    if (Pos < 0 || Length < 0 || Pos > static_cast<int64_t>(FData.size()) - Length)
        BadTrueType("read past the end of the data", Pos);
}

// Big-endian unsigned value of Size bytes (1, 2 or 4 here): the bytes 01 02 give 258.
uint32_t TPDFTrueTypeParser::Number(int64_t Pos, int Size) const {
    CheckRange(Pos, Size);
    uint32_t Result = 0;
    for (int I = 0; I < Size; ++I)
        Result = (Result << 8) | static_cast<uint8_t>(FData[static_cast<size_t>(Pos + I)]);
    return Result;
}

// Linear search for the first entry whose tag equals TagName exactly, so the trailing space of
// "CFF " counts; nullptr when absent.
const TPDFTTTableDirEntry* TPDFTrueTypeParser::FindTable(const char* TagName) const {
    for (const TPDFTTTableDirEntry& Entry : FTableDirectory)
        if (Entry.tag == TagName) return &Entry;
    return nullptr;
}

// Clears every result first, so a parser that is loaded twice keeps nothing from the earlier font.
void TPDFTrueTypeParser::Parse() {
    FOffsetTable = {};
    FTableDirectory.clear();
    FheadTable = {};
    FmaxpTable = {};
    FhheaTable = {};
    FhmtxTable.clear();
    FpostTable.clear();

    // An unknown version leaves the directory and every table empty: GetWidth then gives 750 and
    // no post name matches.
    FOffsetTable.version = Number(0, 4);
    const uint32_t Version = FOffsetTable.version;
    if (Version != 0x00010000 && Version != Tag("true") && Version != Tag("typ1") &&
        Version != Tag("OTTO"))
        return;
    // The offset table is 12 bytes long, and the 16-byte directory entries follow it.
    FOffsetTable.numTables = static_cast<uint16_t>(Number(4, 2));
    FOffsetTable.searchRange = static_cast<uint16_t>(Number(6, 2));
    FOffsetTable.entrySelector = static_cast<uint16_t>(Number(8, 2));
    FOffsetTable.rangeShift = static_cast<uint16_t>(Number(10, 2));
    FTableDirectory.reserve(FOffsetTable.numTables);
    for (int I = 0; I < FOffsetTable.numTables; ++I) {
        const int64_t Pos = 12 + 16 * static_cast<int64_t>(I);
        TPDFTTTableDirEntry Entry;
        CheckRange(Pos, 16);
        Entry.tag = FData.substr(static_cast<size_t>(Pos), 4);
        Entry.checkSum = Number(Pos + 4, 4);
        // Stored offsets count from the start of the font file; subtracting FTableOffset makes
        // them positions in FData, e.g. stored 1000 with TableOffset 200 gives 800.
        Entry.offset = static_cast<int64_t>(Number(Pos + 8, 4)) - FTableOffset;
        Entry.length = Number(Pos + 12, 4);
        FTableDirectory.push_back(std::move(Entry));
    }
    // Directory-only mode: no table content is read, so head, maxp, hhea, hmtx and post stay at
    // their cleared values.
    if (FOnlyTables) return;

    // The fixed offsets are the positions of fields inside each table: unitsPerEm at 18 of head,
    // numGlyphs at 4 of maxp, numberOfHMetrics at 34 of hhea.
    if (const auto* Head = FindTable("head"))
        FheadTable.unitsPerEm = static_cast<uint16_t>(Number(Head->offset + 18, 2));
    if (const auto* Maxp = FindTable("maxp"))
        FmaxpTable.numGlyphs = static_cast<uint16_t>(Number(Maxp->offset + 4, 2));
    if (const auto* Hhea = FindTable("hhea"))
        FhheaTable.numberOfHMetrics = static_cast<uint16_t>(Number(Hhea->offset + 34, 2));
    if (const auto* Hmtx = FindTable("hmtx")) {
        const int Count = FhheaTable.numberOfHMetrics;
        // Without a head table unitsPerEm stays 0, and the scaling below would divide by it.
        if (Count > 0 && FheadTable.unitsPerEm == 0) BadTrueType("unitsPerEm is 0", -1);
        // All widths must be there before the list grows to a count the data cannot hold.
        CheckRange(Hmtx->offset, Count > 0 ? 4 * static_cast<int64_t>(Count) - 2 : 0);
        FhmtxTable.reserve(static_cast<size_t>(Count));
        for (int I = 0; I < Count; ++I) {
            // Each hmtx record is 4 bytes, an advance followed by a left side bearing; only the
            // advance is kept, which is why the range check stops 2 bytes short of the last
            // record.
            const uint32_t Advance = Number(Hmtx->offset + 4 * static_cast<int64_t>(I), 2);
            // Integer division truncates: an advance of 1229 at 2048 units per em gives 600
            // (1229000 / 2048 = 600.09).
            FhmtxTable.push_back(static_cast<int>(Advance * 1000 / FheadTable.unitsPerEm));
        }
    }
    // Read last, because the post names are counted against numGlyphs from maxp.
    if (const auto* Post = FindTable("post")) ReadPost(*Post);
}

void TPDFTrueTypeParser::ReadPost(const TPDFTTTableDirEntry& Table) {
    const int64_t Pos = Table.offset;
    const uint32_t Version = Number(Pos, 4);
    const int NumGlyphs = FmaxpTable.numGlyphs;
    if (Version == 0x00010000) {
        for (int I = 0; I < std::min(NumGlyphs, cMacGlyphNameCount); ++I)
            FpostTable.emplace_back(cMacGlyphNames[I]);
    } else if (Version == 0x00020000) {
        // Format 2: a glyph count, one 16-bit name index per glyph, then length-prefixed strings.
        // Only min(stored count, numGlyphs) indexes are read, but the strings start after all the
        // stored ones.
        const int Count = std::min<int>(static_cast<int>(Number(Pos + 32, 2)), NumGlyphs);
        const int64_t Strings = Pos + 34 + 2 * static_cast<int64_t>(Number(Pos + 32, 2));
        std::vector<uint16_t> Indexes;
        Indexes.reserve(static_cast<size_t>(Count));
        uint16_t Highest = 0;
        for (int I = 0; I < Count; ++I) {
            Indexes.push_back(static_cast<uint16_t>(Number(Pos + 34 + 2 * I, 2)));
            Highest = std::max(Highest, Indexes.back());
        }
        // The length-prefixed names, as far as some glyph uses them.
        std::vector<std::string> Names;
        int64_t At = Strings;
        // Reads strings 0 through Highest - cMacGlyphNameCount, just enough for every index kept;
        // each string is a length byte followed by that many bytes.
        for (int K = 0; K + cMacGlyphNameCount <= Highest; ++K) {
            const uint32_t Length = Number(At, 1);
            CheckRange(At + 1, Length);
            Names.push_back(FData.substr(static_cast<size_t>(At + 1), Length));
            At += 1 + Length;
        }
        FpostTable.reserve(Indexes.size());
        for (const uint16_t Index : Indexes) {
            if (Index < cMacGlyphNameCount)
                FpostTable.emplace_back(cMacGlyphNames[Index]);
            else
                FpostTable.push_back(Names[Index - cMacGlyphNameCount]);
        }
    } else if (Version == 0x00025000) {
        // Each glyph names the standard glyph at its own index plus a signed byte.
        const int Count = std::min<int>(static_cast<int>(Number(Pos + 32, 2)), NumGlyphs);
        for (int I = 0; I < Count; ++I) {
            // The byte is signed: glyph 10 with byte FE names standard glyph 8, and an index
            // outside the standard list gives an empty name.
            const int Index = I + static_cast<int8_t>(Number(Pos + 34 + I, 1));
            FpostTable.emplace_back(Index >= 0 && Index < cMacGlyphNameCount ? cMacGlyphNames[Index]
                                                                             : "");
        }
    } else if (Version != 0x00030000) {
        // Format 3 leaves the list empty; any other version gives one empty name per glyph, so
        // PostCount still equals numGlyphs.
        FpostTable.assign(static_cast<size_t>(NumGlyphs), std::string());
    }
}

int64_t TPDFTrueTypeParser::GetCFFDataPosition() const {
    const TPDFTTTableDirEntry* Table = FindTable("CFF ");
    return Table ? Table->offset : 0;
}

int TPDFTrueTypeParser::HasPostName(const std::string& CharName) const {
    // Searches from the last glyph down, so among duplicate names the highest index wins.
    for (int I = PostCount() - 1; I >= 0; --I)
        if (FpostTable[static_cast<size_t>(I)] == CharName) return I;
    return -1;
}

int TPDFTrueTypeParser::GetWidth(int Index) const {
    // Past the hmtx records the last advance repeats, as the hmtx layout defines for the glyphs
    // after numberOfHMetrics.
    if (FhmtxTable.empty() || Index < 0) return 750;
    if (static_cast<size_t>(Index) >= FhmtxTable.size()) return FhmtxTable.back();
    return FhmtxTable[static_cast<size_t>(Index)];
}

const std::string& TPDFTrueTypeParser::PostName(int Index) const {
    // Function-local static, so the returned reference stays valid for an out-of-range index.
    static const std::string Empty;
    if (Index < 0 || Index >= PostCount()) return Empty;
    return FpostTable[static_cast<size_t>(Index)];
}

void TPDFTrueTypeRasterizer2::GetWidths(const TPDFCharsetNames& CharSet,
                                        TPDFCharsetWidths& Widths) const {
    // Each code costs a linear scan of the whole post list through HasPostName.
    for (size_t Code = 0; Code < 256; ++Code) {
        const int Index = FParser->HasPostName(CharSet[Code]);
        if (Index >= 0) Widths[Code] = FParser->GetWidth(Index);
    }
}

} // namespace Orvane
