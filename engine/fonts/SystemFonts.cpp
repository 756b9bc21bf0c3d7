/*
 * Finds the installed font that matches a PDF font name through fontconfig and keeps it only if
 * the match has the same family. It then copies the matched face's metric tables into a small
 * sfnt, which a TPDFTrueTypeRasterizer2 parses for widths. Answers are cached by name, with any
 * subset prefix removed, and by file plus face, all under one mutex. The name helpers split a name
 * into a family, taken up to the first ',' or '-', and a style suffix, taken after it.
 */
#include "fonts/SystemFonts.h"

#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "syntax/ListsAndStreams.h"
#include "syntax/Limits.h"

namespace Orvane {

namespace {

// The prefix is six uppercase ASCII letters and a '+', as in "ABCDEF+Arial"; "abcdef+Arial" has
// none.
bool IsSubsetPrefix(std::string_view Name) {
    if (Name.size() < 7 || Name[6] != '+') return false;
    for (size_t I = 0; I < 6; ++I)
        if (Name[I] < 'A' || Name[I] > 'Z') return false;
    return true;
}

// The part of the name after its family, where the style words are.
std::string_view StyleSuffix(std::string_view FontName) {
    if (IsSubsetPrefix(FontName)) FontName.remove_prefix(7);
    // "Arial,BoldItalic" gives "BoldItalic" and "Times-Bold" gives "Bold"; a name with neither
    // separator has no style.
    const size_t Cut = FontName.find_first_of(",-");
    return Cut == std::string_view::npos ? std::string_view() : FontName.substr(Cut + 1);
}

// Drops spaces and lowercases ASCII letters only: "Times New Roman" becomes "timesnewroman".
std::string Folded(std::string_view Text) {
    std::string Out;
    Out.reserve(Text.size());
    for (char C : Text) {
        if (C == ' ') continue;
        Out.push_back(C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C);
    }
    return Out;
}

// A plain substring test, so "semibold" or "extrabold" also count as "bold".
bool Contains(const std::string& Folded, const char* Word) {
    return Folded.find(Word) != std::string::npos;
}

// --- reading the metric tables of an installed font -------------------------------------------

class TSfntReader {
public:
    explicit TSfntReader(std::string_view AData) : FData(AData) {}

    bool Number(size_t Pos, int Size, uint32_t& Value) const {
        // The check compares against the bytes left instead of adding Pos + Size, so a huge Pos
        // cannot wrap; on failure Value is left untouched.
        if (Pos > FData.size() || FData.size() - Pos < static_cast<size_t>(Size)) return false;
        Value = 0;
        for (int I = 0; I < Size; ++I)
            Value = (Value << 8) | static_cast<uint8_t>(FData[Pos + static_cast<size_t>(I)]);
        return true;
    }
    bool Range(size_t Pos, size_t Length, std::string_view& Out) const {
        if (Pos > FData.size() || FData.size() - Pos < Length) return false;
        Out = FData.substr(Pos, Length);
        return true;
    }

private:
    std::string_view FData;
};

// Writes the low Size bytes, most significant first: (0x00010000, 4) gives 00 01 00 00.
std::string BigEndian(uint32_t Value, int Size) {
    std::string Out;
    for (int I = Size - 1; I >= 0; --I) Out.push_back(static_cast<char>((Value >> (8 * I)) & 0xFF));
    return Out;
}

constexpr uint32_t cTagTrue = 0x74727565; // "true"
constexpr uint32_t cTagTyp1 = 0x74797031; // "typ1"
constexpr uint32_t cTagOTTO = 0x4F54544F; // "OTTO"
constexpr uint32_t cTagTtcf = 0x74746366; // "ttcf"

// --- fontconfig -----------------------------------------------------------------------------

struct TPatternFree {
    void operator()(FcPattern* P) const { FcPatternDestroy(P); }
};
using TPattern = std::unique_ptr<FcPattern, TPatternFree>;

class TFontconfigFonts final : public TPDFSystemFonts {
public:
    ~TFontconfigFonts() override {
        // Our own configuration, not the process's current one, which a toolkit sharing the
        // process (Qt) may already have torn down by now.
        std::lock_guard<std::mutex> Lock(FMutex);
        if (FConfig) FcConfigDestroy(FConfig);
    }

