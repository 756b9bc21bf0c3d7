// The per-document font cache: analyses each font of a document once and turns the byte codes
// of shown strings into widths and Unicode text.
//
// A simple font (Type1, MMType1, TrueType, Type3) maps each byte to a glyph name through its
// base encoding, its Differences, the built-in encoding of its embedded program or the
// standard fonts' tables, and the name to Unicode through the glyph list; a ToUnicode map
// overrides that. A composite font (Type0 with one CIDFontType0 or CIDFontType2 descendant)
// decodes through its ToUnicode map, or without one through a predefined CMap chosen by its
// encoding and character collection.
//
// Lifetime: records are owned by the collection and live as long as it; the collection never
// owns PDF objects (they belong to the reader's or the page's structures) and keeps no pointer
// to them once an analysis is over.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fonts/EncodingCMap.h"
#include "fonts/CMap.h"
#include "fonts/FontTables.h"
#include "syntax/Objects.h"

namespace Orvane {

class TPDFSystemFonts;

// Resolves an indirect reference to the object it names (nullptr if none). Declared by the
// font-program unit too; both name the same type.
using TPDFFindObjectEvent = std::function<TPDFObject*(TPDFIndRef* Ref)>;
// Called with a font stream and the reference it was reached through, just before and just
// after the stream is decoded (decrypt / restore).
using TPDFCryptStreamEvent = std::function<void(TPDFStream* Source, TPDFIndRef* Ref)>;

// One run of CIDs with the same width, from a CID font's W array.
struct TPDFCIDWidthRange {
    int64_t FirstCID = 0;
    int64_t LastCID = 0;
    double Width = 0;
};

// The widths of a CID font by CID: the runs of W in the order W gives them (the first run that
// holds a CID decides), DW for every other CID. Runs rather than one entry per CID, so that a
// range such as "0 65535 500" costs one entry.
class TPDFCIDWidths {
public:
    double Default = 1000;
    std::vector<TPDFCIDWidthRange> Ranges;

    // Width is asked for every glyph shown in the font: once Ranges are complete, Index sorts
    // them into disjoint runs (the first run that holds a CID still decides), and a width is
    // then found by halving. Until Index is called, or after Ranges change, the runs are
    // walked in order.
    void Index();
    double Width(int64_t CID) const {
        if (FIndexed != Ranges.size()) return WalkRanges(CID);
        auto It =
            std::upper_bound(FRuns.begin(), FRuns.end(), CID,
                             [](int64_t C, const TPDFCIDWidthRange& R) { return C < R.FirstCID; });
        if (It == FRuns.begin()) return Default;
        --It;
        return CID <= It->LastCID ? It->Width : Default;
    }

private:
    double WalkRanges(int64_t CID) const;

