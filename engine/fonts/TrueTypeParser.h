// TrueType and OpenType font data: the table directory, the few tables text extraction reads
// (head, maxp, hhea, hmtx, post) and the widths of a font's glyphs by glyph name.
//
// Every read is bounds-checked: data that ends early raises EPDFError with ecBadFont, which
// fails that font's analysis and nothing else.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fonts/FontTables.h"
#include "syntax/ListsAndStreams.h"

namespace Orvane {

struct TPDFTTOffsetTable {
    uint32_t version = 0;
    uint16_t numTables = 0;
    uint16_t searchRange = 0;
    uint16_t entrySelector = 0;
    uint16_t rangeShift = 0;
};

struct TPDFTTTableDirEntry {
    std::string tag;
    uint32_t checkSum = 0;
    // Position of the table in the data: the stored offset less TableOffset.
    int64_t offset = 0;
    uint32_t length = 0;
};

struct TPDFTTHeadTable {
    uint16_t unitsPerEm = 0;
};

struct TPDFTTMaxpTable {
    uint16_t numGlyphs = 0;
};

struct TPDFTTHheaTable {
    uint16_t numberOfHMetrics = 0;
};

class TPDFTrueTypeParser {
public:
    TPDFTrueTypeParser() = default;
    TPDFTrueTypeParser(const TPDFTrueTypeParser&) = delete;
    TPDFTrueTypeParser& operator=(const TPDFTrueTypeParser&) = delete;

    // Reads the font. Data whose first four bytes are not a known version (1.0, "true", "typ1",
    // "OTTO") is left unread, without error. LoadFromStream reads from the stream's position
    // to its end; table offsets count from that position.
    void LoadFromString(const std::string& Source);
    void LoadFromStream(TBVDStream& Stream);

    // Position of the "CFF " table, 0 when the font has none.
    int64_t GetCFFDataPosition() const;
    // The highest glyph index whose post name is exactly CharName, -1 if none.
    int HasPostName(const std::string& CharName) const;
    // Advance width of a glyph in 1000 units per em; an index past the last width gives the
    // last width, a font without widths 750.
    int GetWidth(int Index) const;
    int PostCount() const { return static_cast<int>(FpostTable.size()); }
    const std::string& PostName(int Index) const;

    // Read the table directory only.
    bool OnlyTables() const { return FOnlyTables; }
    void SetOnlyTables(bool Value) { FOnlyTables = Value; }
    // Subtracted from every table offset of the directory.
    int64_t TableOffset() const { return FTableOffset; }
    void SetTableOffset(int64_t Value) { FTableOffset = Value; }

    const TPDFTTOffsetTable& OffsetTable() const { return FOffsetTable; }
    const std::vector<TPDFTTTableDirEntry>& TableDirectory() const { return FTableDirectory; }
    const TPDFTTHeadTable& headTable() const { return FheadTable; }
    const TPDFTTMaxpTable& maxpTable() const { return FmaxpTable; }
    const TPDFTTHheaTable& hheaTable() const { return FhheaTable; }
    // Advance widths, scaled to 1000 units per em.
    const std::vector<int>& hmtxTable() const { return FhmtxTable; }

private:
    void Parse();
    const TPDFTTTableDirEntry* FindTable(const char* Tag) const;
    // Raises unless Length bytes from Pos lie inside the data.
    void CheckRange(int64_t Pos, int64_t Length) const;
    uint32_t Number(int64_t Pos, int Size) const;
    void ReadPost(const TPDFTTTableDirEntry& Table);

    std::string FData;
    TPDFTTOffsetTable FOffsetTable;
    std::vector<TPDFTTTableDirEntry> FTableDirectory;
    TPDFTTHeadTable FheadTable;
    TPDFTTMaxpTable FmaxpTable;
    TPDFTTHheaTable FhheaTable;
    std::vector<int> FhmtxTable;
    std::vector<std::string> FpostTable;
    bool FOnlyTables = false;
    int64_t FTableOffset = 0;
};

// The part of the TrueType rasterizer text extraction uses: widths of a font's glyphs by the
// glyph names of a simple font's codes.
class TPDFTrueTypeRasterizer2 {
public:
    TPDFTrueTypeRasterizer2() : FParser(std::make_unique<TPDFTrueTypeParser>()) {}

    TPDFTrueTypeParser& Parser() const { return *FParser; }
    // Takes the font descriptor's Flags: bit 3 (value 4) marks a symbolic font.
    void SetFlags(int Flags) { FSymbolic = (Flags & 4) != 0; }
    bool Symbolic() const { return FSymbolic; }
    // For each code whose glyph name the font's post table knows, the width of that glyph;
    // other codes keep their width.
    void GetWidths(const TPDFCharsetNames& CharSet, TPDFCharsetWidths& Widths) const;

private:
    std::unique_ptr<TPDFTrueTypeParser> FParser;
    bool FSymbolic = false;
};

} // namespace Orvane
