/*
 * Looks up glyph data for the standard fonts. The Latin and Symbol glyph tables come from the font
 * data unit and are returned as spans; the MacExpert names come from a table here. FindLatinGlyph
 * and FindSymbolGlyph find a glyph by name with a binary search. The Latin table is stored in name
 * order, and the Symbol table is searched through a name-sorted index built on first use.
 * FindStandardFont turns a BaseFont name into a 1-based standard font index, and
 * GetStandardFontWidths uses that index to give each code a width taken from the glyph its name
 * picks.
 */
#include "fonts/FontTables.h"

#include <algorithm>
#include <vector>

#include "fonts/data/FontData.h"

namespace Orvane {

namespace {

// The MacExpert codes we name. The encoding has more codes than these; the rest stay unnamed
// (".notdef") and decode, if at all, through a font's own Differences or ToUnicode.
constexpr TPDFMacExpertGlyph cMacExpertGlyphs[] = {
    {32, "space"},
    {34, "Hungarumlautsmall"},
    {39, "Acutesmall"},
    {42, "twodotenleader"},
    {48, "zerooldstyle"},
    {50, "twooldstyle"},
    {51, "threeoldstyle"},
    {54, "sixoldstyle"},
    {55, "sevenoldstyle"},
    {61, "threequartersemdash"},
    {68, "Ethsmall"},
    {73, "threequarters"},
    {75, "threeeighths"},
    {79, "twothirds"},
    {94, "Circumflexsmall"},
    {96, "Gravesmall"},
    {97, "Asmall"},
    {98, "Bsmall"},
    {99, "Csmall"},
    {100, "Dsmall"},
    {101, "Esmall"},
    {102, "Fsmall"},
    {103, "Gsmall"},
    {104, "Hsmall"},
    {105, "Ismall"},
    {106, "Jsmall"},
    {107, "Ksmall"},
    {108, "Lsmall"},
    {109, "Msmall"},
    {110, "Nsmall"},
    {111, "Osmall"},
    {112, "Psmall"},
    {113, "Qsmall"},
    {114, "Rsmall"},
    {115, "Ssmall"},
    {116, "Tsmall"},
    {117, "Usmall"},
    {118, "Vsmall"},
    {119, "Wsmall"},
    {120, "Xsmall"},
    {126, "Tildesmall"},
    {135, "Aacutesmall"},
    {136, "Agravesmall"},
    {137, "Acircumflexsmall"},
    {138, "Adieresissmall"},
    {139, "Atildesmall"},
    {140, "Aringsmall"},
    {141, "Ccedillasmall"},
    {142, "Eacutesmall"},
    {143, "Egravesmall"},
    {144, "Ecircumflexsmall"},
    {145, "Edieresissmall"},
    {146, "Iacutesmall"},
    {147, "Igravesmall"},
    {148, "Icircumflexsmall"},
    {149, "Idieresissmall"},
    {150, "Ntildesmall"},
    {151, "Oacutesmall"},
    {152, "Ogravesmall"},
    {153, "Ocircumflexsmall"},
    {154, "Odieresissmall"},
    {155, "Otildesmall"},
    {156, "Uacutesmall"},
    {157, "Ugravesmall"},
    {158, "Ucircumflexsmall"},
    {159, "Udieresissmall"},
    {163, "threeinferior"},
    {164, "sixinferior"},
    {166, "seveninferior"},
    {167, "Scaronsmall"},
    {170, "twoinferior"},
    {172, "Dieresissmall"},
    {174, "Caronsmall"},
    {180, "Yacutesmall"},
    {185, "Thornsmall"},
    {188, "zeroinferior"},
    {190, "AEsmall"},
    {191, "Oslashsmall"},
    {194, "Lslashsmall"},
    {201, "Cedillasmall"},
    {207, "OEsmall"},
    {219, "twosuperior"},
    {220, "threesuperior"},
    {223, "sixsuperior"},
    {224, "sevensuperior"},
    {226, "zerosuperior"},
    {230, "tsuperior"},
    {234, "ssuperior"},
    {242, "Ogoneksmall"},
    {243, "Brevesmall"},
    {244, "Macronsmall"},
    {250, "Dotaccentsmall"},
    {251, "Ringsmall"},
};
// Fixes the entry count at 93, so an edit that adds or drops a pair stops compiling until this
// count is changed with it.
static_assert(std::size(cMacExpertGlyphs) == 93);

// Accepted BaseFont names per standard font index, each ended by "*" so that a search for
// name + "*" matches whole names at their end (a substring search, as the names are found).
constexpr std::string_view cStandardFontNames[cStandardFontCount] = {
    "Courier*CourierNew*CourierNewPSMT*CourierNewPS*",
    "Courier-Bold*Courier,Bold*CourierNew-Bold*CourierNew,Bold*CourierNewPS,BoldMT*"
    "CourierNewPS,Bold*CourierNewPS,BoldMT,Bold*",
    "Courier-BoldOblique*Courier,BoldItalic*CourierNew-BoldItalic*CourierNew,BoldItalic*"
    "CourierNewPS-BoldItalicMT*",
    "Courier-Oblique*Courier,Italic*CourierNew-Italic*CourierNew,Italic*CourierNewPS-ItalicMT*"
    "CourierNewPS,ItalicMT,Italic*",
    "Helvetica*Arial*ArialMT*HelveticaNeue-Roman*HelveticaNeue-UltraLight*Arial,BoldMT,Bold*",
    "Helvetica-Bold*Helvetica,Bold*Arial-Bold*Arial,Bold*Arial-BoldMT*HelveticaNeue,Bold*",
    "Helvetica-BoldOblique*Helvetica-BoldItalic*Helvetica,BoldItalic*Arial-BoldItalic*"
    "Arial,BoldItalic*Arial-BoldItalicMT*",
    "Helvetica-Oblique*Helvetica-Italic*Helvetica,Italic*Arial-Italic*Arial,Italic*"
    "Arial-ItalicMT*",
    "Times-Roman*TimesNewRoman*TimesNewRomanPS*TimesNewRomanPSMT*",
    "Times-Bold*TimesNewRoman-Bold*TimesNewRoman,Bold*TimesNewRomanPS-Bold*"
    "TimesNewRomanPS-BoldMT*TimesNewRomanPS,Bold*TimesNewRomanPS,BoldMT*",
    "Times-Italic*TimesNewRoman-Italic*TimesNewRoman,Italic*TimesNewRomanPS-Italic*"
    "TimesNewRomanPS-ItalicMT*",
    "Times-BoldItalic*TimesNewRoman-BoldItalic*TimesNewRoman,BoldItalic*"
    "TimesNewRomanPS-BoldItalic*TimesNewRomanPS-BoldItalicMT*",
    "Symbol*",
    "ZapfDingbats*",
};

// The Symbol table by name, built once: it is in code order, not name order.
const std::vector<const TPDFSymbolGlyph*>& SymbolByName() {
    // The function-local static builds the index once, on the first call, and every later call
    // returns that same vector of pointers into the Symbol table.
    static const std::vector<const TPDFSymbolGlyph*> cByName = [] {
        std::vector<const TPDFSymbolGlyph*> Result;
        for (const auto& G : SymbolGlyphTable()) Result.push_back(&G);
        // The stable sort keeps glyphs that share a name in their code order, so FindSymbolGlyph's
        // lower_bound returns the one that comes first in the table.
        std::stable_sort(Result.begin(), Result.end(), [](const auto* A, const auto* B) {
            return std::string_view(A->Name) < std::string_view(B->Name);
        });
        return Result;
    }();
    return cByName;
}

} // namespace

std::span<const TPDFLatinGlyph> LatinGlyphTable() {
    return {FontData::cLatinGlyphs, FontData::cLatinGlyphCount};
}

std::span<const TPDFSymbolGlyph> SymbolGlyphTable() {
    return {FontData::cSymbolGlyphs, FontData::cSymbolGlyphCount};
}

std::span<const TPDFMacExpertGlyph> MacExpertGlyphTable() {
    return cMacExpertGlyphs;
}

std::string_view StandardFontNames(int FontIndex) {
    // Indices are 1-based. Anything outside 1..cStandardFontCount gives an empty view, and
    // FindStandardFont's search finds nothing in it.
    if (FontIndex < 1 || FontIndex > cStandardFontCount) return {};
    return cStandardFontNames[FontIndex - 1];
}

const TPDFLatinGlyph* FindLatinGlyph(std::string_view Name) {
    // The table is sorted by name in byte order, which is std::string_view's order.
    auto Table = LatinGlyphTable();
    auto It = std::lower_bound(
        Table.begin(), Table.end(), Name,
        [](const TPDFLatinGlyph& G, std::string_view N) { return std::string_view(G.Name) < N; });
    // lower_bound stops at the first name not less than Name, and only an exact match is returned.
    // A missing name gives nullptr even when the search lands on a longer name that begins with
    // it.
    return (It != Table.end() && std::string_view(It->Name) == Name) ? &*It : nullptr;
}

const TPDFSymbolGlyph* FindSymbolGlyph(std::string_view Name) {
    const auto& ByName = SymbolByName();
    auto It = std::lower_bound(
        ByName.begin(), ByName.end(), Name,
        [](const TPDFSymbolGlyph* G, std::string_view N) { return std::string_view(G->Name) < N; });
    return (It != ByName.end() && std::string_view((*It)->Name) == Name) ? *It : nullptr;
}

int FindStandardFont(std::string_view BaseFont) {
    std::string Key(BaseFont);
    // The trailing "*" makes a match end where a listed name ends, so "Courier" becomes "Courier*"
    // and is not found inside "Courier-Bold*" or "CourierNew*".
    Key += '*';
    int Result = 0;
    // The loop does not stop at a hit: if Key occurs in several lists, the highest index wins, and
    // 0 means no list holds it. For "Arial", the key "Arial*" occurs only in the Helvetica list,
    // index 5, because every other Arial name has more text before its "*".
    for (int Index = 1; Index <= cStandardFontCount; ++Index)
        if (StandardFontNames(Index).find(Key) != std::string_view::npos) Result = Index;
    return Result;
}

void GetStandardFontWidths(int FontIndex, const TPDFCharsetNames& Names,
                           TPDFCharsetWidths& Widths) {
    // Indices 1..cLatinFontCount pick that font's column of each Latin glyph's widths, and
    // sfSymbol uses the Symbol table's one width per glyph. Any other index leaves Widths as it
    // was. Names and Widths are indexed together, so Widths needs at least Names.size() entries,
    // and a name not found gets cUnknownGlyphWidth.
    if (FontIndex >= 1 && FontIndex <= cLatinFontCount) {
        for (size_t C = 0; C < Names.size(); ++C) {
            const TPDFLatinGlyph* G = FindLatinGlyph(Names[C]);
            Widths[C] = G ? G->Widths[FontIndex - 1] : cUnknownGlyphWidth;
        }
    } else if (FontIndex == sfSymbol) {
        for (size_t C = 0; C < Names.size(); ++C) {
            const TPDFSymbolGlyph* G = FindSymbolGlyph(Names[C]);
            Widths[C] = G ? G->Width : cUnknownGlyphWidth;
        }
    }
}

} // namespace Orvane