    // Ranges made disjoint and sorted by their first CID; neighbours of one width joined.
    std::vector<TPDFCIDWidthRange> FRuns;
    // The size of Ranges when FRuns was made from them (never equal while they are unmade:
    // FIndexed is then SIZE_MAX).
    size_t FIndexed = SIZE_MAX;
};

// The 256 per-code texts of a font record (glyph names, display texts) in one block with the
// end of each text. A record lives as long as its document, and 256 separate strings per table
// made every record 18 KB, nearly all of it empty string headers: a manual with 4,401 fonts
// held 82 MB of them. A text is read as a view into the block; the table is made at once from
// a full per-code array and does not change afterwards.
template <class CharT> class TPDFCodeTexts {
public:
    using TView = std::basic_string_view<CharT>;

    TPDFCodeTexts() = default;
    explicit TPDFCodeTexts(const std::array<std::basic_string<CharT>, 256>& Texts) {
        Assign(Texts);
    }
    TPDFCodeTexts& operator=(const std::array<std::basic_string<CharT>, 256>& Texts) {
        Assign(Texts);
        return *this;
    }

    // The text of Code (0..255); empty for a table never filled.
    TView operator[](size_t Code) const {
        if (!FData) return {};
        const size_t Begin = Code ? FData->End(Code - 1) : 0;
        return TView(FData->Text.data() + Begin, FData->End(Code) - Begin);
    }
    // All 256 texts back into Texts.
    void Expand(std::array<std::basic_string<CharT>, 256>& Texts) const {
        for (size_t Code = 0; Code < 256; ++Code) Texts[Code].assign((*this)[Code]);
    }
    // Holds exactly Texts.
    bool Holds(const std::array<std::basic_string<CharT>, 256>& Texts) const {
        if (!FData) {
            for (const auto& Text : Texts)
                if (!Text.empty()) return false;
            return true;
        }
        const CharT* Block = FData->Text.data();
        size_t Begin = 0;
        for (size_t Code = 0; Code < 256; ++Code) {
            const size_t End = FData->End(Code);
            const auto& Text = Texts[Code];
            if (End - Begin != Text.size() || TView(Block + Begin, End - Begin) != TView(Text))
                return false;
            Begin = End;
        }
        return true;
    }
    // The block this table reads from: tables made from one Share of a pool have the same
    // identity, and equal tables of one pool always do. Null for a table never filled.
    const void* Identity() const { return FData.get(); }

private:
    // Copies of a table share its block: fonts of one document often have the same table
    // (the font collection hands out one block for them all).
    struct TData {
        std::basic_string<CharT> Text;
        std::vector<uint16_t> Ends;
        bool Long = false;
        size_t End(size_t Code) const {
            return Long ? (size_t(Ends[2 * Code]) << 16) | Ends[2 * Code + 1] : Ends[Code];
        }
    };

    void Assign(const std::array<std::basic_string<CharT>, 256>& Texts) {
        auto Data = std::make_shared<TData>();
        size_t Total = 0;
        for (const auto& T : Texts) Total += T.size();
        Data->Text.reserve(Total);
        for (const auto& T : Texts) Data->Text += T;
        // Ends in 16 bits while they fit, as they do for every real font; two halves each
        // otherwise.
        Data->Long = Total > 0xFFFF;
        Data->Ends.assign(Data->Long ? 512 : 256, 0);
        size_t Pos = 0;
        for (size_t Code = 0; Code < 256; ++Code) {
            Pos += Texts[Code].size();
            if (Data->Long) {
                Data->Ends[2 * Code] = static_cast<uint16_t>(Pos >> 16);
                Data->Ends[2 * Code + 1] = static_cast<uint16_t>(Pos & 0xFFFF);
            } else {
                Data->Ends[Code] = static_cast<uint16_t>(Pos);
            }
        }
        FData = std::move(Data);
    }

    std::shared_ptr<const TData> FData;
};

// The 256 widths of a font record: the run of codes from the first to the last whose width
// differs from code 255's, and that one width for every code outside it. Fonts give widths for
// a range of codes (FirstChar to LastChar) and one default for the rest, so most records keep
// a few dozen numbers instead of 256. Widths compare by their bits: what comes back is exactly
// what went in.
class TPDFCodeWidths {
public:
    TPDFCodeWidths() = default;
    explicit TPDFCodeWidths(const TPDFCharsetWidths& Widths) { Assign(Widths); }
    TPDFCodeWidths& operator=(const TPDFCharsetWidths& Widths) {
        Assign(Widths);
        return *this;
    }

    double operator[](size_t Code) const {
        return Code >= FFirst && Code - FFirst < FRun.size() ? FRun[Code - FFirst] : FOther;
    }
    // All 256 widths, for reading in place while a page shows text in the font.
    void Expand(TPDFCharsetWidths& Widths) const {
        Widths.fill(FOther);
        std::copy(FRun.begin(), FRun.end(), Widths.begin() + static_cast<std::ptrdiff_t>(FFirst));
    }

private:
    void Assign(const TPDFCharsetWidths& Widths);

    double FOther = 0;
    size_t FFirst = 0;
    std::vector<double> FRun;
};

class TPDFFontCollectionData {
public:
    // Object number of the font resource; the key of the cache.
    int ObjNum = 0;
    // Width of each byte code, thousandths of the font size.
    TPDFCodeWidths Widths;
    // Vertical metrics of a CID font (DW2).
    int DW2_v = 880;
    int DW2_w1 = -1000;
    // BaseFont name.
    std::string FontName = "Arial";
    // Glyph name of each byte code.
    TPDFCodeTexts<char> Encoding;
    // A Type0 font.
    bool IsComposite = false;
    // DW and W of a CID font.
    TPDFCIDWidths CIDWidths;
    // Text of each byte code.
    TPDFCodeTexts<char16_t> DisplayCSW;
    // ToUnicode ranges in the order the map gives them.
    TPDFCMap DisplayCS2;
    // From the font dictionary; 0 when absent, LastChar at most 255.
    int FirstChar = 0;
    int LastChar = 0;
    // The composite font's codes are one byte long.
    bool SingleByteCMap = false;
    // Name of the Type0 font's Encoding ("Identity-H" ...), empty for an embedded CMap.
    std::string CIDEncoding;
    // Registry-Ordering-Supplement of the CID font, empty when it has none.
    std::string CIDSystemInfo;
    // The CMap stream that is the Type0 font's Encoding, parsed; nullptr for a named encoding.
    std::shared_ptr<const TPDFEncodingCMap> EncodingCMap;
    // The character collection whose table turns the font's CIDs into text: the one its
    // CIDSystemInfo names, else the one its encoding CMap is made for.
    TCIDCollection Collection = ccNone;

