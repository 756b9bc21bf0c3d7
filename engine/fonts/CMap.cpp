#include "fonts/CMap.h"

#include <algorithm>

#include "fonts/EncodingCMap.h"
#include "fonts/data/FontData.h"
#include "syntax/ListsAndStreams.h"
#include "syntax/Limits.h"

namespace Orvane {

// ---------------------------------------------------------------------------------------------
// Sections

void TOrvanePDFLibraryCMapSection::IndexInputs() {
    FAscending = std::is_sorted(Inputs.begin(), Inputs.end());
}

int TOrvanePDFLibraryCMapSection::IndexOf(uint32_t Code) const {
    // The stored inputs ascend (they are running sums), so halving finds the first entry with
    // the code; a section whose sums wrapped around is searched from the start instead.
    if (FAscending) {
        auto It = std::lower_bound(Inputs.begin(), Inputs.end(), Code);
        return (It != Inputs.end() && *It == Code) ? static_cast<int>(It - Inputs.begin()) : -1;
    }
    auto It = std::find(Inputs.begin(), Inputs.end(), Code);
    return It != Inputs.end() ? static_cast<int>(It - Inputs.begin()) : -1;
}

// ---------------------------------------------------------------------------------------------
// Stored CMaps

namespace {

uint32_t LittleEndian(const uint8_t* P, uint32_t Width) {
    uint32_t Value = 0;
    for (uint32_t I = 0; I < Width; ++I) Value |= uint32_t(P[I]) << (8 * I);
    return Value;
}

void PutLittleEndian(std::string& Out, uint32_t Value, uint32_t Width) {
    for (uint32_t I = 0; I < Width; ++I) Out += static_cast<char>((Value >> (8 * I)) & 0xFF);
}

// Bytes per stored input delta.
uint32_t DeltaWidth(uint32_t InputSize) {
    return InputSize == 1 ? 1 : InputSize == 2 ? 2 : 4;
}

// Reads exactly ACount bytes; false when the stream ends first.
bool ReadExactly(TBVDStream& AStream, TBVDByteArray& ABuffer, size_t ACount) {
    ABuffer.resize(ACount);
    if (ACount == 0) return true;
    return AStream.Read(ABuffer.data(), static_cast<int64_t>(ACount)) ==
           static_cast<int64_t>(ACount);
}

} // namespace

TOrvanePDFLibraryCMapSection& TOrvanePDFLibraryCMap::AddSection(uint32_t InputSize,
                                                                uint32_t TargetSize) {
    auto Section = std::make_unique<TOrvanePDFLibraryCMapSection>();
    Section->InputSize = InputSize;
    Section->TargetSize = TargetSize;
    FSections.push_back(std::move(Section));
    return *FSections.back();
}

void TOrvanePDFLibraryCMap::LoadFromStream(TBVDStream& InputStream) {
    FSections.clear();
    TBVDByteArray Buffer;
    if (!ReadExactly(InputStream, Buffer, 4)) return;
    const uint32_t SectionCount = LittleEndian(Buffer.data(), 4);
    // No reservation by the stored count: a damaged count must not allocate; every section
    // takes at least its 12 header bytes, so the loop ends with the data.
    for (uint32_t S = 0; S < SectionCount; ++S) {
        if (!ReadExactly(InputStream, Buffer, 12)) return;
        const uint32_t InputSize = LittleEndian(Buffer.data(), 4);
        const uint32_t TargetSize = LittleEndian(Buffer.data() + 4, 4);
        const uint32_t Count = LittleEndian(Buffer.data() + 8, 4);
        if (InputSize > cMaxCMapInputSize || TargetSize > cMaxCMapTargetSize ||
            Count > cMaxCMapSectionCount) {
            // Read as empty; only the header is taken, as the format has always done.
            AddSection(InputSize, TargetSize);
            continue;
        }
        const uint32_t Width = DeltaWidth(InputSize);
        TBVDByteArray Deltas;
        // A section cut short would pair inputs with the wrong targets: keep what came before.
        if (!ReadExactly(InputStream, Deltas, size_t(Count) * Width)) return;
        if (!ReadExactly(InputStream, Buffer, size_t(Count) * TargetSize)) return;
        auto Section = std::make_unique<TOrvanePDFLibraryCMapSection>();
        Section->InputSize = InputSize;
        Section->TargetSize = TargetSize;
        Section->Inputs.resize(Count);
        uint32_t Input = 0;
        for (uint32_t I = 0; I < Count; ++I) {
            Input += LittleEndian(Deltas.data() + size_t(I) * Width, Width);
            Section->Inputs[I] = Input;
        }
        Section->Targets = std::move(Buffer);
        Buffer = TBVDByteArray();
        Section->IndexInputs();
        FSections.push_back(std::move(Section));
    }
}

void TOrvanePDFLibraryCMap::SaveToStream(TBVDStream& OutputStream) const {
    std::string Out;
    PutLittleEndian(Out, static_cast<uint32_t>(FSections.size()), 4);
    for (const auto& Section : FSections) {
        PutLittleEndian(Out, Section->InputSize, 4);
        PutLittleEndian(Out, Section->TargetSize, 4);
        PutLittleEndian(Out, static_cast<uint32_t>(Section->Inputs.size()), 4);
        const uint32_t Width = DeltaWidth(Section->InputSize);
        uint32_t Previous = 0;
        for (uint32_t Input : Section->Inputs) {
            PutLittleEndian(Out, Input - Previous, Width);
            Previous = Input;
        }
        Out.append(Section->Targets.begin(), Section->Targets.end());
    }
    OutputStream.WriteString(Out);
}

bool TOrvanePDFLibraryCMap::ContainsCode(uint32_t InputSize, uint32_t Code) const {
    if (FIdentityMapping) return true;
    for (const auto& Section : FSections)
        if (Section->InputSize == InputSize && Section->IndexOf(Code) >= 0) return true;
    return false;
}

uint16_t TOrvanePDFLibraryCMap::GetMappingToWord(uint32_t InputSize, uint32_t Code) const {
    for (const auto& Section : FSections) {
        if (InputSize != 0 && Section->InputSize != InputSize) continue;
        const int Index = Section->IndexOf(Code);
        if (Index < 0) continue;
        // Targets were checked to hold Count * TargetSize bytes when the section was read; a
        // section filled by hand may be shorter, and is then taken as not holding the code.
        if (Section->Targets.size() < (size_t(Index) + 1) * Section->TargetSize) return 0;
        const uint8_t* T = Section->Target(Index);
        if (Section->TargetSize == 1) return T[0];
        if (Section->TargetSize == 2) return static_cast<uint16_t>((T[0] << 8) | T[1]);
        return 0;
    }
    return 0;
}

std::u16string TOrvanePDFLibraryCMap::GetMappingToWideString(uint32_t InputSize,
                                                             uint32_t Code) const {
    for (const auto& Section : FSections) {
        if (Section->InputSize != InputSize) continue;
        const int Index = Section->IndexOf(Code);
        if (Index < 0) continue;
        const size_t Size = Section->TargetSize;
        if (Section->Targets.size() < (size_t(Index) + 1) * Size) return {};
        const uint8_t* T = Section->Target(Index);
        if (Size == 1) return std::u16string(1, static_cast<char16_t>(T[0]));
        std::u16string Result;
        for (size_t I = 0; I < Size; I += 2) {
            // An odd-sized target has no low byte for its last unit; it counts as 0 rather
            // than reading into the next entry's target.
            const uint8_t Low = I + 1 < Size ? T[I + 1] : 0;
            Result += static_cast<char16_t>((T[I] << 8) | Low);
        }
        return Result;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Predefined CMaps

namespace {

struct TBuiltInCMap {
    int Identifier;
    const uint8_t* Data;
    const size_t& Size;
};

// Every built-in block; 11104 serves page rendering only and is not built in.
const TBuiltInCMap cBuiltInCMaps[] = {
    {cCMapAdobeJapan1ToUnicode, FontData::cCMap11101, FontData::cCMap11101Size},
    {cCMap90mspRKSJH, FontData::cCMap11102, FontData::cCMap11102Size},
    {cCMap90msRKSJH, FontData::cCMap11103, FontData::cCMap11103Size},
    {cCMapGBKToUnicode, FontData::cCMap11105, FontData::cCMap11105Size},
    {cCMapAdobeGB1ToUnicode, FontData::cCMap11106, FontData::cCMap11106Size},
    {cCMapAdobeCNS1ToUnicode, FontData::cCMap11107, FontData::cCMap11107Size},
    {cCMapAdobeKorea1ToUnicode, FontData::cCMap11108, FontData::cCMap11108Size},
    {cCMapAdobeJapan1Later, FontData::cCMap11109, FontData::cCMap11109Size},
};

// One object per identifier, made on first use and kept for the life of the process; the
// function-local static makes the first use thread-safe.
template <int Identifier> const TOrvanePDFLibraryCMap& CachedCMap() {
    static const auto cCMap = LoadPredefinedCMap(Identifier);
    return *cCMap;
}

} // namespace

std::unique_ptr<TOrvanePDFLibraryCMap> LoadPredefinedCMap(int Identifier) {
    auto CMap = std::make_unique<TOrvanePDFLibraryCMap>();
    for (const TBuiltInCMap& B : cBuiltInCMaps) {
        if (B.Identifier != Identifier) continue;
        TBVDMemoryStream Stream(FontData::InflateBuiltInBlock(B.Data, B.Size));
        CMap->LoadFromStream(Stream);
        break;
    }
    return CMap;
}

const TOrvanePDFLibraryCMap& PredefinedCMap(int Identifier) {
    switch (Identifier) {
    case cCMapAdobeJapan1ToUnicode: return CachedCMap<cCMapAdobeJapan1ToUnicode>();
    case cCMap90mspRKSJH: return CachedCMap<cCMap90mspRKSJH>();
    case cCMap90msRKSJH: return CachedCMap<cCMap90msRKSJH>();
    case cCMapGBKToUnicode: return CachedCMap<cCMapGBKToUnicode>();
    case cCMapAdobeGB1ToUnicode: return CachedCMap<cCMapAdobeGB1ToUnicode>();
    case cCMapAdobeCNS1ToUnicode: return CachedCMap<cCMapAdobeCNS1ToUnicode>();
    case cCMapAdobeKorea1ToUnicode: return CachedCMap<cCMapAdobeKorea1ToUnicode>();
    case cCMapAdobeJapan1Later: return CachedCMap<cCMapAdobeJapan1Later>();
    default: {
        static const TOrvanePDFLibraryCMap cEmpty;
        return cEmpty;
    }
    }
}

namespace {

// A vertical CMap assigns the same codes as its horizontal twin, except that a few punctuation
// codes select vertical glyph variants; for their text the horizontal CMap gives the same
// characters, so the vertical ones are read through it.
const std::string& HorizontalForm(const std::string& CIDEncoding) {
    static const std::string cPairs[][2] = {
        {"90ms-RKSJ-V", "90ms-RKSJ-H"},   {"90msp-RKSJ-V", "90msp-RKSJ-H"},
        {"GBK-EUC-V", "GBK-EUC-H"},       {"UniJIS-UCS2-V", "UniJIS-UCS2-H"},
        {"UniGB-UCS2-V", "UniGB-UCS2-H"}, {"UniCNS-UCS2-V", "UniCNS-UCS2-H"},
        {"UniKS-UCS2-V", "UniKS-UCS2-H"},
    };
    for (const auto& Pair : cPairs)
        if (CIDEncoding == Pair[0]) return Pair[1];
    return CIDEncoding;
}

bool IsTwoByteEncoding(const std::string& CIDEncoding) {
    return CIDEncoding == "Identity-H" || CIDEncoding == "Identity-V" ||
           CIDEncoding == "UniJIS-UCS2-H" || CIDEncoding == "UniGB-UCS2-H" ||
           CIDEncoding == "UniCNS-UCS2-H" || CIDEncoding == "UniKS-UCS2-H";
}

// The CMap that splits strings of a byte encoding, 0 for none.
int SplittingCMap(const std::string& CIDEncoding) {
    if (CIDEncoding == "90msp-RKSJ-H") return cCMap90mspRKSJH;
    if (CIDEncoding == "90ms-RKSJ-H") return cCMap90msRKSJH;
    if (CIDEncoding == "GBK-EUC-H") return cCMapGBKToUnicode;
    return 0;
}

} // namespace

bool SplitPredefinedCodes(const std::string& AnyCIDEncoding, const std::string& /*CIDSystemInfo*/,
                          std::string_view Text, TBrevadocCodeList& CodeList) {
    const std::string& CIDEncoding = HorizontalForm(AnyCIDEncoding);
    const auto Byte = [&](size_t I) { return static_cast<uint8_t>(Text[I]); };
    if (IsTwoByteEncoding(CIDEncoding)) {
        for (size_t I = 0; I + 1 < Text.size(); I += 2)
            CodeList.push_back(static_cast<uint16_t>((Byte(I) << 8) | Byte(I + 1)));
        return true;
    }
    const int Identifier = SplittingCMap(CIDEncoding);
    if (Identifier == 0) {
        const TPDFEncodingCMap* Predefined = PredefinedEncodingCMap(CIDEncoding);
        if (!Predefined) return false;
        Predefined->SplitCodes(Text, CodeList);
        return true;
    }
    const TOrvanePDFLibraryCMap& CMap = PredefinedCMap(Identifier);
    size_t Pos = 0;
    uint32_t Length = 1;
    while (Pos < Text.size()) {
        uint32_t Code;
        if (Length == 1 || Pos + 1 == Text.size())
            Code = Byte(Pos);
        else
            Code = (uint32_t(Byte(Pos)) << 8) | Byte(Pos + 1);
        if (CMap.ContainsCode(Length, Code)) {
            CodeList.push_back(static_cast<uint16_t>(Code));
            Pos += Length;
            Length = 1;
        } else if (Length == 1) {
            Length = 2;
        } else {
            // An unknown two-byte code is passed over, and the next position is tried as a
            // two-byte code first: inside double-byte text that keeps the pairs aligned.
            Pos += 2;
        }
    }
    return true;
}

int64_t PredefinedCID(const std::string& AnyCIDEncoding, int64_t Code) {
    const std::string& CIDEncoding = HorizontalForm(AnyCIDEncoding);
    if (Code < 0 || Code > UINT32_MAX) return -1;
    if (CIDEncoding == "Identity-H" || CIDEncoding == "Identity-V") return Code;
    if (CIDEncoding == "90msp-RKSJ-H")
        return PredefinedCMap(cCMap90mspRKSJH).GetMappingToWord(0, static_cast<uint32_t>(Code));
    if (CIDEncoding == "90ms-RKSJ-H")
        return PredefinedCMap(cCMap90msRKSJH).GetMappingToWord(0, static_cast<uint32_t>(Code));
    if (const TPDFEncodingCMap* CMap = PredefinedEncodingCMap(CIDEncoding))
        return CMap->CIDOf(static_cast<uint32_t>(Code));
    return -1;
}

std::u16string MapPredefinedCode(const std::string& AnyCIDEncoding,
                                 const std::string& CIDSystemInfo, int64_t Code) {
    const std::string& CIDEncoding = HorizontalForm(AnyCIDEncoding);
    if (Code > UINT32_MAX) return {};
    const auto Unit = [](int64_t Value) {
        return std::u16string(1, static_cast<char16_t>(static_cast<uint32_t>(Value) & 0xFFFF));
    };
    if (CIDEncoding == "GBK-EUC-H") {
        // GBK codes map straight to Unicode through the built-in code page table; the CID
        // route below knows no Chinese collection, and falling back to the code's own value
        // would turn every Chinese character into an unrelated one.
        if (Code < 0 || Code > 0xFFFF) return {};
        return PredefinedCMap(cCMapGBKToUnicode)
            .GetMappingToWideString(Code <= 0xFF ? 1 : 2, static_cast<uint32_t>(Code));
    }
    if (CIDEncoding == "UniJIS-UCS2-H") {
        // The codes of a UCS-2 encoding are Unicode values already; taking them for CIDs of
        // Adobe-Japan1 would give unrelated characters.
        return Unit(Code);
    }
    int64_t CID;
    if (CIDEncoding == "Identity-H" || CIDEncoding == "Identity-V") {
        CID = Code;
    } else if (CIDEncoding == "90msp-RKSJ-H") {
        CID = PredefinedCMap(cCMap90mspRKSJH).GetMappingToWord(0, static_cast<uint32_t>(Code));
    } else if (CIDEncoding == "90ms-RKSJ-H") {
        CID = PredefinedCMap(cCMap90msRKSJH).GetMappingToWord(0, static_cast<uint32_t>(Code));
    } else {
        // Every other predefined CMap: a Unicode CMap's codes are their text; the others'
        // CIDs are those of the collection the CMap is made for, whatever the font says.
        const TPDFEncodingCMap* CMap = PredefinedEncodingCMap(CIDEncoding);
        if (!CMap || Code < 0) return {};
        if (CMap->CodeUnicode() != cuNone) return CMap->CodeText(static_cast<uint32_t>(Code));
        return CollectionText(CMap->Collection(), CMap->CIDOf(static_cast<uint32_t>(Code)));
    }
    if (CIDSystemInfo.starts_with("Adobe-Japan1-")) return CollectionText(ccJapan1, CID);
    // The Chinese and Korean collections, met with Identity encodings and no ToUnicode in
    // typeset documents (a CID taken for Unicode would give unrelated characters).
    if (CIDEncoding == "Identity-H" || CIDEncoding == "Identity-V") {
        const TCIDCollection Collection = CollectionOf(CIDSystemInfo);
        if (Collection != ccNone) return CollectionText(Collection, CID);
    }
    if (CIDSystemInfo.starts_with("Adobe-Identity-")) return Unit(Code);
    return {};
}

// ---------------------------------------------------------------------------------------------
// ToUnicode parsing

namespace {

int HexDigit(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    return -1;
}

// Up to eight hexadecimal digits as a 32-bit signed number (eight digits from 80000000 up give
// negative values); -1 for anything else.
int32_t HexValue(std::string_view Digits) {
    if (Digits.empty() || Digits.size() > 8) return -1;
    uint32_t Value = 0;
    for (char C : Digits) {
        const int D = HexDigit(C);
        if (D < 0) return -1;
        Value = (Value << 4) | static_cast<uint32_t>(D);
    }
    return static_cast<int32_t>(Value);
}

// Finds the next "<...>" of a section text. Returns 1 with the digits for a bracketed group,
// 2 for a "[" before the next "<" (consumed), 0 when neither follows (the text is emptied).
int NextGroup(std::string_view& Section, std::string_view& Digits) {
    const size_t Open = Section.find('<');
    if (Open == std::string_view::npos) {
        Section = {};
        return 0;
    }
    // Only the part before the "<" can hold an earlier "[" or ">", so nothing is scanned twice.
    const std::string_view Before = Section.substr(0, Open);
    const size_t Bracket = Before.find('[');
    if (Bracket != std::string_view::npos) {
        Section.remove_prefix(Bracket + 1);
        return 2;
    }
    if (Before.find('>') != std::string_view::npos) {
        Section = {};
        return 0;
    }
    const size_t Close = Section.find('>', Open + 1);
    if (Close == std::string_view::npos) {
        Section = {};
        return 0;
    }
    Digits = Section.substr(Open + 1, Close - Open - 1);
    Section.remove_prefix(Close + 1);
    return 1;
}

// Finds keywords in a text whose unread part only shrinks from the front: a keyword's last
// answer stays good while it lies at or after the new starting point, so a long ToUnicode with
// many sections is not searched again from every section.
class TKeywordFinder {
public:
    TKeywordFinder(std::string_view AText, std::string_view AKeyword)
        : FText(AText), FKeyword(AKeyword) {}

    // Position of the first occurrence at or after From, npos when none.
    size_t Find(size_t From) {
        if (FSearched && From >= FFrom && (FFound == std::string_view::npos || FFound >= From))
            return FFound;
        FSearched = true;
        FFrom = From;
        FFound = From <= FText.size() ? FText.find(FKeyword, From) : std::string_view::npos;
        return FFound;
    }
    size_t Length() const { return FKeyword.size(); }

private:
    std::string_view FText;
    std::string_view FKeyword;
    bool FSearched = false;
    size_t FFrom = 0;
    size_t FFound = std::string_view::npos;
};

constexpr size_t npos = std::string_view::npos;

// The text between a section's keywords: from Skip bytes after the start keyword's first byte
// up to the end keyword.
std::string_view SectionText(std::string_view Text, size_t Start, size_t Skip, size_t End) {
    return Start + Skip <= End ? Text.substr(Start + Skip, End - Start - Skip) : std::string_view();
}

void ReadRangeSection(std::string_view Section, TPDFCMap& Map) {
    for (;;) {
        int Digits = 0;
        const int32_t Lo = ReadHexCode(Section, Digits);
        const int32_t Hi = ReadHexCode(Section, Digits);
        // An unreadable bound ends the section before its target is taken: a negative code
        // would otherwise wrap around into the top of the 16-bit code range.
        if (Lo < 0 || Hi < 0) return;
        TResultCodes Target = ReadTarget(Section);
        if (Target.size() == 1 && Target[0] == -2) {
            // One destination per code. Codes past 65535 can add nothing, so the walk stops
            // there rather than spinning through a hostile range of two billion codes.
            for (int64_t I = Lo; I <= Hi && I <= 0xFFFF; ++I) {
                TResultCodes Each = ReadTarget(Section);
                if (Each[0] < 0xFFFF)
                    Map.push_back({static_cast<uint16_t>(I), static_cast<uint16_t>(I), Each});
            }
        } else if (Lo <= 0xFFFF && Hi <= 0xFFFF) {
            Map.push_back({static_cast<uint16_t>(Lo), static_cast<uint16_t>(Hi), Target});
        }
    }
}

void ReadCharSection(std::string_view Section, TPDFCMap& Map) {
    for (;;) {
        int Digits = 0;
        const int32_t Code = ReadHexCode(Section, Digits);
        TResultCodes Target = ReadTarget(Section);
        if (Code < 0 || Target[0] < 0) return;
        if (Code <= 0xFFFF)
            Map.push_back({static_cast<uint16_t>(Code), static_cast<uint16_t>(Code), Target});
    }
}

} // namespace

int32_t ReadHexCode(std::string_view& Section, int& DigitCount) {
    DigitCount = 0;
    std::string_view Digits;
    switch (NextGroup(Section, Digits)) {
    case 2: return -2;
    case 1: DigitCount = static_cast<int>(Digits.size()); return HexValue(Digits);
    default: return -1;
    }
}

TResultCodes ReadTarget(std::string_view& Section) {
    std::string_view Digits;
    switch (NextGroup(Section, Digits)) {
    case 2: return {-2};
    case 1: break;
    default: return {-1};
    }
    if (Digits.size() <= 4) return {HexValue(Digits)};
    TResultCodes Result;
    for (size_t I = 0; I + 4 <= Digits.size(); I += 4)
        Result.push_back(HexValue(Digits.substr(I, 4)));
    return Result;
}

void ParseToUnicode(std::string_view Text, bool& SingleByte, TPDFCMap& Map) {
    Map.clear();
    SingleByte = false;
    const size_t CodespaceStart = Text.find("begincodespacerange");
    const size_t CodespaceEnd = Text.find("endcodespacerange");
    if (CodespaceStart == npos || CodespaceEnd == npos || CodespaceEnd < CodespaceStart) return;
    // The byte right after the 19-byte keyword is skipped along with it.
    std::string_view Codespace = SectionText(Text, CodespaceStart, 20, CodespaceEnd);
    int Digits = 0;
    const int32_t Lower = ReadHexCode(Codespace, Digits);
    if (Lower >= 0 && Digits == 2) SingleByte = true;
    const int32_t Upper = ReadHexCode(Codespace, Digits);
    if (Lower < 0 || Upper < 0) return;

    TKeywordFinder BeginBfRange(Text, "beginbfrange"), EndBfRange(Text, "endbfrange");
    TKeywordFinder BeginBfChar(Text, "beginbfchar"), EndBfChar(Text, "endbfchar");
    TKeywordFinder BeginCidRange(Text, "begincidrange"), EndCidRange(Text, "endcidrange");
    TKeywordFinder BeginCidChar(Text, "begincidchar"), EndCidChar(Text, "endcidchar");
    TKeywordFinder EndCMap(Text, "endcmap");

    size_t Rest = CodespaceEnd + 17;
    while (Rest < Text.size()) {
        size_t R = BeginBfRange.Find(Rest);
        size_t C = BeginBfChar.Find(Rest);
        bool Cid = false;
        if (R == npos && C == npos) {
            // CID sections stand in only when there are no bf sections left; the char section
            // is told apart by its end keyword here.
            R = BeginCidRange.Find(Rest);
            C = EndCidChar.Find(Rest);
            Cid = true;
        }
        if (R != npos && (C == npos || R < C)) {
            const size_t End = (Cid ? EndCidRange : EndBfRange).Find(R);
            if (End == npos) return;
            ReadRangeSection(SectionText(Text, R, 12, End), Map);
            // The end keyword's position counted from 1, plus 10 bytes.
            Rest = End + 1 + 10;
        } else if (C != npos && (R == npos || C < R)) {
            const size_t Start = Cid ? BeginCidChar.Find(Rest) : C;
            if (Start == npos) return;
            size_t End = (Cid ? EndCidChar : EndBfChar).Find(Start);
            if (End == npos) End = EndCMap.Find(Start);
            if (End == npos) return;
            ReadCharSection(SectionText(Text, Start, 11, End), Map);
            Rest = End + 1 + 9;
        } else {
            return;
        }
    }
}

} // namespace Orvane
