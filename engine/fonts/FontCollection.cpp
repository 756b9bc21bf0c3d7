#include "fonts/FontCollection.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <typeinfo>

#include "fonts/Encoding.h"
#include "fonts/SystemFonts.h"
#include "fonts/TrueTypeParser.h"
#include "fonts/FontPrograms.h"
#include "fonts/GlyphList.h"
#include "syntax/ListsAndStreams.h"
#include "syntax/Limits.h"

namespace Orvane {

namespace {

// Flags bit of the font descriptor: the font uses glyphs outside the standard Latin set, so
// its own program, not the base encoding, says what a code shows.
constexpr int cSymbolicFlag = 4;

[[noreturn]] void FontError(const std::string& What, int32_t ObjNum = -1) {
    throw EPDFError(TPDFErrorCode::ecBadFont, What, -1, ObjNum);
}

// The base encoding an Encoding name stands for; false for names that are none of them (the
// vector then stays StandardEncoding).
bool EncodingVectorOf(const std::string& Name, TPDFEncodingVector& Vector) {
    if (Name == "StandardEncoding") {
        Vector = peStandard;
    } else if (Name == "WinAnsiEncoding") {
        Vector = peWinAnsi;
    } else if (Name == "MacRomanEncoding") {
        Vector = peMacRoman;
    } else if (Name == "PDFDocEncoding") {
        Vector = pePDFDoc;
    } else if (Name == "MacExpertEncoding") {
        Vector = peMacExpertEncoding;
    } else {
        return false;
    }
    return true;
}

// The text of a ToUnicode entry for one of its codes: every result unit moves with the code's
// distance from the start of the range.
void AppendEntryText(const TPDFCMapEntry& Entry, uint32_t Code, std::u16string& Out) {
    const TResultCodes& R = Entry.ResultCodes;
    if (R.size() == 2 && R[0] >= 0xD800 && R[0] <= 0xDBFF && R[1] >= 0xDC00 && R[1] <= 0xDFFF) {
        // One character beyond the first plane: the range counts up its code point, not the
        // low half of its pair (U+1D452 and on, not U+1DC52).
        const uint32_t CP = 0x10000 + ((uint32_t(R[0]) - 0xD800) << 10) +
                            (uint32_t(R[1]) - 0xDC00) + (Code - Entry.StartCode);
        if (CP <= 0x10FFFF) {
            Out.push_back(static_cast<char16_t>(0xD800 + ((CP - 0x10000) >> 10)));
            Out.push_back(static_cast<char16_t>(0xDC00 + ((CP - 0x10000) & 0x3FF)));
        }
        return;
    }
    for (int32_t Result : Entry.ResultCodes)
        Out.push_back(static_cast<char16_t>(
            (static_cast<uint32_t>(Result) + Code - Entry.StartCode) & 0xFFFFu));
}

// The names of a base encoding and their display texts, made once per process and encoding
// when first asked for: most fonts use a base encoding with few or no changes, and turning a
// name into its text is the costly part of an analysis. A document mostly uses one or two of
// the seven; making all of them up front cost more than analysing a few dozen fonts.
struct TBaseEncoding {
    TPDFCharsetNames Names;
    TPDFCharsetWide Display;
};

const TBaseEncoding& BaseEncoding(TPDFEncodingVector Vector) {
    // Each table is made on the heap when first asked for: as one static array the seven
    // would be over a hundred kilobytes of zeroed memory, touched page by page (a fault each)
    // on the way to the first font.
    static std::array<std::unique_ptr<TBaseEncoding>, peIdentityH + 1> Tables;
    static std::array<std::once_flag, peIdentityH + 1> Made;
    std::unique_ptr<TBaseEncoding>& Table = Tables[static_cast<size_t>(Vector)];
    std::call_once(Made[static_cast<size_t>(Vector)], [&] {
        auto Fresh = std::make_unique<TBaseEncoding>();
        GetEncodingNames(Vector, Fresh->Names);
        NamesToDisplay(Fresh->Names, Fresh->Display);
        Table = std::move(Fresh);
    });
    return *Table;
}

// NamesToDisplay, taking the text of every name the base encoding has at the same code from
// the table made once.
void NamesToDisplayFast(const TPDFCharsetNames& Names, TPDFEncodingVector Vector,
                        TPDFCharsetWide& Display) {
    const TBaseEncoding& Base = BaseEncoding(Vector);
    for (size_t Code = 0; Code < 256; ++Code) {
        if (Names[Code] == Base.Names[Code])
            Display[Code] = Base.Display[Code];
        else
            Display[Code].assign(1, static_cast<char16_t>(GlyphNameToUnicode(Names[Code])));
    }
}

// Programs the cache of one collection remembers: more than the largest documents seen have
// (2,810 distinct ones in a 930-page manual), at about a hundred bytes each.
constexpr size_t cMaxProgramOutcomes = size_t(1) << 16;

// Two digests of a program's filter name and stored bytes. Four lanes take eight bytes each in
// turn, so the multiplications of neighbouring words do not wait for each other; the two
// results mix the lanes differently, each with every byte in it.
struct TProgramDigest {
    uint64_t Key = 0;
    uint64_t Check = 0;
};

TProgramDigest DigestProgram(std::string_view Filter, std::string_view Bytes) {
    constexpr uint64_t cMul[4] = {0xFF51AFD7ED558CCDull, 0xC4CEB9FE1A85EC53ull,
                                  0x9E3779B97F4A7C15ull, 0xD6E8FEB86659FD93ull};
    uint64_t Lane[4] = {Bytes.size() * cMul[2], Filter.size() * cMul[3], 0x243F6A8885A308D3ull,
                        0x13198A2E03707344ull};
    const auto Step = [&Lane, &cMul](int K, uint64_t Word) {
        const uint64_t H = (Lane[K] ^ Word) * cMul[K];
        Lane[K] = H ^ (H >> 29);
    };
    for (const std::string_view Part : {Filter, Bytes}) {
        size_t I = 0;
        uint64_t W[4];
        for (; I + 32 <= Part.size(); I += 32) {
            std::memcpy(W, Part.data() + I, 32);
            for (int K = 0; K < 4; ++K) Step(K, W[K]);
        }
        // The rest, zero-padded, with its length: every part ends in a block of its own.
        unsigned char Tail[32] = {};
        std::memcpy(Tail, Part.data() + I, Part.size() - I);
        std::memcpy(W, Tail, 32);
        W[3] ^= (Part.size() - I + 1) * cMul[0];
        for (int K = 0; K < 4; ++K) Step(K, W[K]);
    }
    const auto Finish = [](uint64_t H) {
        H ^= H >> 33;
        H *= 0xFF51AFD7ED558CCDull;
        H ^= H >> 33;
        H *= 0xC4CEB9FE1A85EC53ull;
        return H ^ (H >> 33);
    };
    const auto Rotl = [](uint64_t V, int R) { return (V << R) | (V >> (64 - R)); };
    TProgramDigest D;
    D.Key = Finish(Lane[0] ^ Rotl(Lane[1], 17) ^ Rotl(Lane[2], 31) ^ Rotl(Lane[3], 47));
    D.Check = Finish(Finish(Lane[3] + Rotl(Lane[2], 23)) ^ Finish(Lane[1] + Rotl(Lane[0], 41)));
    return D;
}

bool IsCIDSubtype(const std::string& Subtype) {
    return Subtype == "CIDFontType0" || Subtype == "CIDFontType2";
}

} // namespace

double TPDFCIDWidths::WalkRanges(int64_t CID) const {
    for (const TPDFCIDWidthRange& R : Ranges)
        if (R.FirstCID <= CID && CID <= R.LastCID) return R.Width;
    return Default;
}

void TPDFCIDWidths::Index() {
    FRuns.clear();
    FIndexed = SIZE_MAX;
    // A sweep over the run bounds: between two neighbouring bounds the same runs hold every
    // CID, and the earliest of them decides. A run's end is kept below the largest CID so
    // that the bound after it exists; codes give CIDs of 32 bits at most.
    struct TOpen {
        int64_t First, Last;
        size_t Order;
    };
    std::vector<TOpen> Open;
    Open.reserve(Ranges.size());
    for (size_t I = 0; I < Ranges.size(); ++I) {
        const int64_t Last = std::min(Ranges[I].LastCID, INT64_MAX - 1);
        if (Ranges[I].FirstCID <= Last) Open.push_back({Ranges[I].FirstCID, Last, I});
    }
    std::sort(Open.begin(), Open.end(),
              [](const TOpen& A, const TOpen& B) { return A.First < B.First; });
    std::vector<int64_t> Bounds;
    Bounds.reserve(2 * Open.size());
    for (const TOpen& R : Open) {
        Bounds.push_back(R.First);
        Bounds.push_back(R.Last + 1);
    }
    std::sort(Bounds.begin(), Bounds.end());
    Bounds.erase(std::unique(Bounds.begin(), Bounds.end()), Bounds.end());
    const auto Later = [&Open](size_t A, size_t B) { return Open[A].Order > Open[B].Order; };
    std::priority_queue<size_t, std::vector<size_t>, decltype(Later)> Holding(Later);
    size_t Next = 0;
    for (size_t K = 0; K + 1 < Bounds.size(); ++K) {
        const int64_t First = Bounds[K], Last = Bounds[K + 1] - 1;
        while (Next < Open.size() && Open[Next].First <= First) Holding.push(Next++);
        while (!Holding.empty() && Open[Holding.top()].Last < First) Holding.pop();
        if (Holding.empty()) continue;
        const double Width = Ranges[Open[Holding.top()].Order].Width;
        if (!FRuns.empty() && FRuns.back().LastCID + 1 == First &&
            std::bit_cast<uint64_t>(FRuns.back().Width) == std::bit_cast<uint64_t>(Width))
            FRuns.back().LastCID = Last;
        else
            FRuns.push_back({First, Last, Width});
    }
    FIndexed = Ranges.size();
}

void TPDFCodeWidths::Assign(const TPDFCharsetWidths& Widths) {
    const auto Same = [](double A, double B) {
        return std::bit_cast<uint64_t>(A) == std::bit_cast<uint64_t>(B);
    };
    FOther = Widths[255];
    size_t First = 0;
    while (First < 256 && Same(Widths[First], FOther)) ++First;
    size_t Last = First == 256 ? First : 255;
    while (Last > First && Same(Widths[Last], FOther)) --Last;
    FFirst = First;
    FRun.assign(Widths.begin() + static_cast<std::ptrdiff_t>(First),
                Widths.begin() + static_cast<std::ptrdiff_t>(First == 256 ? First : Last + 1));
}

template <class CharT>
TPDFCodeTexts<CharT> TPDFFontCollection::TTextPool<CharT>::Share(
    const std::array<std::basic_string<CharT>, 256>& Texts) {
    // Eight bytes at a time, each text led by its length; a match is confirmed by Holds.
    uint64_t Hash = 0;
    const auto Mix = [&Hash](uint64_t Word) {
        Hash = (Hash ^ Word) * 0xFF51AFD7ED558CCDull;
        Hash ^= Hash >> 29;
    };
    for (const auto& Text : Texts) {
        const char* Bytes = reinterpret_cast<const char*>(Text.data());
        const size_t Size = Text.size() * sizeof(CharT);
        Mix(Size);
        // Fixed-size reads only, which the compiler turns into plain loads: a tail shorter
        // than a word is read as the word that ends the text, or for short texts as two
        // halves that may overlap.
        uint64_t Word = 0;
        if (Size >= 8) {
            size_t I = 0;
            for (; I + 8 <= Size; I += 8) {
                std::memcpy(&Word, Bytes + I, 8);
                Mix(Word);
            }
            if (I < Size) {
                std::memcpy(&Word, Bytes + Size - 8, 8);
                Mix(Word);
            }
        } else if (Size >= 4) {
            uint32_t Low, High;
            std::memcpy(&Low, Bytes, 4);
            std::memcpy(&High, Bytes + Size - 4, 4);
            Mix(Low | uint64_t(High) << 32);
        } else if (Size > 0) {
            Mix(uint8_t(Bytes[0]) | uint64_t(uint8_t(Bytes[Size / 2])) << 8 |
                uint64_t(uint8_t(Bytes[Size - 1])) << 16);
        }
    }
    std::vector<TPDFCodeTexts<CharT>>& Same = Tables[Hash];
    for (const TPDFCodeTexts<CharT>& Table : Same)
        if (Table.Holds(Texts)) return Table;
    Same.emplace_back(Texts);
    return Same.back();
}

TPDFFontCollection::TPDFFontCollection() : FSystemFonts(&InstalledSystemFonts()) {}

TPDFFontCollection::~TPDFFontCollection() = default;

// ---------------------------------------------------------------------------------------------
// Cache

int TPDFFontCollection::FindFontIndex(int ObjNum) const {
    auto It = std::lower_bound(FMapObjNum.begin(), FMapObjNum.end(), ObjNum);
    if (It == FMapObjNum.end() || *It != ObjNum) return -1;
    return FMapIndex[static_cast<size_t>(It - FMapObjNum.begin())];
}

void TPDFFontCollection::RebuildMap() {
    // Records join one at a time, each with a higher index than all before it: putting each
    // new one in its place keeps the map in (object number, index) order without sorting it
    // all again. A document with thousands of fonts made that sort the largest cost of the
    // whole conversion.
    for (size_t I = FMapObjNum.size(); I < FFontData.size(); ++I) {
        const int ObjNum = FFontData[I]->ObjNum;
        const auto At = static_cast<std::ptrdiff_t>(
            std::upper_bound(FMapObjNum.begin(), FMapObjNum.end(), ObjNum) - FMapObjNum.begin());
        FMapObjNum.insert(FMapObjNum.begin() + At, ObjNum);
        FMapIndex.insert(FMapIndex.begin() + At, static_cast<int>(I));
    }
}

void TPDFFontCollection::GetFontData(TPDFIndRef* Ref) {
    if (!Ref) FontError("No font reference");
    const int Index = FindFontIndex(Ref->ObjNum);
    if (Index >= 0) {
        FFoundFontData = FFontData[static_cast<size_t>(Index)].get();
        return;
    }
    // The record joins the collection only once its analysis has succeeded, so a failed font
    // leaves nothing behind and is analysed afresh the next time a page selects it.
    std::shared_ptr<TPDFFontCollectionData> Data =
        FShared && !FSharingIdle ? SharedFontData(Ref) : OwnFontData(Ref);
    if (!Data) FontError("Font object is not a dictionary", Ref->ObjNum);
    FFontData.push_back(std::move(Data));
    RebuildMap();
    FFoundFontData = FFontData.back().get();
}

void TPDFFontCollection::GetFontDataOf(TPDFObject* RefOrDict) {
    if (auto* Ref = PDFCast<TPDFIndRef>(RefOrDict)) return GetFontData(Ref);
    auto* Dict = PDFCast<TPDFDictionary>(RefOrDict);
    if (!Dict) FontError("Font resource is neither a reference nor a dictionary");
    for (const auto& [Known, Number] : FDirectFonts) {
        if (Known != Dict) continue;
        FastGetFontData(Number);
        return;
    }
    // Not shared with other collections: the dictionary belongs to this page of this reader.
    std::shared_ptr<TPDFFontCollectionData> Data = AnalyseFont(Dict, nullptr);
    if (!Data) FontError("Font object is not a dictionary");
    Data->ObjNum = FNextDirectNumber--;
    FDirectFonts.emplace_back(Dict, Data->ObjNum);
    FFontData.push_back(std::move(Data));
    RebuildMap();
    FFoundFontData = FFontData.back().get();
}

std::shared_ptr<TPDFFontCollectionData> TPDFFontCollection::OwnFontData(TPDFIndRef* Ref) {
    std::shared_ptr<TPDFFontCollectionData> Data = AnalyseFont(Ref, nullptr);
    if (Data) Data->ObjNum = Ref->ObjNum;
    return Data;
}

TPDFSharedFontRecords::TKey TPDFFontCollection::SharedKey(int ObjNum) const {
    return {ObjNum, (FInstallFonts ? 1 : 0) | (FUsingTextFunnel ? 2 : 0), FSystemFonts};
}

std::shared_ptr<TPDFFontCollectionData>
TPDFFontCollection::AnalyseShared(TPDFIndRef* Ref, TPDFSharedFontRecords::TEntry& Entry) {
    // The font is given back however the analysis ends, or the others would analyse it
    // themselves from then on.
    struct TClaim {
        TPDFSharedFontRecords& Records;
        TPDFSharedFontRecords::TEntry& Entry;
        bool Published = false;
        ~TClaim() {
            if (!Published) Records.Release(Entry);
        }
    } Claim{*FShared, Entry};
    std::shared_ptr<TPDFFontCollectionData> Data = OwnFontData(Ref);
    if (!Data) return Data;
    // Not changed from here on: the others read it on their threads.
    FShared->Publish(Entry, Data);
    Claim.Published = true;
    return Data;
}

std::shared_ptr<TPDFFontCollectionData> TPDFFontCollection::SharedFontData(TPDFIndRef* Ref) {
    const TPDFSharedFontRecords::TKey Key = SharedKey(Ref->ObjNum);
    // In files whose pages each bring fonts of their own the records are of no use to the
    // others, and looking them up and publishing them costs more than it saves: after a
    // while without gain, this collection goes its own way for the rest of the file.
    if (++FSharedAsked >= cSharedTrial && FSharedFound * 8 < FSharedAsked) FSharingIdle = true;
    for (;;) {
        std::shared_ptr<TPDFFontCollectionData> Record;
        TPDFSharedFontRecords::TEntry* Entry = nullptr;
        switch (FShared->Take(Key, Record, Entry)) {
        case TPDFSharedFontRecords::TTake::Done:
            ++FSharedFound;
            return Record;
        case TPDFSharedFontRecords::TTake::Mine:
            return AnalyseShared(Ref, *Entry);
        case TPDFSharedFontRecords::TTake::Busy:
            // Waiting would take as long as the analysis, and waking up again longer still:
            // with nothing else to do, the font is analysed here too.
            if (!HelpWithPageFont()) return OwnFontData(Ref);
            break;
        }
    }
}

bool TPDFFontCollection::HelpWithPageFont() {
    if (!FPageFonts) return false;
    for (const TPDFEntry& Item : FPageFonts->Entries) {
        auto* Ref = PDFCast<TPDFIndRef>(Item.Value);
        if (!Ref || FindFontIndex(Ref->ObjNum) >= 0) continue;
        // A font that failed here is not tried again for this page: it would fail again.
        if (std::find(FHelpFailed.begin(), FHelpFailed.end(), Ref->ObjNum) != FHelpFailed.end())
            continue;
        std::shared_ptr<TPDFFontCollectionData> Record;
        TPDFSharedFontRecords::TEntry* Entry = nullptr;
        if (FShared->Take(SharedKey(Ref->ObjNum), Record, Entry) !=
            TPDFSharedFontRecords::TTake::Mine)
            continue;
        // A font analysed only to help: if it fails, it fails again for whoever selects it,
        // where the failure counts.
        try {
            std::shared_ptr<TPDFFontCollectionData> Data = AnalyseShared(Ref, *Entry);
            if (Data) {
                FFontData.push_back(std::move(Data));
                RebuildMap();
                return true;
            }
        } catch (const std::exception&) {
        }
        FHelpFailed.push_back(Ref->ObjNum);
        return true;
    }
    return false;
}

TPDFSharedFontRecords::TTake TPDFSharedFontRecords::Take(
    const TKey& Key, std::shared_ptr<TPDFFontCollectionData>& Record, TEntry*& Entry) {
    std::lock_guard<std::mutex> L(FLock);
    Entry = &FEntries[Key];
    if ((Record = Entry->Record.lock())) return TTake::Done;
    if (Entry->Busy) return TTake::Busy;
    Entry->Busy = true;
    return TTake::Mine;
}

void TPDFSharedFontRecords::Publish(TEntry& Entry,
                                    const std::shared_ptr<TPDFFontCollectionData>& Record) {
    std::lock_guard<std::mutex> L(FLock);
    Entry.Record = Record;
    Entry.Busy = false;
}

void TPDFSharedFontRecords::Release(TEntry& Entry) {
    std::lock_guard<std::mutex> L(FLock);
    Entry.Busy = false;
}

void TPDFFontCollection::FastGetFontData(int ObjNum) {
    const int Index = FindFontIndex(ObjNum);
    if (Index >= 0) FFoundFontData = FFontData[static_cast<size_t>(Index)].get();
}

// ---------------------------------------------------------------------------------------------
// Objects and streams

TPDFObject* TPDFFontCollection::ResolveObject(TPDFObject* Obj) const {
    auto* Ref = PDFCast<TPDFIndRef>(Obj);
    if (!Ref) return Obj;
    return FOnFindObject ? FOnFindObject(Ref) : Ref->Obj();
}

TPDFObject* TPDFFontCollection::Value(const TPDFDictionary* Dict, std::string_view Key,
                                      TPDFIndRef** Via) const {
    TPDFObject* Found = Dict ? Dict->FindValueByKeyName(Key, false) : nullptr;
    auto* Ref = PDFCast<TPDFIndRef>(Found);
    if (Via) *Via = Ref;
    return Ref ? ResolveObject(Ref) : Found;
}

template <class F>
auto TPDFFontCollection::WithStream(TPDFStream* Stream, TPDFIndRef* Ref, F&& Action) const {
    // Streams the reader shares stay as stored in the file: a stream reached through a
    // reference is decrypted for reading and encrypted again at once.
    if (!Ref) return Action();
    if (FOnDecrypt) FOnDecrypt(Stream, Ref);
    struct TRestore {
        const TPDFFontCollection& Owner;
        TPDFStream* Stream;
        TPDFIndRef* Ref;
        bool Armed = true;
        ~TRestore() {
            if (!Armed || !Owner.FOnEncrypt) return;
            // Already leaving with an error: a second one cannot travel with it.
            try {
                Owner.FOnEncrypt(Stream, Ref);
            } catch (...) {
            }
        }
    } Restore{*this, Stream, Ref};
    auto Result = Action();
    Restore.Armed = false;
    if (FOnEncrypt) FOnEncrypt(Stream, Ref);
    return Result;
}

std::shared_ptr<const TPDFEncodingCMap>
TPDFFontCollection::ReadEncodingCMap(TPDFStream* Stream, TPDFIndRef* Ref, int Depth) {
    std::shared_ptr<const TPDFEncodingCMap> Base;
    if (Depth + 1 < cMaxUseCMapDepth) {
        TPDFIndRef* UseRef = nullptr;
        TPDFObject* Use = Value(Stream->Dictionary(), "UseCMap", &UseRef);
        if (auto* Name = PDFCast<TPDFName>(Use)) {
            if (const TPDFEncodingCMap* Predefined = PredefinedEncodingCMap(Name->Value()))
                // Predefined CMaps live as long as the process: nothing to own.
                Base = std::shared_ptr<const TPDFEncodingCMap>(
                    std::shared_ptr<const TPDFEncodingCMap>(), Predefined);
        } else if (auto* Other = PDFCast<TPDFStream>(Use); Other && Other != Stream) {
            Base = ReadEncodingCMap(Other, UseRef, Depth + 1);
        }
    }
    return TPDFEncodingCMap::Parse(DecodeStream(Stream, Ref), std::move(Base), Depth);
}

std::string TPDFFontCollection::DecodeStream(TPDFStream* Stream, TPDFIndRef* Ref) const {
    return WithStream(Stream, Ref, [Stream] { return Stream->GetDecodedStream(); });
}

void TPDFFontCollection::ReadCompactProgram(TPDFStream* Program, TPDFIndRef* Ref,
                                            TPDFCharsetNames* Encoding) {
    struct TLookup {
        TProgramOutcome* Hit = nullptr;
        TProgramDigest Digest;
        size_t Size = 0;
        // The program is to be remembered: Filter, Size and Digest are its key.
        bool Keep = false;
        std::string Filter;
        std::string Decoded;
    };
    // The key is taken while the stream is decrypted for reading; the program is read after
    // it is restored, as it always was.
    TLookup Found = WithStream(Program, Ref, [&] {
        TLookup L;
        if (DecodesByStoredBytesAlone(Program, L.Filter)) {
            const std::string& Raw = Program->Stream();
            L.Digest = DigestProgram(L.Filter, Raw);
            L.Size = Raw.size();
            const auto It = FPrograms.find(L.Digest.Key);
            if (It != FPrograms.end())
                for (TProgramOutcome& Outcome : It->second)
                    if (Outcome.Check == L.Digest.Check && Outcome.Size == L.Size &&
                        Outcome.Filter == L.Filter) {
                        L.Hit = &Outcome;
                        // The encoding is kept only once someone asked for it: most fonts
                        // name their own, and then the program is read only to see it is sound.
                        if (Outcome.Error || Outcome.HasEncoding || !Encoding) return L;
                        break;
                    }
            if (!L.Hit && FProgramCount < cMaxProgramOutcomes) L.Keep = true;
        }
        L.Decoded = Program->GetDecodedStream();
        return L;
    });
    TProgramOutcome* Hit = Found.Hit;
    if (Hit && (Hit->Error || Hit->HasEncoding || !Encoding)) {
        if (Hit->Error) throw EPDFError(*Hit->Error);
        if (Encoding) Hit->Encoding.Expand(*Encoding);
        return;
    }
    const auto Remember = [&](std::optional<EPDFError> Error) {
        if (!Found.Keep) return;
        ++FProgramCount;
        TProgramOutcome Outcome;
        Outcome.Filter = std::move(Found.Filter);
        Outcome.Size = Found.Size;
        Outcome.Check = Found.Digest.Check;
        Outcome.Error = std::move(Error);
        auto& Bucket = FPrograms[Found.Digest.Key];
        Bucket.push_back(std::move(Outcome));
        Hit = &Bucket.back();
    };
    TPDFType1Decoder Decoder;
    Decoder.SetCollectCharStrings(false);
    TBVDMemoryStream Data(std::move(Found.Decoded));
    try {
        Decoder.LoadCFFFromStream(Data);
    } catch (const EPDFError& E) {
        // Only the engine's own error says something about the program; anything else (memory)
        // may not happen again.
        if (typeid(E) == typeid(EPDFError)) Remember(E);
        throw;
    }
    Remember(std::nullopt);
    if (!Encoding) return;
    *Encoding = Decoder.GetEncoding();
    if (Hit) {
        Hit->Encoding = FNamePool.Share(*Encoding);
        Hit->HasEncoding = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Widths and display texts

void TPDFFontCollection::ParseCIDWidths(const TPDFArray* W, double DW,
                                        TPDFCIDWidths& CIDWidths) const {
    CIDWidths.Default = DW;
    CIDWidths.Ranges.clear();
    if (!W) return;
    const auto Number = [this, W](int Index) {
        return PDFCast<TPDFNumeric>(ResolveObject(W->GetItem(Index)));
    };
    // "c [w1 w2 ...]" gives CIDs c, c+1, ... one width each; "cfirst clast w" one width for the
    // whole run. Anything else ends the array.
    int I = 0;
    while (I < W->Count()) {
        const TPDFNumeric* First = Number(I);
        if (!First) break;
        TPDFObject* Second = ResolveObject(W->GetItem(I + 1));
        if (auto* List = PDFCast<TPDFArray>(Second)) {
            const int64_t Start = First->AsInteger();
            for (int K = 0; K < List->Count(); ++K)
                if (auto* Width = PDFCast<TPDFNumeric>(ResolveObject(List->GetItem(K))))
                    CIDWidths.Ranges.push_back({Start + K, Start + K, Width->AsDouble()});
            I += 2;
        } else if (auto* Last = PDFCast<TPDFNumeric>(Second)) {
            const TPDFNumeric* Width = Number(I + 2);
            if (!Width) break;
            CIDWidths.Ranges.push_back({First->AsInteger(), Last->AsInteger(), Width->AsDouble()});
            I += 3;
        } else {
            break;
        }
    }
    CIDWidths.Index();
}

void TPDFFontCollection::ApplyCMapToDisplay(const TPDFCMap& Map, TPDFCharsetWide& Display) {
    // A later entry replaces an earlier one, so the entries are taken from the last: the
    // first that holds a code decides it, and the walk ends once every code is decided.
    std::array<bool, 256> Decided{};
    int Left = 256;
    for (size_t I = Map.size(); I-- > 0 && Left > 0;) {
        const TPDFCMapEntry& Entry = Map[I];
        const uint32_t Last = std::min<uint32_t>(Entry.EndCode, 255);
        for (uint32_t Code = Entry.StartCode; Code <= Last; ++Code) {
            if (Decided[Code]) continue;
            Decided[Code] = true;
            --Left;
            std::u16string& Text = Display[Code];
            Text.clear();
            AppendEntryText(Entry, Code, Text);
        }
    }
}

void TPDFFontCollection::BuildCodeRuns(TPDFFontCollectionData& Data) {
    // A sweep over the range bounds: between two neighbouring bounds the same entries hold
    // every code, and the first of them in map order (the least index) decides.
    const TPDFCMap& Map = Data.DisplayCS2;
    std::vector<TPDFFontCollectionData::TCodeRun>& Runs = Data.FCodeRuns;
    Runs.clear();
    std::vector<uint32_t> Order;
    std::vector<uint32_t> Bounds;
    for (uint32_t I = 0; I < Map.size(); ++I) {
        if (Map[I].StartCode > Map[I].EndCode) continue;
        Order.push_back(I);
        Bounds.push_back(Map[I].StartCode);
        Bounds.push_back(uint32_t(Map[I].EndCode) + 1);
    }
    std::sort(Order.begin(), Order.end(),
              [&Map](uint32_t A, uint32_t B) { return Map[A].StartCode < Map[B].StartCode; });
    std::sort(Bounds.begin(), Bounds.end());
    Bounds.erase(std::unique(Bounds.begin(), Bounds.end()), Bounds.end());
    std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<uint32_t>> Open;
    size_t Next = 0;
    for (size_t K = 0; K + 1 < Bounds.size(); ++K) {
        const uint32_t First = Bounds[K], Last = Bounds[K + 1] - 1;
        while (Next < Order.size() && Map[Order[Next]].StartCode <= First) Open.push(Order[Next++]);
        while (!Open.empty() && Map[Open.top()].EndCode < First) Open.pop();
        if (Open.empty()) continue;
        const uint32_t Entry = Open.top();
        if (!Runs.empty() && Runs.back().Entry == Entry && Runs.back().Last + 1 == First)
            Runs.back().Last = Last;
        else
            Runs.push_back({First, Last, Entry});
    }
}

// ---------------------------------------------------------------------------------------------
// Analysis

std::unique_ptr<TPDFFontCollectionData>
TPDFFontCollection::AnalyseFont(TPDFObject* RefOrDict, TPDFDictionary* ParentDict) {
    // 1. The font dictionary.
    auto* FontRef = PDFCast<TPDFIndRef>(RefOrDict);
    auto* Font = PDFCast<TPDFDictionary>(ResolveObject(RefOrDict));
    if (!Font) return nullptr;
    const int32_t FontObjNum = FontRef ? FontRef->ObjNum : -1;

    // Filled from the encoding vector once step 4 knows it.
    TPDFCharsetNames Names;
    TPDFCharsetWidths Widths;
    TPDFEncodingVector Vector = peStandard;
    std::string EncodingName;
    const TPDFArray* Differences = nullptr;
    std::shared_ptr<const TPDFEncodingCMap> EncodingCMap;
    std::string FontName = "Arial";
    int StandardFont = 0;
    bool CodeBased = false;
    bool SingleByte = false;
    // Whether a program or rasterizer would stand in for the font, so no installed font is
    // looked for.
    bool Prepared = false;
    bool DifferencesApplied = false;
    bool DifferencesSetAside = false;
    std::unique_ptr<TPDFFontCollectionData> Record;

    // 2. Default width.
    auto* Descriptor = ValueOf<TPDFDictionary>(Font, "FontDescriptor");
    double DefaultWidth = 0;
    if (auto* Missing = ValueOf<TPDFNumeric>(Descriptor, "MissingWidth"))
        DefaultWidth = Missing->AsDouble();
    Widths.fill(DefaultWidth);

    // 3. Name.
    if (auto* BaseFont = ValueOf<TPDFName>(Font, "BaseFont")) FontName = BaseFont->Value();

    // 4. Encoding.
    const auto TakeEncodingName = [&](const TPDFName* Name) {
        EncodingName = Name->Value();
        if (!EncodingVectorOf(EncodingName, Vector)) Vector = peStandard;
    };
    TPDFIndRef* EncodingRef = nullptr;
    TPDFObject* Encoding = Value(Font, "Encoding", &EncodingRef);
    if (auto* Name = PDFCast<TPDFName>(Encoding)) {
        TakeEncodingName(Name);
    } else if (auto* Dict = PDFCast<TPDFDictionary>(Encoding)) {
        if (auto* Base = ValueOf<TPDFName>(Dict, "BaseEncoding")) TakeEncodingName(Base);
        Differences = ValueOf<TPDFArray>(Dict, "Differences");
    } else if (auto* CMap = PDFCast<TPDFStream>(Encoding)) {
        // An embedded CMap: its code space splits the strings, its CID ranges give the CIDs.
        EncodingCMap = ReadEncodingCMap(CMap, EncodingRef, 0);
        SingleByte = EncodingCMap->OneByteCodes();
    }
    Names = BaseEncoding(Vector).Names;

    // 5. By subtype.
    std::string Subtype;
    if (auto* Name = ValueOf<TPDFName>(Font, "Subtype")) Subtype = Name->Value();
    const bool IsCID = IsCIDSubtype(Subtype);
    const auto MakeDecoder = [this](TPDFType1Decoder& Decoder) {
        Decoder.SetOnFindObject([this](TPDFIndRef* Ref) { return ResolveObject(Ref); });
        Decoder.SetCollectCharStrings(false);
    };
    if (Subtype == "Type1" || Subtype == "MMType1" || Subtype == "CIDFontType0") {
        if (Descriptor) {
            int Flags = 0;
            if (auto* N = ValueOf<TPDFNumeric>(Descriptor, "Flags")) Flags = N->AsInteger();
            TPDFIndRef* ProgramRef = nullptr;
            auto* Program = ValueOf<TPDFStream>(Descriptor, "FontFile", &ProgramRef);
            if (Program && FInstallFonts) {
                Prepared = true;
                // A Type 1 program can say nothing but its built-in encoding, and reading it
                // cannot fail the font, so it is read only when that encoding is taken.
                if (EncodingName.empty() || (Flags & cSymbolicFlag)) {
                    TPDFType1Decoder Decoder;
                    MakeDecoder(Decoder);
                    WithStream(Program, ProgramRef,
                               [&] { return Decoder.LoadClearTextFromPDFStream(Program); });
                    Decoder.DecodeFontDict();
                    Names = Decoder.GetEncoding();
                }
            }
            ProgramRef = nullptr;
            Program = ValueOf<TPDFStream>(Descriptor, "FontFile3", &ProgramRef);
            if (Program) {
                // Read whatever the encoding: a damaged compact program fails the font.
                Prepared = true;
                ReadCompactProgram(Program, ProgramRef, EncodingName.empty() ? &Names : nullptr);
            }
        } else {
            StandardFont = FindStandardFont(FontName);
            if (StandardFont == sfSymbol) {
                Vector = peSymbol;
                GetUnicodeNames(peSymbol, Names);
            }
        }
    } else if (Subtype == "TrueType" || Subtype == "CIDFontType2") {
        int Flags = 0;
        if (auto* N = ValueOf<TPDFNumeric>(Descriptor, "Flags")) Flags = N->AsInteger();
        TPDFIndRef* ProgramRef = nullptr;
        auto* Program = ValueOf<TPDFStream>(Descriptor, "FontFile2", &ProgramRef);
        if (Program && FInstallFonts) {
            Prepared = true;
            std::string Data = DecodeStream(Program, ProgramRef);
            if (std::string_view(Data).substr(0, 100).find("!PS-AdobeFont") !=
                std::string_view::npos) {
                if (EncodingName.empty() || (Flags & cSymbolicFlag)) {
                    TPDFType1Decoder Decoder;
                    MakeDecoder(Decoder);
                    // PFB segments when the data has them, else the parts its lengths give.
                    if (!Data.empty() && static_cast<uint8_t>(Data[0]) == 0x80)
                        Decoder.LoadPFBFromString(Data);
                    else
                        WithStream(Program, ProgramRef,
                                   [&] { return Decoder.LoadClearTextFromPDFStream(Program); });
                    Decoder.DecodeFontDict();
                    Names = Decoder.GetEncoding();
                }
            } else {
                TPDFTrueTypeParser Parser;
                Parser.LoadFromString(Data);
                const int64_t CFFPosition = Parser.GetCFFDataPosition();
                if (CFFPosition == 0) {
                    if (Flags & cSymbolicFlag) {
                        // A symbolic TrueType font shows its glyphs by code, not by name.
                        CodeBased = true;
                        for (int Code = 0; Code < 256; ++Code)
                            Names[static_cast<size_t>(Code)] = "CID:" + std::to_string(Code);
                        if (!FUsingTextFunnel && Differences) DifferencesSetAside = true;
                    }
                } else {
                    if (CFFPosition < 0 || CFFPosition >= static_cast<int64_t>(Data.size()))
                        FontError("Compact font table lies outside the font program", FontObjNum);
                    TPDFType1Decoder Decoder;
                    MakeDecoder(Decoder);
                    TBVDMemoryStream Stream(std::move(Data));
                    Stream.SetPosition(CFFPosition);
                    Decoder.LoadCFFFromStream(Stream);
                }
            }
        }
    } else if (Subtype == "Type3") {
        if (FInstallFonts) Prepared = true;
    } else if (Subtype == "Type0") {
        // A descendant is a CID font; a Type0 one would lead back into this step without end.
        if (ParentDict) FontError("Descendant of a composite font is itself composite", FontObjNum);
        auto* Descendants = ValueOf<TPDFArray>(Font, "DescendantFonts");
        if (!Descendants || Descendants->Count() != 1)
            FontError("Composite font needs exactly one descendant font", FontObjNum);
        Record = AnalyseFont(Descendants->GetItem(0), Font);
        // Completing some other font's record instead would corrupt that font.
        if (!Record) FontError("Descendant font is not a dictionary", FontObjNum);
    }

    // 6. Character collection.
    std::string CIDSystemInfo;
    if (IsCID) {
        if (auto* Info = ValueOf<TPDFDictionary>(Font, "CIDSystemInfo")) {
            if (auto* Registry = ValueOf<TPDFString>(Info, "Registry"))
                CIDSystemInfo += Registry->AsString();
            CIDSystemInfo += '-';
            if (auto* Ordering = ValueOf<TPDFString>(Info, "Ordering"))
                CIDSystemInfo += Ordering->AsString();
            CIDSystemInfo += '-';
            if (auto* Supplement = ValueOf<TPDFNumeric>(Info, "Supplement"))
                CIDSystemInfo += std::to_string(Supplement->AsInteger());
        }
    }

    // Widths from the font dictionary (step 10) replace all others; so do the standard fonts'
    // tables (step 9) except ZapfDingbats'.
    auto* FirstCharValue = ValueOf<TPDFNumeric>(Font, "FirstChar");
    auto* LastCharValue = ValueOf<TPDFNumeric>(Font, "LastChar");
    auto* WidthsArray = ValueOf<TPDFArray>(Font, "Widths");
    const bool HasWidths = !IsCID && FirstCharValue && LastCharValue && WidthsArray;

    // 7. An installed font of that name, for a font with neither program nor widths.
    if (FInstallFonts && !Prepared && Subtype != "Type0" && FSystemFonts && !HasWidths &&
        !(StandardFont >= sfCourier && StandardFont <= sfSymbol)) {
        auto Installed = FSystemFonts->FindFont(FontName);
        if (Installed && Installed->Parser().GetCFFDataPosition() == 0) {
            ApplyDifferences(Names, Differences);
            DifferencesApplied = true;
            Installed->GetWidths(Names, Widths);
        }
    }

    // 8. Differences.
    if (!DifferencesApplied && !DifferencesSetAside) ApplyDifferences(Names, Differences);

    // 9. Standard font widths.
    if (StandardFont != sfNone) GetStandardFontWidths(StandardFont, Names, Widths);

    // 10. Widths from the font dictionary.
    int FirstChar = FirstCharValue ? FirstCharValue->AsInteger() : 0;
    int LastChar = LastCharValue ? std::min(LastCharValue->AsInteger(), 255) : 0;
    if (HasWidths) {
        Widths.fill(DefaultWidth);
        const int64_t Count = WidthsArray->Count();
        for (int64_t I = std::max<int64_t>(0, -int64_t(FirstChar)); I < Count; ++I) {
            const int64_t Code = FirstChar + I;
            if (Code > LastChar) break;
            // A width may be an indirect number like any other value.
            auto* Width =
                PDFCast<TPDFNumeric>(ResolveObject(WidthsArray->GetItem(static_cast<int>(I))));
            Widths[static_cast<size_t>(Code)] = Width ? Width->AsDouble() : 0;
        }
        // A Type 3 font gives its widths in its own glyph space; the record keeps thousandths
        // of the font size like every other font's, so the text advances by the real width.
        if (Subtype == "Type3") {
            double Scale = 0.001;
            if (auto* Matrix = ValueOf<TPDFArray>(Font, "FontMatrix"))
                if (auto* A = PDFCast<TPDFNumeric>(ResolveObject(Matrix->GetItem(0))))
                    Scale = A->AsDouble();
            if (std::isfinite(Scale) && Scale != 0.001 && std::fabs(Scale) < 1e6)
                for (double& W : Widths) W *= Scale * 1000;
        }
    }
    TPDFCIDWidths CIDWidths;
    int DW2_v = 880, DW2_w1 = -1000;
    if (IsCID) {
        double DW = 1000;
        if (auto* N = ValueOf<TPDFNumeric>(Font, "DW")) DW = N->AsDouble();
        ParseCIDWidths(ValueOf<TPDFArray>(Font, "W"), DW, CIDWidths);
        if (auto* DW2 = ValueOf<TPDFArray>(Font, "DW2")) {
            auto* V = PDFCast<TPDFNumeric>(ResolveObject(DW2->GetItem(0)));
            auto* W1 = PDFCast<TPDFNumeric>(ResolveObject(DW2->GetItem(1)));
            if (DW2->Count() == 2 && V && W1) {
                DW2_v = V->AsInteger();
                DW2_w1 = W1->AsInteger();
            }
        }
    }

    // 11. The record.
    if (Subtype != "Type0") {
        Record = std::make_unique<TPDFFontCollectionData>();
        Record->ObjNum = FontRef ? FontRef->ObjNum : 0;
        Record->Widths = Widths;
        Record->DW2_v = DW2_v;
        Record->DW2_w1 = DW2_w1;
        Record->FontName = FontName;
        Record->Encoding = FNamePool.Share(Names);
        Record->CIDWidths = std::move(CIDWidths);
        Record->FirstChar = FirstChar;
        Record->LastChar = LastChar;
        Record->CIDSystemInfo = CIDSystemInfo;
    } else {
        Record->IsComposite = true;
        Record->CIDEncoding = EncodingName;
        Record->SingleByteCMap = SingleByte;
        Record->EncodingCMap = EncodingCMap;
        Record->FIdentity = EncodingName == "Identity-H" || EncodingName == "Identity-V";
        Record->FCodeCMap = EncodingCMap ? EncodingCMap.get()
                            : Record->FIdentity ? nullptr
                                                : PredefinedEncodingCMap(EncodingName);
        Record->Collection = CollectionOf(Record->CIDSystemInfo);
        if (Record->Collection == ccNone && Record->FCodeCMap)
            Record->Collection = Record->FCodeCMap->Collection();
        CodeBased = true;
    }
    // The encoding itself says how long the codes are (a CMap stream with code space ranges,
    // a predefined CMap other than Identity): a ToUnicode map's code space does not overrule it.
    const bool EncodingSplits =
        Record->IsComposite && Record->FCodeCMap && Record->FCodeCMap->HasCodespace();
    // A descendant's display texts are made again by its Type0 font, from the Type0's names;
    // only its ToUnicode map can outlast that.
    const bool MakeDisplay = ParentDict == nullptr;
    // Made in full here and kept compact in the record.
    TPDFCharsetWide Display;
    TPDFIndRef* ToUnicodeRef = nullptr;
    if (auto* ToUnicode = ValueOf<TPDFStream>(Font, "ToUnicode", &ToUnicodeRef)) {
        bool MapSingleByte = false;
        const std::string MapText = DecodeStream(ToUnicode, ToUnicodeRef);
        ParseToUnicode(MapText, MapSingleByte, Record->DisplayCS2);
        if (!EncodingSplits && !(CodeBased && Record->SingleByteCMap))
            Record->SingleByteCMap = MapSingleByte;
        if (Record->IsComposite && !EncodingSplits) {
            // Codes of several lengths (one byte for Latin, two for the rest ...): the map's
            // code space splits the strings, as the encoding does not.
            auto Codespace = TPDFEncodingCMap::ParseCodespace(MapText);
            if (Codespace && !Codespace->OneByteCodes() && Codespace->MixedLengths()) {
                Record->FToUnicodeCodespace = std::move(Codespace);
                Record->SingleByteCMap = false;
            }
        }
        if (MakeDisplay) {
            NamesToDisplayFast(Names, Vector, Display);
            ApplyCMapToDisplay(Record->DisplayCS2, Display);
            Record->DisplayCSW = FDisplayPool.Share(Display);
        }
    } else if (MakeDisplay) {
        const bool OwnNames = CodeBased && DifferencesSetAside;
        if (OwnNames) {
            Names = BaseEncoding(Vector).Names;
            ApplyDifferences(Names, Differences);
        }
        if (OwnNames || Subtype == "Type0") {
            NamesToDisplayFast(Names, Vector, Display);
            Record->DisplayCSW = FDisplayPool.Share(Display);
        } else {
            // Names are what Record->Encoding holds.
            TPDFCodeTexts<char16_t>& Known =
                FDisplayMemo[{Record->Encoding.Identity(), static_cast<int>(Vector)}];
            if (!Known.Identity()) {
                NamesToDisplayFast(Names, Vector, Display);
                Known = FDisplayPool.Share(Display);
            }
            Record->DisplayCSW = Known;
        }
    }
    if (Record->IsComposite) BuildCodeRuns(*Record);
    return Record;
}

// ---------------------------------------------------------------------------------------------
// Decoding

void TPDFFontCollection::GetCodeList(std::string_view Text, TBrevadocCodeList& CodeList) const {
    CodeList.clear();
    const TPDFFontCollectionData* Font = FFoundFontData;
    if (!Font || Text.empty()) return;
    if (Font->SingleByteCMap) {
        CodeList.reserve(Text.size());
        for (char Byte : Text) CodeList.push_back(static_cast<uint8_t>(Byte));
        return;
    }
    if (Font->EncodingCMap && Font->EncodingCMap->HasCodespace()) {
        Font->EncodingCMap->SplitCodes(Text, CodeList);
        return;
    }
    // A predefined CMap splits by its own code space whether or not a ToUnicode map is there.
    // Without a ToUnicode map, an encoding we do not know gives no codes: there would be no
    // telling what they mean.
    if ((Font->FCodeCMap && !Font->EncodingCMap) ||
        (Font->DisplayCS2.empty() && !Font->CIDSystemInfo.empty() && Font->CIDEncoding.size())) {
        SplitPredefinedCodes(Font->CIDEncoding, Font->CIDSystemInfo, Text, CodeList);
        return;
    }
    if (Font->FToUnicodeCodespace) {
        Font->FToUnicodeCodespace->SplitCodes(Text, CodeList);
        return;
    }
    CodeList.reserve(Text.size() / 2);
    for (size_t I = 0; I + 1 < Text.size(); I += 2)
        CodeList.push_back(static_cast<uint16_t>((static_cast<uint8_t>(Text[I]) << 8) |
                                                 static_cast<uint8_t>(Text[I + 1])));
}

std::u16string TPDFFontCollection::GetWideMap(int64_t CharCode) const {
    const TPDFFontCollectionData* Font = FFoundFontData;
    std::u16string Text;
    if (!Font || CharCode < 0) return Text;
    if (Font->IsComposite) {
        const auto Code = static_cast<uint32_t>(CharCode);
        // A code of a character collection that a ToUnicode map leaves out, or a font with
        // no map at all, takes the collection's text for its CID.
        const auto ByCollection = [Font, Code]() {
            return CollectionText(Font->Collection, Font->CIDOf(Code));
        };
        if (!Font->DisplayCS2.empty() && CharCode <= 0xFFFF) {
            Text = MappedText(*Font, Code);
            if (Text.empty() && Font->Collection != ccNone) Text = ByCollection();
            return Text;
        }
        if (!Font->DisplayCS2.empty()) return Font->Collection != ccNone ? ByCollection() : Text;
        if (Font->EncodingCMap) {
            if (Font->Collection != ccNone) return ByCollection();
            // A CMap stream of an unknown collection: the code stands for itself, as it does
            // for any composite font of such a collection.
            if (!Font->CIDSystemInfo.empty() && CharCode <= 0xFFFF)
                Text.assign(1, static_cast<char16_t>(CharCode));
            return Text;
        }
        if (!Font->CIDSystemInfo.empty() || Font->FCodeCMap) {
            Text = MapPredefinedCode(Font->CIDEncoding, Font->CIDSystemInfo, CharCode);
            // Within a known collection an unknown CID is no character; the code's own value
            // would be an unrelated one.
            if (Text.empty() && Font->Collection == ccNone && CharCode <= 0xFFFF)
                Text.assign(1, static_cast<char16_t>(CharCode));
        }
        return Text;
    }
    if (CharCode > 255) return Text;
    Text.assign(Font->DisplayCSW[static_cast<size_t>(CharCode)]);
    // A glyph name without a value shows the code itself.
    if (Text.size() == 1 && Text[0] == 0) Text[0] = static_cast<char16_t>(CharCode);
    return Text;
}

std::u16string TPDFFontCollection::MappedText(const TPDFFontCollectionData& Font, uint32_t Code) {
    // The first entry of the map in its own order that holds the code decides.
    std::u16string Text;
    const TPDFCMap& Map = Font.DisplayCS2;
    if (!Font.FCodeRuns.empty()) {
        const auto& Runs = Font.FCodeRuns;
        auto It = std::upper_bound(Runs.begin(), Runs.end(), Code,
                                   [](uint32_t C, const TPDFFontCollectionData::TCodeRun& R) {
                                       return C < R.First;
                                   });
        if (It != Runs.begin() && Code <= (--It)->Last) AppendEntryText(Map[It->Entry], Code, Text);
        return Text;
    }
    for (const TPDFCMapEntry& Entry : Map) {
        if (Entry.StartCode <= Code && Code <= Entry.EndCode) {
            AppendEntryText(Entry, Code, Text);
            break;
        }
    }
    return Text;
}

} // namespace Orvane