    // The CID a code of this composite font selects (for its width); -1 when the encoding
    // does not say.
    int64_t CIDOf(uint32_t Code) const {
        if (FCodeCMap) return FCodeCMap->CIDOf(Code);
        return FIdentity ? int64_t(Code) : -1;
    }

private:
    friend class TPDFFontCollection;

    // DisplayCS2 of a composite font cut into disjoint code runs, each naming the first entry
    // of DisplayCS2 that holds its codes: a code is found by halving instead of by a walk over
    // maps of thousands of entries. Built when the analysis ends; DisplayCS2 does not change
    // after that.
    struct TCodeRun {
        uint32_t First;
        uint32_t Last;
        uint32_t Entry;
    };
    std::vector<TCodeRun> FCodeRuns;
    // The encoding CMap that gives CIDs (EncodingCMap, or the predefined CMap CIDEncoding
    // names), and whether the encoding is Identity (codes are CIDs).
    const TPDFEncodingCMap* FCodeCMap = nullptr;
    bool FIdentity = false;
    // What splits shown strings into codes when the encoding leaves that to the ToUnicode
    // map, whose code space has codes of several lengths.
    std::shared_ptr<const TPDFEncodingCMap> FToUnicodeCodespace;
};

// Font records shared by the collections of several workers that read one file, so that a
// font one of them has analysed is copied by the others instead of analysed again. A record
// depends on the file and on the collection's settings, which are part of the key. Only
// analyses that succeeded are shared; a font whose analysis failed is analysed again by the
// next collection that asks, and fails the same way there; so is a font whose record every
// collection that had it has dropped. Safe for use by many threads.
class TPDFSharedFontRecords {
public:
    struct TKey {
        int ObjNum = 0;
        int Flags = 0;
        const void* SystemFonts = nullptr;
        bool operator==(const TKey& B) const {
            return ObjNum == B.ObjNum && Flags == B.Flags && SystemFonts == B.SystemFonts;
        }
    };
    struct TEntry {
        // Not kept alive from here: a record goes with the last collection that holds it, on
        // that collection's thread, not with these records at the end of the file.
        std::weak_ptr<TPDFFontCollectionData> Record;
        bool Busy = false;
    };
    enum class TTake {
        Done, // the record is there
        Mine, // nobody has it: the caller analyses the font and must Publish or Release it
        Busy, // another collection is analysing it
    };
    // Never waits. Entry receives the font's place, for Publish and Release.
    TTake Take(const TKey& Key, std::shared_ptr<TPDFFontCollectionData>& Record,
               TEntry*& Entry);
    void Publish(TEntry& Entry, const std::shared_ptr<TPDFFontCollectionData>& Record);
    // The font taken was not analysed after all.
    void Release(TEntry& Entry);

private:
    struct THash {
        size_t operator()(const TKey& K) const {
            return std::hash<uint64_t>()((uint64_t(uint32_t(K.ObjNum)) << 8 | uint8_t(K.Flags)) ^
                                         reinterpret_cast<uintptr_t>(K.SystemFonts));
        }
    };
    std::mutex FLock;
    // Node-based: an entry stays where it is while others join.
    std::unordered_map<TKey, TEntry, THash> FEntries;
};

class TPDFFontCollection {
public:
    TPDFFontCollection();
    ~TPDFFontCollection();
    TPDFFontCollection(const TPDFFontCollection&) = delete;
    TPDFFontCollection& operator=(const TPDFFontCollection&) = delete;

    // Makes the font Ref points to current, analysing it the first time its object number is
    // met. Raises EPDFError when the analysis fails or Ref leads to no dictionary; the current
    // font then stays as it was and nothing is registered, so the next call tries again.
    void GetFontData(TPDFIndRef* Ref);
    // The same for a font given as a reference or as a dictionary written directly in the
    // resources. A direct dictionary is analysed once per page: it is known by its address,
    // which stays its own only while the page's objects live, so these are forgotten when the
    // next page's fonts are set (SetPageFonts).
    void GetFontDataOf(TPDFObject* RefOrDict);
    // Makes the record with that object number current; no such record changes nothing.
    void FastGetFontData(int ObjNum);
    // Splits a string shown in the current composite font into codes.
    void GetCodeList(std::string_view Text, TBrevadocCodeList& CodeList) const;
    // The text of one code in the current font.
    std::u16string GetWideMap(int64_t CharCode) const;

