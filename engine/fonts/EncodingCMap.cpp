/*
 * Turns the byte codes of strings shown in composite fonts into codes, CIDs and text through
 * encoding CMaps, which come either from compressed built-in blocks or from parsed CMap stream
 * text. Both LoadBlock and Parse gather (range, definition order) pairs and then call Finish,
 * which resolves overlaps into sorted, disjoint CID ranges and builds the codespace table that
 * SplitCodes reads. A CMap may have a parent, set before Finish so that its codespace ranges are
 * merged in. CIDOf and Collection walk that parent chain after the CMap's own data. Each built-in
 * CMap is loaded once per process into its own slot under std::call_once and then shared read-only
 * through shared pointers. CollectionText turns a CID into text through the predefined ToUnicode
 * CMaps of its character collection.
 */
#include "fonts/EncodingCMap.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <queue>

#include "fonts/data/FontData.h"
#include "syntax/DecimalReader.h"
#include "syntax/Limits.h"

namespace Orvane {

// ---------------------------------------------------------------------------------------------
// Collections

TCIDCollection CollectionOf(std::string_view CIDSystemInfo) {
    // The ordering is the part between the first and the last hyphen: "Adobe-Japan1-6" gives
    // "Japan1". With fewer than two hyphens the whole text is compared, so "Japan1" matches but
    // "Adobe-GB1" gives ccNone.
    std::string_view Ordering = CIDSystemInfo;
    const size_t First = CIDSystemInfo.find('-');
    const size_t Last = CIDSystemInfo.rfind('-');
    if (First != std::string_view::npos && Last > First)
        Ordering = CIDSystemInfo.substr(First + 1, Last - First - 1);
    if (Ordering == "Japan1") return ccJapan1;
    if (Ordering == "GB1") return ccGB1;
    if (Ordering == "CNS1") return ccCNS1;
    if (Ordering == "Korea1") return ccKorea1;
    return ccNone;
}

std::u16string CollectionText(TCIDCollection Collection, int64_t CID) {
    // The stored ToUnicode CMaps are read with 2-byte inputs, so a CID outside 0..0xFFFF has no
    // key there and gives "".
    if (CID < 0 || CID > 0xFFFF) return {};
    const auto Key = static_cast<uint32_t>(CID);
    std::u16string Text;
    switch (Collection) {
    case ccJapan1:
        // The table of Supplement 4 and the one of the CIDs added since.
        Text = PredefinedCMap(cCMapAdobeJapan1ToUnicode).GetMappingToWideString(2, Key);
        // A Japan1 CID missing from the first table is looked up in the table of the later CIDs.
        if (Text.empty())
            Text = PredefinedCMap(cCMapAdobeJapan1Later).GetMappingToWideString(2, Key);
        break;
    case ccGB1: Text = PredefinedCMap(cCMapAdobeGB1ToUnicode).GetMappingToWideString(2, Key); break;
    case ccCNS1:
        Text = PredefinedCMap(cCMapAdobeCNS1ToUnicode).GetMappingToWideString(2, Key);
        break;
    case ccKorea1:
        Text = PredefinedCMap(cCMapAdobeKorea1ToUnicode).GetMappingToWideString(2, Key);
        break;
    default: return {};
    }
    // Variation selectors: U+FE00..FE0F, and U+E0100..E01EF as the pairs DB40 DD00..DDEF.
    std::u16string Out;
    // Drops U+FE00..FE0F, and a DB40 only when a unit in DD00..DDEF follows it (the pair is
    // skipped together). A lone DB40 is kept: "8FBB FE00" becomes "8FBB".
    for (size_t I = 0; I < Text.size(); ++I) {
        const char16_t U = Text[I];
        if (U >= 0xFE00 && U <= 0xFE0F) continue;
        if (U == 0xDB40 && I + 1 < Text.size() && Text[I + 1] >= 0xDD00 && Text[I + 1] <= 0xDDEF) {
            ++I;
            continue;
        }
        Out += U;
    }
    return Out;
}

// ---------------------------------------------------------------------------------------------
// Codes as characters

namespace {

// Returned by CodePointOf for a code that forms no code point. CIDOf then stops with -1 instead of
// asking the parent.
constexpr uint32_t cNoCodePoint = 0xFFFFFFFF;

uint32_t CodePointOf(uint32_t Code, TCodeUnicode Kind) {
    switch (Kind) {
    case cuUTF16: {
        // A code up to 0xFFFF is taken as one unit, even a lone surrogate, which CodePointText
        // later rejects. Larger codes must be a surrogate pair: 0xD83DDE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600.
        if (Code <= 0xFFFF) return Code;
        const uint32_t High = Code >> 16, Low = Code & 0xFFFF;
        if (High >= 0xD800 && High <= 0xDBFF && Low >= 0xDC00 && Low <= 0xDFFF)
            return 0x10000 + ((High - 0xD800) << 10) + (Low - 0xDC00);
        return cNoCodePoint;
    }
    case cuUTF32: return Code;
    case cuUTF8: {
        // The code's bytes, most significant first, tell their own length.
        if (Code < 0x80) return Code;
        if (Code <= 0xFFFF && (Code >> 8) >= 0xC2 && (Code >> 8) <= 0xDF)
            return ((Code >> 8) & 0x1F) << 6 | (Code & 0x3F);
        if (Code <= 0xFFFFFF && (Code >> 16) >= 0xE0 && (Code >> 16) <= 0xEF)
            return ((Code >> 16) & 0x0F) << 12 | ((Code >> 8) & 0x3F) << 6 | (Code & 0x3F);
        if ((Code >> 24) >= 0xF0 && (Code >> 24) <= 0xF4)
            return ((Code >> 24) & 0x07) << 18 | ((Code >> 16) & 0x3F) << 12 |
                   ((Code >> 8) & 0x3F) << 6 | (Code & 0x3F);
        return cNoCodePoint;
    }
    default: return cNoCodePoint;
    }
}

std::u16string CodePointText(uint32_t CP) {
    // Values outside Unicode, surrogates and cNoCodePoint give "". A value from 0x10000 up is
    // split into a pair: 0x1F600 less 0x10000 is 0xF600, which gives D800 + 0x3D = D83D and DC00 +
    // 0x200 = DE00.
    if (CP == cNoCodePoint || CP > 0x10FFFF || (CP >= 0xD800 && CP <= 0xDFFF)) return {};
    if (CP < 0x10000) return std::u16string(1, static_cast<char16_t>(CP));
    CP -= 0x10000;
    return {static_cast<char16_t>(0xD800 + (CP >> 10)),
            static_cast<char16_t>(0xDC00 + (CP & 0x3FF))};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Lookups

void TPDFEncodingCMap::SplitCodes(std::string_view Text, TBrevadocCodeList& Codes) const {
    // Appends to Codes without clearing them first. Each code holds its bytes with the first byte
    // highest.
    const auto Byte = [&](size_t I) { return static_cast<uint8_t>(Text[I]); };
    size_t Pos = 0;
    while (Pos < Text.size()) {
        // Bit N-1 is set when some codespace range of N bytes admits this first byte. Lengths are
        // tried shortest first, and the first length whose every byte lies within that byte's
        // bounds in a range of that size is taken.
        const uint8_t Lengths = FLengthsByFirstByte[Byte(Pos)];
        size_t Taken = 0;
        for (size_t N = 1; N <= 4 && !Taken; ++N) {
            if (!(Lengths & (1u << (N - 1))) || Pos + N > Text.size()) continue;
            // Suppose the ranges are <00><80> and <8140><9FFC>. The bytes 81 40 41 then give
            // 0x8140 and 0x41, because 0x81 admits only two-byte codes.
            for (const TCodespaceRange& R : FAllCodespace) {
                if (R.Size != N) continue;
                bool In = true;
                for (size_t K = 0; K < N && In; ++K)
                    In = Byte(Pos + K) >= R.Low[K] && Byte(Pos + K) <= R.High[K];
                if (In) {
                    Taken = N;
                    break;
                }
            }
        }
        if (!Taken) {
            // No range takes these bytes: as many as the shortest range that admits the first
            // byte would, so that the codes after it stay in step; one without such a range.
            Taken = 1;
            for (size_t N = 1; N <= 4; ++N)
                if (Lengths & (1u << (N - 1))) {
                    Taken = N;
                    break;
                }
            // When fewer bytes remain than the fallback length, the tail is dropped without a
            // code.
            if (Pos + Taken > Text.size()) break;
        }
        uint32_t Code = 0;
        for (size_t K = 0; K < Taken; ++K) Code = Code << 8 | Byte(Pos + K);
        Codes.push_back(Code);
        Pos += Taken;
    }
}

uint32_t TPDFEncodingCMap::KeyOf(uint32_t Code) const {
    // A Unicode CMap is keyed by code point, so a UTF-16 code and a UTF-8 code of the same
    // character find the same range. Other CMaps are keyed by the raw code.
    return FCodePointKeys ? CodePointOf(Code, FCodeUnicode) : Code;
}

int64_t TPDFEncodingCMap::OwnCID(uint32_t Key) const {
    // FRanges is sorted and disjoint. upper_bound finds the first range starting above Key, and
    // the one before it is the only candidate. For example, the range {0x20, 0x7E, CID 1} gives
    // key 0x41 the CID 1 + 0x21 = 34.
    auto It = std::upper_bound(FRanges.begin(), FRanges.end(), Key,
                               [](uint32_t K, const TCIDRange& R) { return K < R.Low; });
    if (It == FRanges.begin()) return -1;
    --It;
    if (Key > It->High) return -1;
    return int64_t(It->CID) + (Key - It->Low);
}

int64_t TPDFEncodingCMap::CIDOf(uint32_t Code) const {
    // Built-in Unicode CMaps build on others of their family by code point; a CMap stream
    // that builds on one of them hands it its codes as they are.
    for (const TPDFEncodingCMap* M = this; M; M = M->FParent.get()) {
        // Each level converts the code by its own kind before searching its own ranges. The parent
        // is asked only when this level has no range for the key.
        const uint32_t Key = M->KeyOf(Code);
        if (Key == cNoCodePoint) return -1;
        const int64_t CID = M->OwnCID(Key);
        if (CID >= 0) return CID;
        // When both levels are keyed by code point but read codes differently, the code point
        // found here becomes the code handed to the parent.
        if (M->FCodePointKeys && M->FParent && M->FParent->FCodePointKeys &&
            M->FParent->FCodeUnicode != M->FCodeUnicode) {
            // The base reads code points as UTF-32 codes.
            Code = Key;
        }
    }
    return -1;
}

std::u16string TPDFEncodingCMap::CodeText(uint32_t Code) const {
    // Only the CMap's own kind counts here, not the parent's. A non-Unicode CMap, or a code that
    // does not decode, gives "".
    if (FCodeUnicode == cuNone) return {};
    return CodePointText(CodePointOf(Code, FCodeUnicode));
}

TCIDCollection TPDFEncodingCMap::Collection() const {
    // The first level in the chain that names a collection decides.
    for (const TPDFEncodingCMap* M = this; M; M = M->FParent.get())
        if (M->FCollection != ccNone) return M->FCollection;
    return ccNone;
}

// ---------------------------------------------------------------------------------------------
// Building

void TPDFEncodingCMap::FinishCodespace() {
    // The parent's FAllCodespace already holds its own parent's ranges, so the parent must be
    // finished first. Parse and LoadBlock ensure this by setting FParent before calling Finish.
    FAllCodespace = FCodespace;
    if (FParent)
        FAllCodespace.insert(FAllCodespace.end(), FParent->FAllCodespace.begin(),
                             FParent->FAllCodespace.end());
    FLengthsByFirstByte.fill(0);
    bool OneByte = !FAllCodespace.empty();
    for (const TCodespaceRange& R : FAllCodespace) {
        if (R.Size != 1) OneByte = false;
        // Only the first byte's bounds fill the table. For example, <8140><9FFC> sets the two-byte
        // bit for 0x81..0x9F, and SplitCodes checks the remaining bytes.
        for (unsigned B = R.Low[0]; B <= R.High[0]; ++B)
            FLengthsByFirstByte[B] |= static_cast<uint8_t>(1u << (R.Size - 1));
    }
    // True only when at least one range exists and every range is one byte long.
    FOneByte = OneByte;
}

// The second member of each pair is its place among the definitions, so sorting by Low loses
// nothing. Where ranges overlap, the later definition wins.
void TPDFEncodingCMap::Finish(std::vector<std::pair<TCIDRange, uint32_t>>& Defined) {
    // Defined holds each range with its place among the definitions.
    std::sort(Defined.begin(), Defined.end(),
              [](const auto& A, const auto& B) { return A.first.Low < B.first.Low; });
    bool Disjoint = true;
    for (size_t I = 1; I < Defined.size() && Disjoint; ++I)
        Disjoint = Defined[I].first.Low > Defined[I - 1].first.High;
    std::vector<TCIDRange> Out;
    const auto Append = [&Out](uint32_t Low, uint32_t High, uint32_t CID) {
        // Merges a range into the previous one when both codes and CIDs continue it. For example,
        // {0x20..0x2F, 1} followed by {0x30..0x3F, 17} becomes {0x20..0x3F, 1}. The UINT32_MAX
        // test keeps High + 1 from wrapping around to a Low of 0.
        if (!Out.empty() && Out.back().High + 1 == Low && Out.back().High != UINT32_MAX &&
            uint64_t(Out.back().CID) + (Out.back().High - Out.back().Low) + 1 == CID)
            Out.back().High = High;
        else
            Out.push_back({Low, High, CID});
    };
    if (Disjoint) {
        for (const auto& D : Defined) Append(D.first.Low, D.first.High, D.first.CID);
    } else {
        // A sweep over the range bounds: between two neighbouring bounds the same ranges hold
        // every code, and the latest defined of them decides.
        std::vector<uint64_t> Bounds;
        for (const auto& D : Defined) {
            Bounds.push_back(D.first.Low);
            // Bounds are 64-bit so that High + 1 stays above a High of UINT32_MAX.
            Bounds.push_back(uint64_t(D.first.High) + 1);
        }
        std::sort(Bounds.begin(), Bounds.end());
        Bounds.erase(std::unique(Bounds.begin(), Bounds.end()), Bounds.end());
        const auto Later = [&Defined](size_t A, size_t B) {
            return Defined[A].second < Defined[B].second;
        };
        // The queue's top is the open range defined last. Ranges are pushed in order of Low,
        // because Defined is sorted, so Next only moves forward.
        std::priority_queue<size_t, std::vector<size_t>, decltype(Later)> Open(Later);
        size_t Next = 0;
        for (size_t K = 0; K + 1 < Bounds.size(); ++K) {
            // Between neighbouring bounds, every open range covers the whole segment. Suppose A
            // {0x10..0x1F, 100} is defined before B {0x18..0x1B, 500}. The segments then give
            // 0x10..0x17 → 100, 0x18..0x1B → 500 and 0x1C..0x1F → 112.
            const uint64_t First = Bounds[K], Last = Bounds[K + 1] - 1;
            while (Next < Defined.size() && Defined[Next].first.Low <= First) Open.push(Next++);
            while (!Open.empty() && Defined[Open.top()].first.High < First) Open.pop();
            if (Open.empty()) continue;
            // An open range that ends before First lies below the top and is popped later.
            const TCIDRange& R = Defined[Open.top()].first;
            if (R.High < First) continue;
            Append(static_cast<uint32_t>(First), static_cast<uint32_t>(Last),
                   static_cast<uint32_t>(R.CID + (First - R.Low)));
        }
    }
    // OwnCID's binary search depends on these ranges being sorted and disjoint.
    FRanges = std::move(Out);
    FinishCodespace();
}

namespace {

// Readers of the built-in blocks: every read is checked, a damaged block ends the reading.
struct TBlockReader {
    std::string_view Data;
    size_t Pos = 0;
    bool Failed = false;
    // Reading past the end sets Failed and yields 0, so callers check Failed rather than each
    // result.
    uint8_t Byte() {
        if (Pos >= Data.size()) {
            Failed = true;
            return 0;
        }
        return static_cast<uint8_t>(Data[Pos++]);
    }
    // Little-endian groups of 7 bits, where a set high bit means more follow. For example, 0x96
    // 0x01 gives 0x16 | (1 << 7) = 150. A value that runs past 64 bits fails.
    uint64_t Varint() {
        uint64_t Value = 0;
        for (int Shift = 0; Shift < 64; Shift += 7) {
            const uint8_t B = Byte();
            Value |= uint64_t(B & 0x7F) << Shift;
            if (!(B & 0x80)) return Value;
        }
        Failed = true;
        return 0;
    }
};

} // namespace

void TPDFEncodingCMap::LoadBlock(std::string_view Data,
                                 std::shared_ptr<const TPDFEncodingCMap> Parent) {
    FParent = std::move(Parent);
    TBlockReader R{Data};
    const uint8_t Collection = R.Byte();
    // A collection byte above ccKorea1, or a kind byte above cuUTF8, is read as none.
    FCollection = Collection <= ccKorea1 ? static_cast<TCIDCollection>(Collection) : ccNone;
    const uint8_t Kind = R.Byte();
    FCodeUnicode = Kind <= cuUTF8 ? static_cast<TCodeUnicode>(Kind) : cuNone;
    FCodePointKeys = FCodeUnicode != cuNone;
    const uint8_t SpaceCount = R.Byte();
    for (uint8_t I = 0; I < SpaceCount && !R.Failed; ++I) {
        TCodespaceRange S;
        S.Size = R.Byte();
        // A codespace size outside 1..4 ends the codespace part, and the failure also stops the
        // entries after it.
        if (S.Size < 1 || S.Size > 4) {
            R.Failed = true;
            break;
        }
        for (uint8_t K = 0; K < S.Size; ++K) S.Low[K] = R.Byte();
        for (uint8_t K = 0; K < S.Size; ++K) S.High[K] = R.Byte();
        FCodespace.push_back(S);
    }
    std::vector<std::pair<TCIDRange, uint32_t>> Defined;
    const uint64_t Count = R.Varint();
    uint8_t PreviousSize = 0;
    uint64_t PreviousHigh = 0;
    int64_t PreviousCID = 0;
    for (uint64_t I = 0; I < Count && !R.Failed; ++I) {
        const uint8_t Size = R.Byte();
        // An entry of the same size as the previous one stores Low as a gap after the previous
        // High. An entry of another size stores Low outright, and High is stored as Low plus a
        // length.
        const uint64_t Low = R.Varint() + (Size == PreviousSize ? PreviousHigh + 1 : 0);
        const uint64_t High = Low + R.Varint();
        const uint64_t Zig = R.Varint();
        // The CID is a zigzag difference from the last CID of the previous range: 2 → +1, 1 → -1,
        // 3 → -2. For example, after {0x20..0x2F, CID 1}, a same-size entry with gap 0, length 0xF
        // and zig 2 gives {0x30..0x3F, CID 17}.
        const int64_t CID = PreviousCID + ((Zig & 1) ? -int64_t(Zig >> 1) - 1 : int64_t(Zig >> 1));
        // An entry out of the 32-bit range ends the loading, keeping the ranges read before it.
        if (High > UINT32_MAX || CID < 0 || CID > UINT32_MAX) break;
        Defined.push_back(
            {{static_cast<uint32_t>(Low), static_cast<uint32_t>(High), static_cast<uint32_t>(CID)},
             static_cast<uint32_t>(I)});
        PreviousSize = Size;
        PreviousHigh = High;
        PreviousCID = CID + int64_t(High - Low);
    }
    // Whatever was read before a failure is still finished and used.
    Finish(Defined);
}

// ---------------------------------------------------------------------------------------------
// CMap streams

namespace {

// PostScript tokens of a CMap, as far as a CMap needs them.
class TCMapTokens {
public:
    enum TKind { tkEnd, tkHex, tkName, tkString, tkOther };
    explicit TCMapTokens(std::string_view AText) : FText(AText) {}

    // The next token; Value holds a hex string's digits, a name without "/", a string's
    // bytes (escapes as written) or the token itself.
    TKind Next(std::string_view& Value) {
        for (;;) {
            while (FPos < FText.size() && IsSpace(FText[FPos])) ++FPos;
            if (FPos >= FText.size()) return tkEnd;
            const char C = FText[FPos];
            // A comment runs to the end of its line.
            if (C == '%') {
                while (FPos < FText.size() && FText[FPos] != '\n' && FText[FPos] != '\r') ++FPos;
                continue;
            }
            const size_t Start = FPos;
            if (C == '<') {
                // "<<" opens a dictionary and is not a hex string.
                if (FPos + 1 < FText.size() && FText[FPos + 1] == '<') {
                    FPos += 2;
                    Value = FText.substr(Start, 2);
                    return tkOther;
                }
                // An unclosed hex string takes the rest of the text.
                const size_t Close = FText.find('>', FPos);
                const size_t End = Close == std::string_view::npos ? FText.size() : Close;
                Value = FText.substr(FPos + 1, End - FPos - 1);
                FPos = End == FText.size() ? End : End + 1;
                return tkHex;
            }
            if (C == '(') {
                int Depth = 0;
                ++FPos;
                const size_t Begin = FPos;
                while (FPos < FText.size()) {
                    const char D = FText[FPos];
                    // A backslash skips the next character, so an escaped parenthesis neither
                    // nests nor closes. FPos may then pass the end, which the std::min calls below
                    // absorb.
                    if (D == '\\') {
                        FPos += 2;
                        continue;
                    }
                    if (D == '(') ++Depth;
                    // Only the matching parenthesis closes the string: "(a(b)c)" gives "a(b)c".
                    if (D == ')' && Depth-- == 0) break;
                    ++FPos;
                }
                const size_t End = std::min(FPos, FText.size());
                Value = FText.substr(Begin, End - Begin);
                FPos = std::min(End + 1, FText.size());
                return tkString;
            }
            if (C == '>' || C == '[' || C == ']' || C == '{' || C == '}' || C == ')') {
                FPos += (C == '>' && FPos + 1 < FText.size() && FText[FPos + 1] == '>') ? 2 : 1;
                Value = FText.substr(Start, FPos - Start);
                return tkOther;
            }
            // Any other character starts a run up to a space or delimiter. Such a run always takes
            // at least one character, so the loop moves on.
            const bool Name = C == '/';
            if (Name) ++FPos;
            while (FPos < FText.size() && !IsSpace(FText[FPos]) && !IsDelimiter(FText[FPos]))
                ++FPos;
            Value = FText.substr(Start + (Name ? 1 : 0), FPos - Start - (Name ? 1 : 0));
            return Name ? tkName : tkOther;
        }
    }

private:
    static bool IsSpace(char C) {
        // NUL counts as white space, as in PostScript.
        return C == ' ' || C == '\n' || C == '\r' || C == '\t' || C == '\f' || C == '\0';
    }
    static bool IsDelimiter(char C) {
        return C == '/' || C == '<' || C == '>' || C == '[' || C == ']' || C == '{' || C == '}' ||
               C == '(' || C == ')' || C == '%';
    }
    std::string_view FText;
    size_t FPos = 0;
};

// A hex string's digits as a code: its byte count (1..4, 0 when unreadable) and value.
bool HexCode(std::string_view Digits, uint8_t& Size, uint32_t& Value) {
    std::string Clean;
    for (char C : Digits) {
        if (C == ' ' || C == '\n' || C == '\r' || C == '\t') continue;
        const bool Hex = (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
        // More than eight digits, or any character other than a hex digit or white space, rejects
        // the code.
        if (!Hex || Clean.size() >= 8) return false;
        Clean += C;
    }
    if (Clean.empty()) return false;
    if (Clean.size() % 2) Clean += '0'; // an odd last digit counts as followed by 0
    // The byte count comes from the digit count, so "0041" is a two-byte code. Three digits such
    // as "123" become "1230", size 2.
    Size = static_cast<uint8_t>(Clean.size() / 2);
    Value = static_cast<uint32_t>(std::stoul(Clean, nullptr, 16));
    return true;
}

bool Number(std::string_view Text, uint32_t& Value) {
    if (Text.empty()) return false;
    const TDecimalDigits Run = ReadDecimalDigits(Text, UINT32_MAX);
    // The whole token must be decimal digits, with no overflow past UINT32_MAX: "12a" is rejected.
    if (Run.Digits != Text.size() || Run.Overflow) return false;
    Value = static_cast<uint32_t>(Run.Value);
    return true;
}

std::shared_ptr<const TPDFEncodingCMap> PredefinedShared(std::string_view Name, int Depth);

} // namespace

std::shared_ptr<const TPDFEncodingCMap>
TPDFEncodingCMap::Parse(std::string_view Text, std::shared_ptr<const TPDFEncodingCMap> UseCMap,
                        int Depth) {
    auto CMap = std::make_shared<TPDFEncodingCMap>();
    std::vector<std::pair<TCIDRange, uint32_t>> Defined;
    TCMapTokens Tokens(Text);
    std::string_view Value, LastName;
    bool OrderingNext = false;
    enum { sNone, sCodespace, sCIDRange, sCIDChar, sSkip } Section = sNone;
    // Operands of the section's current entry.
    std::vector<std::string_view> Hex;
    // One pass over the tokens. Names, hex strings and strings never reach the operator handling
    // below, and only the operator that ends an entry or opens or closes a section acts on the
    // gathered operands.
    for (TCMapTokens::TKind Kind; (Kind = Tokens.Next(Value)) != TCMapTokens::tkEnd;) {
        // OrderingNext is true only for the token right after /Ordering, and the first such string
        // sets the collection.
        if (Kind == TCMapTokens::tkString && OrderingNext && CMap->FCollection == ccNone)
            CMap->FCollection = CollectionOf(Value);
        OrderingNext = Kind == TCMapTokens::tkName && Value == "Ordering";
        if (Kind == TCMapTokens::tkName) {
            LastName = Value;
            continue;
        }
        if (Kind == TCMapTokens::tkHex) {
            // A codespace pair completes on its second hex string. A pair of unequal sizes, or one
            // past cMaxCodespaceRanges, is dropped.
            if (Section == sCodespace && Hex.size() == 1) {
                uint8_t S1, S2;
                uint32_t Lo, Hi;
                if (HexCode(Hex[0], S1, Lo) && HexCode(Value, S2, Hi) && S1 == S2 &&
                    CMap->FCodespace.size() < cMaxCodespaceRanges) {
                    TCodespaceRange R;
                    R.Size = S1;
                    for (uint8_t K = 0; K < S1; ++K) {
                        R.Low[K] = static_cast<uint8_t>(Lo >> (8 * (S1 - 1 - K)));
                        R.High[K] = static_cast<uint8_t>(Hi >> (8 * (S1 - 1 - K)));
                    }
                    CMap->FCodespace.push_back(R);
                }
                Hex.clear();
            } else if (Section != sNone && Section != sSkip) {
                Hex.push_back(Value);
                // Only the last two hex operands are kept, which are as many as a cidrange entry
                // uses.
                if (Hex.size() > 2) Hex.erase(Hex.begin());
            }
            continue;
        }
        if (Kind != TCMapTokens::tkOther) continue;
        if (Value == "begincodespacerange") {
            Section = sCodespace;
        } else if (Value == "begincidrange") {
            Section = sCIDRange;
        } else if (Value == "begincidchar") {
            Section = sCIDChar;
        } else if (Value == "beginnotdefrange" || Value == "beginbfrange" ||
                   Value == "beginbfchar") {
            // Glyphs for codes without characters, or Unicode targets: not CIDs.
            Section = sSkip;
        } else if (Value.starts_with("end") && Value.size() > 3 && Section != sNone) {
            Section = sNone;
        } else if (Value == "usecmap") {
            // The name right before usecmap names the base. A base passed in by the caller takes
            // precedence, and the depth bound stops the chain.
            if (!UseCMap && !LastName.empty() && Depth + 1 < cMaxUseCMapDepth)
                UseCMap = PredefinedShared(LastName, Depth + 1);
        } else if (Section == sCIDRange || Section == sCIDChar) {
            uint32_t CID;
            const size_t Need = Section == sCIDRange ? 2 : 1;
            // For example, "<8140> <817E> 633" in a cidrange gives {0x8140, 0x817E, 633}. The
            // operands are cleared after every such operator, whether or not the entry was taken.
            if (Hex.size() >= Need && Number(Value, CID)) {
                uint8_t S1 = 0, S2 = 0;
                uint32_t Lo = 0, Hi = 0;
                const std::string_view First = Hex[Hex.size() - Need];
                const bool Ok = HexCode(First, S1, Lo) && (Need == 1 ? (Hi = Lo, S2 = S1, true)
                                                                     : HexCode(Hex.back(), S2, Hi));
                if (Ok && S1 == S2 && Lo <= Hi)
                    Defined.push_back({{Lo, Hi, CID}, static_cast<uint32_t>(Defined.size())});
            }
            Hex.clear();
        }
        // Only operator tokens get here, so hex strings or strings between the name and usecmap
        // leave LastName set.
        if (Value != "usecmap") LastName = {};
    }
    // The parent is set before Finish so that its codespace ranges are merged in.
    if (Depth < cMaxUseCMapDepth) CMap->FParent = std::move(UseCMap);
    CMap->Finish(Defined);
    return CMap;
}

std::shared_ptr<const TPDFEncodingCMap> TPDFEncodingCMap::ParseCodespace(std::string_view Text) {
    // Parses only the text from "begincodespacerange" through the end of "endcodespacerange",
    // which is 17 characters long. It gives null when a marker is missing, when they are out of
    // order, or when no range is taken.
    const size_t Begin = Text.find("begincodespacerange");
    const size_t End = Text.find("endcodespacerange");
    if (Begin == std::string_view::npos || End == std::string_view::npos || End < Begin)
        return nullptr;
    auto CMap = Parse(Text.substr(Begin, End - Begin + 17));
    if (CMap->FCodespace.empty()) return nullptr;
    return CMap;
}

// ---------------------------------------------------------------------------------------------
// Predefined CMaps

namespace {

struct TPredefinedSlot {
    std::once_flag Once;
    std::shared_ptr<const TPDFEncodingCMap> CMap;
};

TPredefinedSlot* Slots() {
    // One slot per built-in block. The array is created once, and the slots keep their CMaps until
    // the process ends.
    static const std::unique_ptr<TPredefinedSlot[]> cSlots(
        new TPredefinedSlot[FontData::cCodeCMapCount]);
    return cSlots.get();
}

// Index of the built-in CMap of exactly that name, or -1.
int FindBlock(std::string_view Name) {
    const FontData::TPDFCodeCMapBlock* Begin = FontData::cCodeCMaps;
    const FontData::TPDFCodeCMapBlock* End = Begin + FontData::cCodeCMapCount;
    // The binary search needs cCodeCMaps sorted by Name, and only an exact name matches.
    auto It = std::lower_bound(
        Begin, End, Name,
        [](const FontData::TPDFCodeCMapBlock& B, std::string_view N) { return B.Name < N; });
    return It != End && It->Name == Name ? static_cast<int>(It - Begin) : -1;
}

std::shared_ptr<const TPDFEncodingCMap> LoadSlot(int Index, int Depth) {
    TPredefinedSlot& Slot = Slots()[Index];
    // Our own tables name their bases, so the chain ends; the bound is for a damaged table.
    std::call_once(Slot.Once, [&] {
        const FontData::TPDFCodeCMapBlock& B = FontData::cCodeCMaps[Index];
        std::shared_ptr<const TPDFEncodingCMap> Parent;
        if (B.UseCMap && Depth + 1 < cMaxUseCMapDepth) {
            const int ParentIndex = FindBlock(B.UseCMap);
            // Only a block naming itself is excluded; longer chains stop at the depth bound.
            if (ParentIndex >= 0 && ParentIndex != Index) Parent = LoadSlot(ParentIndex, Depth + 1);
        }
        auto CMap = std::make_shared<TPDFEncodingCMap>();
        CMap->LoadBlock(FontData::InflateBuiltInBlock(B.Data, B.Size), std::move(Parent));
        Slot.CMap = std::move(CMap);
    });
    // call_once makes the stored CMap visible to every caller that returns from it.
    return Slot.CMap;
}

std::shared_ptr<const TPDFEncodingCMap> PredefinedShared(std::string_view Name, int Depth) {
    int Index = FindBlock(Name);
    if (Index < 0) {
        // A vertical CMap maps as its horizontal twin, which is the one built in.
        if (Name == "V" || Name.ends_with("-V")) {
            std::string Twin(Name);
            Twin.back() = 'H';
            Index = FindBlock(Twin);
        }
    }
    return Index >= 0 ? LoadSlot(Index, Depth) : nullptr;
}

} // namespace

const TPDFEncodingCMap* PredefinedEncodingCMap(std::string_view Name) {
    // The raw pointer stays valid because the slot keeps its shared pointer for the life of the
    // process.
    return PredefinedShared(Name, 0).get();
}

} // namespace Orvane