    std::shared_ptr<const TPDFTrueTypeRasterizer2> FindFont(const std::string& FontName) override {
        try {
            // The subset prefix differs from document to document; the answer does not.
            const std::string Key(IsSubsetPrefix(FontName) ? FontName.substr(7) : FontName);
            std::lock_guard<std::mutex> Lock(FMutex);
            auto It = FNames.find(Key);
            if (It != FNames.end()) return It->second;
            // At the name limit both caches are emptied; fonts already handed out live on in their
            // callers' shared pointers.
            if (FNames.size() >= static_cast<size_t>(cMaxSystemFontNames)) {
                FNames.clear();
                FFiles.clear();
            }
            // A nullptr answer is cached too, so a missing font is not searched for again. An
            // exception skips the cache, so the next call for that name retries.
            auto Font = Lookup(Key);
            FNames.emplace(Key, Font);
            return Font;
        } catch (...) {
            // Widths of an installed font are a refinement: without them the font keeps its
            // default width, which is no reason to fail the page.
            return nullptr;
        }
    }

private:
    std::shared_ptr<const TPDFTrueTypeRasterizer2> Lookup(const std::string& FontName) {
        const std::string Family(FontFamilyOfName(FontName));
        if (Family.empty()) return nullptr;
        // fontconfig is loaded at most once; a failed load is remembered and every later lookup
        // returns nullptr.
        if (!FConfigTried) {
            FConfigTried = true;
            FConfig = FcInitLoadConfigAndFonts();
        }
        if (!FConfig) return nullptr;
        TPattern Pattern(FcPatternCreate());
        if (!Pattern) return nullptr;
        FcPatternAddString(Pattern.get(), FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(Family.c_str()));
        bool Bold = false, Italic = false;
        FontStyleOfName(FontName, Bold, Italic);
        if (Bold) FcPatternAddInteger(Pattern.get(), FC_WEIGHT, FC_WEIGHT_BOLD);
        if (Italic) FcPatternAddInteger(Pattern.get(), FC_SLANT, FC_SLANT_ITALIC);
        // Config and default substitution fill in the pattern's unset properties before matching.
        FcConfigSubstitute(FConfig, Pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(Pattern.get());
        FcResult Result = FcResultNoMatch;
        TPattern Match(FcFontMatch(FConfig, Pattern.get(), &Result));
        if (!Match) return nullptr;

        // fontconfig always answers with something; a fallback of another family would give
        // the widths of the wrong letters.
        bool Same = false;
        FcChar8* Text = nullptr;
        // A match may carry several family names; any one of them with the same folded family is
        // enough.
        for (int I = 0;
             !Same && FcPatternGetString(Match.get(), FC_FAMILY, I, &Text) == FcResultMatch; ++I)
            Same = SameFontFamily(FontName, reinterpret_cast<const char*>(Text));
        // A PostScript name such as "Arial-BoldMT" is compared by its part before '-', here
        // "Arial".
        if (!Same && FcPatternGetString(Match.get(), FC_POSTSCRIPT_NAME, 0, &Text) == FcResultMatch)
            Same = SameFontFamily(FontName, reinterpret_cast<const char*>(Text));
        if (!Same) return nullptr;

        if (FcPatternGetString(Match.get(), FC_FILE, 0, &Text) != FcResultMatch) return nullptr;
        const std::string File(reinterpret_cast<const char*>(Text));
        int Index = 0;
        if (FcPatternGetInteger(Match.get(), FC_INDEX, 0, &Index) != FcResultMatch) Index = 0;
        // The high half of the index picks an instance of a variable font; the widths come
        // from the face's default instance.
        const int Face = Index & 0xFFFF;
        // The face is part of the key, so two faces of one collection file get separate entries.
        const std::string FileKey = File + '\n' + std::to_string(Face);
        auto It = FFiles.find(FileKey);
        if (It != FFiles.end()) return It->second;
        std::shared_ptr<const TPDFTrueTypeRasterizer2> Font;
        {
            TBrevadocWideFileStream Stream(File, fmOpenRead | fmShareDenyNone);
            // The whole file is read into memory; the stream closes at the end of this block.
            Font = LoadSystemFontMetrics(Stream.ReadString(Stream.Size()), Face);
        }
        // Several names that resolve to the same file and face share one metrics object.
        FFiles.emplace(FileKey, Font);
        return Font;
    }

    std::mutex FMutex;
    // Loaded on the first lookup; nullptr until then or when fontconfig cannot load one.
    FcConfig* FConfig = nullptr;
    bool FConfigTried = false;
    // Keyed by font name with any subset prefix removed.
    std::map<std::string, std::shared_ptr<const TPDFTrueTypeRasterizer2>> FNames;
    // Keyed by file path, a newline and the face index.
    std::map<std::string, std::shared_ptr<const TPDFTrueTypeRasterizer2>> FFiles;
};

} // namespace

TPDFSystemFonts& InstalledSystemFonts() {
    // A function-local static: built once, thread-safely, and destroyed at program exit.
    static TFontconfigFonts Fonts;
    return Fonts;
}

std::string_view FontFamilyOfName(std::string_view FontName) {
    if (IsSubsetPrefix(FontName)) FontName.remove_prefix(7);
    // "ABCDEF+Arial,Bold" gives "Arial"; a name with no separator is returned whole after the
    // prefix.
    return FontName.substr(0, FontName.find_first_of(",-"));
}

bool SameFontFamily(std::string_view FontName, std::string_view Candidate) {
    const std::string Wanted = Folded(FontFamilyOfName(FontName));
    // An empty family never matches, even another empty one.
    return !Wanted.empty() && Wanted == Folded(FontFamilyOfName(Candidate));
}

void FontStyleOfName(std::string_view FontName, bool& Bold, bool& Italic) {
    const std::string Style = Folded(StyleSuffix(FontName));
    // "Arial-BlackItalic" sets both flags; a name with no style suffix sets neither.
    Bold = Contains(Style, "bold") || Contains(Style, "black");
    Italic = Contains(Style, "italic") || Contains(Style, "oblique");
}

std::shared_ptr<const TPDFTrueTypeRasterizer2> LoadSystemFontMetrics(std::string_view Data,
                                                                     int Face) {
    const TSfntReader Reader(Data);
    uint32_t Version = 0;
    if (!Reader.Number(0, 4, Version)) return nullptr;
    size_t Base = 0;
    // In a collection the face count is at offset 8 and 32-bit face offsets start at 12; the
    // chosen offset becomes the base of that face's table directory.
    if (Version == cTagTtcf) {
        uint32_t Count = 0, Offset = 0;
        if (Face < 0 || !Reader.Number(8, 4, Count) || static_cast<uint32_t>(Face) >= Count ||
            !Reader.Number(12 + 4 * static_cast<size_t>(Face), 4, Offset))
            return nullptr;
        Base = Offset;
        if (!Reader.Number(Base, 4, Version)) return nullptr;
    }
    if (Version != 0x00010000 && Version != cTagTrue && Version != cTagTyp1 && Version != cTagOTTO)
        return nullptr;
    uint32_t NumTables = 0;
    if (!Reader.Number(Base + 4, 2, NumTables)) return nullptr;

    // The tables width lookups read, copied into a small font of their own; a "CFF " table is
    // kept as an empty marker, which is all the caller asks of it.
    static const char* const cKept[] = {"head", "maxp", "hhea", "hmtx", "post", "CFF "};
    std::vector<std::pair<std::string, std::string_view>> Tables;
    for (uint32_t I = 0; I < NumTables; ++I) {
        // After the 12-byte directory header, each table record is 16 bytes: tag, checksum, offset
        // and length. Offsets count from the file start, also inside a collection.
        const size_t Entry = Base + 12 + 16 * static_cast<size_t>(I);
        std::string_view Tag;
        uint32_t Offset = 0, Length = 0;
        if (!Reader.Range(Entry, 4, Tag) || !Reader.Number(Entry + 8, 4, Offset) ||
            !Reader.Number(Entry + 12, 4, Length))
            return nullptr;
        for (const char* Kept : cKept) {
            if (Tag != Kept) continue;
            std::string_view Table;
            if (Tag == "CFF ") Length = 0;
            if (!Reader.Range(Offset, Length, Table)) return nullptr;
            Tables.emplace_back(std::string(Tag), Table);
        }
    }
    // Header: version 1.0, the table count, and zero for the three search fields.
    std::string Font = BigEndian(0x00010000, 4) +
                       BigEndian(static_cast<uint32_t>(Tables.size()), 2) + std::string(6, '\0');
    // Table data starts after the header and the directory; with three tables that is 12 + 48 =
    // 60.
    uint32_t Offset = static_cast<uint32_t>(12 + 16 * Tables.size());
    std::string Body;
    for (const auto& [Tag, Table] : Tables) {
        Font += Tag + BigEndian(0, 4) + BigEndian(Offset, 4) +
                BigEndian(static_cast<uint32_t>(Table.size()), 4);
        Body.append(Table);
        // Each table is padded to a multiple of 4: a 54-byte table takes 56 bytes and the next
        // offset moves on by 56.
        Body.resize((Body.size() + 3) & ~size_t(3), '\0');
        Offset = static_cast<uint32_t>(12 + 16 * Tables.size() + Body.size());
    }
    Font += Body;
    try {
        auto Metrics = std::make_shared<TPDFTrueTypeRasterizer2>();
        Metrics->Parser().LoadFromString(Font);
        return Metrics;
    } catch (const EPDFError&) {
        return nullptr;
    }
}

} // namespace Orvane