    // The current font; none until the first successful GetFontData.
    TPDFFontCollectionData* FoundFontData() const { return FFoundFontData; }
    // No font is current afterwards, the analysed ones stay: a collection kept across the
    // pages of one document starts every page as a fresh one would, where text shown before
    // the first font selection stays unread.
    void ClearFoundFontData() { FFoundFontData = nullptr; }
    // Embedded font programs are read only when set (the direct-access document sets it);
    // compact (FontFile3) programs are read either way.
    bool InstallFonts() const { return FInstallFonts; }
    void SetInstallFonts(bool Value) { FInstallFonts = Value; }
    // Keeps the Differences of a symbolic TrueType font in force (positioned-text output).
    bool UsingTextFunnel() const { return FUsingTextFunnel; }
    void SetUsingTextFunnel(bool Value) { FUsingTextFunnel = Value; }
    const TPDFFindObjectEvent& OnFindObject() const { return FOnFindObject; }
    void SetOnFindObject(TPDFFindObjectEvent Value) { FOnFindObject = std::move(Value); }
    const TPDFCryptStreamEvent& OnDecrypt() const { return FOnDecrypt; }
    void SetOnDecrypt(TPDFCryptStreamEvent Value) { FOnDecrypt = std::move(Value); }
    const TPDFCryptStreamEvent& OnEncrypt() const { return FOnEncrypt; }
    void SetOnEncrypt(TPDFCryptStreamEvent Value) { FOnEncrypt = std::move(Value); }
    // Where widths of non-embedded fonts come from (with InstallFonts); the fonts installed on
    // the machine unless replaced. Not owned; nullptr asks no one.
    TPDFSystemFonts* SystemFonts() const { return FSystemFonts; }
    void SetSystemFonts(TPDFSystemFonts* Value) { FSystemFonts = Value; }
    // Records shared with the collections of other workers reading the same file; nullptr
    // (the default) shares nothing.
    void SetSharedRecords(std::shared_ptr<TPDFSharedFontRecords> Value) {
        FShared = std::move(Value);
        FSharedAsked = FSharedFound = 0;
        FSharingIdle = false;
    }
    // The fonts the page being read may select (its font resources), or nullptr. While
    // another collection analyses the font this one needs, this one analyses one of these
    // that nobody has yet, instead of waiting.
    void SetPageFonts(const TPDFDictionary* Fonts) {
        FPageFonts = Fonts;
        FHelpFailed.clear();
        FDirectFonts.clear();
    }

private:
    // Analyses a font dictionary, given directly or by reference; ParentDict is the Type0 font
    // when its descendant is analysed. nullptr when RefOrDict leads to no dictionary.
    std::unique_ptr<TPDFFontCollectionData> AnalyseFont(TPDFObject* RefOrDict,
                                                        TPDFDictionary* ParentDict);
    // AnalyseFont for GetFontData: the record of Ref's font, its object number set.
    std::shared_ptr<TPDFFontCollectionData> OwnFontData(TPDFIndRef* Ref);
    // GetFontData's analysis when records are shared: the record another collection made, or
    // this one's own analysis, published for the others.
    std::shared_ptr<TPDFFontCollectionData> SharedFontData(TPDFIndRef* Ref);
    // Analyses a font taken from the shared records (at Entry) and publishes the record.
    std::shared_ptr<TPDFFontCollectionData> AnalyseShared(TPDFIndRef* Ref,
                                                          TPDFSharedFontRecords::TEntry& Entry);
    // Analyses one font of the page that no collection has or is analysing; false when there
    // is none.
    bool HelpWithPageFont();
    TPDFSharedFontRecords::TKey SharedKey(int ObjNum) const;
    TPDFObject* ResolveObject(TPDFObject* Obj) const;
    // A dictionary value, resolved; Via receives the reference it was reached through.
    TPDFObject* Value(const TPDFDictionary* Dict, std::string_view Key,
                      TPDFIndRef** Via = nullptr) const;
    template <class T>
    T* ValueOf(const TPDFDictionary* Dict, std::string_view Key, TPDFIndRef** Via = nullptr) const {
        return PDFCast<T>(Value(Dict, Key, Via));
    }
    // Runs Action with Stream decrypted for reading when it was reached through Ref, and
    // restores it afterwards, also when Action raises.
    template <class F> auto WithStream(TPDFStream* Stream, TPDFIndRef* Ref, F&& Action) const;
    std::string DecodeStream(TPDFStream* Stream, TPDFIndRef* Ref) const;
    // Reads a compact (FontFile3) program and, when Encoding is given, puts its built-in
    // encoding there; raises what a damaged program raises. An identical program read before
    // by this collection is taken from FPrograms instead.
    void ReadCompactProgram(TPDFStream* Program, TPDFIndRef* Ref, TPDFCharsetNames* Encoding);
    static void ApplyCMapToDisplay(const TPDFCMap& Map, TPDFCharsetWide& Display);
    // The text the ToUnicode map of a composite font gives a code; empty when no entry holds it.
    static std::u16string MappedText(const TPDFFontCollectionData& Font, uint32_t Code);
    // A CMap stream that is a Type0 font's Encoding, with what its /UseCMap names (a
    // predefined CMap, or another stream, followed up to cMaxUseCMapDepth deep).
    std::shared_ptr<const TPDFEncodingCMap> ReadEncodingCMap(TPDFStream* Stream, TPDFIndRef* Ref,
                                                             int Depth);
    static void BuildCodeRuns(TPDFFontCollectionData& Data);
    void ParseCIDWidths(const TPDFArray* W, double DW, TPDFCIDWidths& CIDWidths) const;
    void RebuildMap();
    int FindFontIndex(int ObjNum) const;

    // One table for every distinct list of per-code texts among the records, by a hash of
    // the texts: the same glyph names and display texts recur across the fonts of a document
    // (1,384 distinct name tables among the 4,406 fonts of one 930-page manual).
    template <class CharT> struct TTextPool {
        std::unordered_map<uint64_t, std::vector<TPDFCodeTexts<CharT>>> Tables;
        TPDFCodeTexts<CharT> Share(const std::array<std::basic_string<CharT>, 256>& Texts);
    };
    TTextPool<char> FNamePool;
    TTextPool<char16_t> FDisplayPool;
    // The display texts of a pooled name table under a base encoding, for fonts without a
    // ToUnicode map, where the texts follow from those two alone: most fonts of a document
    // repeat a name table, and making its texts again costs more than the rest of an analysis.
    std::map<std::pair<const void*, int>, TPDFCodeTexts<char16_t>> FDisplayMemo;

    // What reading one compact program came to, by the program's stored bytes (decrypted) and
    // its filter: documents embed the same subset again and again (one 930-page manual has
    // 4,401 compact programs and 2,810 distinct ones), and reading one means inflating and
    // walking it. Only programs whose decoding depends on nothing but those two are kept (a
    // single filter named directly or none, no decode parameters). A program is known by the
    // filter, its length and two 64-bit digests of its bytes (keeping the bytes themselves for
    // a comparison cost a tenth of the run on the largest documents, in fresh memory). Two
    // different programs of one document with the same length and both digests are not met by
    // chance, and a document made to hold such a pair only misleads its own text.
    struct TProgramOutcome {
        std::string Filter;
        size_t Size = 0;
        uint64_t Check = 0;
        // The built-in encoding, once a font without an encoding of its own asked for it.
        TPDFCodeTexts<char> Encoding;
        bool HasEncoding = false;
        // The error the program raised.
        std::optional<EPDFError> Error;
    };
    std::unordered_map<uint64_t, std::vector<TProgramOutcome>> FPrograms;
    // Outcomes held by FPrograms, at most cMaxProgramOutcomes.
    size_t FProgramCount = 0;

    std::vector<int> FMapObjNum;
    std::vector<int> FMapIndex;
    // Shared with the other collections of TPDFSharedFontRecords: a record is not changed
    // once it is here.
    std::vector<std::shared_ptr<TPDFFontCollectionData>> FFontData;
    TPDFFindObjectEvent FOnFindObject;
    TPDFCryptStreamEvent FOnDecrypt;
    TPDFCryptStreamEvent FOnEncrypt;
    TPDFFontCollectionData* FFoundFontData = nullptr;
    bool FInstallFonts = false;
    bool FUsingTextFunnel = false;
    TPDFSystemFonts* FSystemFonts;
    std::shared_ptr<TPDFSharedFontRecords> FShared;
    const TPDFDictionary* FPageFonts = nullptr;
    // The page's fonts whose analysis failed while helping.
    std::vector<int> FHelpFailed;
    // Font dictionaries written directly in the page's resources, with the number their
    // records go by: negative, counting down, never the number of an object.
    std::vector<std::pair<const TPDFDictionary*, int>> FDirectFonts;
    int FNextDirectNumber = -1;
    // Fonts looked for in the shared records, and found there; after cSharedTrial with less
    // than one in eight found, they are no longer asked.
    static constexpr int cSharedTrial = 64;
    int FSharedAsked = 0;
    int FSharedFound = 0;
    bool FSharingIdle = false;
};

} // namespace Orvane
