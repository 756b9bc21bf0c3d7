#include "direct/XRefRebuild.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "syntax/DecimalReader.h"
#include "syntax/Limits.h"

namespace Orvane {

namespace {

constexpr int64_t cBlockSize = 2048;
// An object header is judged on the 50 bytes around its "o": 47 before it, the "o" itself
// and the "bj" after it.
constexpr int64_t cLookBack = 47;
constexpr int64_t cWindowSize = 50;
// The trailer dictionary's text is taken from at most this many bytes after its "<<".
constexpr int64_t cTrailerSize = 2048;

bool IsWhite(char C) {
    return C == 0 || C == '\t' || C == '\n' || C == '\f' || C == '\r' || C == ' ';
}
bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

// An object's leading bytes that are looked at for its /Type.
constexpr int64_t cKindArea = 4096;

// Reads the whole of [APos, APos + ACount) that the stream holds.
std::string ReadAt(TBVDStream& Input, int64_t APos, int64_t ACount) {
    std::string Out;
    if (ACount <= 0 || Input.Seek(APos, soBeginning) != APos) return Out;
    Out.resize(static_cast<size_t>(ACount));
    int64_t Got = 0;
    while (Got < ACount) {
        const int64_t R = Input.Read(Out.data() + Got, ACount - Got);
        if (R <= 0) break;
        Got += R;
    }
    Out.resize(static_cast<size_t>(Got));
    return Out;
}

} // namespace

bool PDFDigitRunValue(std::string_view Digits, int64_t Max, int64_t& Value) {
    // A run of forty digits names nothing we could keep: the reader turns it down without
    // overflowing.
    Value = 0;
    if (Digits.empty() || Max < 0) return false;
    const TDecimalDigits Run = ReadDecimalDigits(Digits, static_cast<uint64_t>(Max));
    if (Run.Digits != Digits.size() || Run.Overflow) return false;
    Value = static_cast<int64_t>(Run.Value);
    return true;
}

int32_t TBVDRawAnalyser::GetObjNum(int Index) const {
    return (Index >= 0 && Index < FObjectCount) ? FObjNumList[static_cast<size_t>(Index)] : 0;
}

int32_t TBVDRawAnalyser::GetGenNum(int Index) const {
    return (Index >= 0 && Index < FObjectCount) ? FGenNumList[static_cast<size_t>(Index)] : 0;
}

int64_t TBVDRawAnalyser::GetLocation(int Index) const {
    return (Index >= 0 && Index < FObjectCount) ? FLocationList[static_cast<size_t>(Index)] : 0;
}

TPDFRebuildKind TBVDRawAnalyser::GetKind(int Index) const {
    return (Index >= 0 && Index < FObjectCount) ? FKindList[static_cast<size_t>(Index)] : rkOther;
}

void TBVDRawAnalyser::LoadFromStream(TBVDStream& Input) {
    FObjectCount = 0;
    FObjNumList.clear();
    FGenNumList.clear();
    FLocationList.clear();
    FKindList.clear();
    FTrailer.clear();
    FWholeTrailer.clear();
    FDebug.clear();
    ScanHeaders(Input);
    FindTrailer(Input);
    FindKinds(Input);
    FDebug = "object headers: " + std::to_string(FObjectCount) +
             (FTrailer.empty() ? "; no trailer dictionary" : "; trailer: " + FTrailer);
}

void TBVDRawAnalyser::ScanHeaders(TBVDStream& Input) {
    // Buf holds the bytes from BufStart on: the block just read and the 47 bytes before the
    // next "o" to be judged, which is all that a judgement looks at behind it.
    std::string Buf;
    int64_t BufStart = 0;
    int64_t Next = 0; // file offset of the next byte to look at
    if (Input.Seek(0, soBeginning) != 0) return;
    std::string Block(static_cast<size_t>(cBlockSize), '\0');
    for (;;) {
        const int64_t Got = Input.Read(Block.data(), cBlockSize);
        if (Got <= 0) break;
        Buf.append(Block.data(), static_cast<size_t>(Got));
        const int64_t End = BufStart + static_cast<int64_t>(Buf.size());
        const auto At = [&](int64_t Q) { return Buf[static_cast<size_t>(Q - BufStart)]; };

        // An "o" is judged once its window is complete; one whose window reaches past the end
        // of the data is rejected when the data ends.
        int64_t P = Next;
        while (P < End) {
            const void* Hit =
                std::memchr(Buf.data() + (P - BufStart), 'o', static_cast<size_t>(End - P));
            if (!Hit) {
                P = End;
                break;
            }
            P = BufStart + (static_cast<const char*>(Hit) - Buf.data());
            const int64_t WinStart = std::max<int64_t>(0, P - cLookBack);
            if (WinStart + cWindowSize > End) break;
            ++P;
            if (At(P) != 'b' || At(P + 1) != 'j') continue;

            // Backwards from the "o": white space, the generation, white space, the object
            // number and one more white-space byte, all inside the window.
            int64_t I = P - 2;
            if (I < WinStart || !IsWhite(At(I))) continue;
            while (I >= WinStart && IsWhite(At(I))) --I;
            const int64_t GenEnd = I;
            while (I >= WinStart && IsDigit(At(I))) --I;
            if (I == GenEnd || I < WinStart) continue;
            const int64_t GenStart = I + 1;
            const int64_t GapEnd = I;
            while (I >= WinStart && IsWhite(At(I))) --I;
            if (I == GapEnd || I < WinStart) continue;
            const int64_t NumEnd = I;
            while (I >= WinStart && IsDigit(At(I))) --I;
            if (I == NumEnd || I < WinStart || !IsWhite(At(I))) continue;
            const int64_t NumStart = I + 1;

            const auto Text = [&](int64_t From, int64_t To) {
                return std::string_view(Buf).substr(static_cast<size_t>(From - BufStart),
                                                    static_cast<size_t>(To - From + 1));
            };
            int64_t Num, Gen;
            if (!PDFDigitRunValue(Text(NumStart, NumEnd), cMaxObjectNumber, Num) ||
                !PDFDigitRunValue(Text(GenStart, GenEnd), INT32_MAX, Gen))
                continue;
            FObjNumList.push_back(static_cast<int32_t>(Num));
            FGenNumList.push_back(static_cast<int32_t>(Gen));
            FLocationList.push_back(NumStart);
            ++FObjectCount;
        }
        Next = P;
        const int64_t KeepFrom = std::max(BufStart, Next - cLookBack);
        Buf.erase(0, static_cast<size_t>(KeepFrom - BufStart));
        BufStart = KeepFrom;
    }
}

void TBVDRawAnalyser::FindTrailer(TBVDStream& Input) {
    static constexpr std::string_view cKeyword = "trailer";
    const int64_t Size = Input.Size();
    if (Size <= 0) return;

    // The last "trailer": blocks from the end backwards, each overlapping the one after it
    // by the keyword's length less one, so no occurrence falls between two blocks.
    const int64_t Overlap = static_cast<int64_t>(cKeyword.size()) - 1;
    int64_t Found = -1;
    for (int64_t BlockEnd = Size; BlockEnd > 0;) {
        const int64_t From = std::max<int64_t>(0, BlockEnd - cBlockSize);
        const std::string Block = ReadAt(Input, From, std::min(Size, BlockEnd + Overlap) - From);
        const size_t K = Block.rfind(cKeyword);
        if (K != std::string::npos) {
            Found = From + static_cast<int64_t>(K);
            break;
        }
        BlockEnd = From;
    }
    if (Found < 0) return;

    // The first "<<" after it.
    int64_t Open = -1;
    for (int64_t From = Found + static_cast<int64_t>(cKeyword.size()); From < Size;
         From += cBlockSize) {
        const std::string Block = ReadAt(Input, From, cBlockSize + 1);
        const size_t K = Block.find("<<");
        if (K != std::string::npos) {
            Open = From + static_cast<int64_t>(K);
            break;
        }
    }
    if (Open < 0) return;

    const std::string Text = ReadAt(Input, Open, cTrailerSize);
    const size_t Close = Text.find(">>");
    if (Close == std::string::npos) return;
    FTrailer = Text.substr(0, Close + 2);

    // The whole dictionary: "<<" and ">>" counted, strings passed over (a ">>" inside
    // "(a>>b)" closes nothing).
    int Depth = 0;
    for (size_t I = 0; I + 1 < Text.size(); ++I) {
        if (Text[I] == '(') {
            int Parens = 1;
            for (++I; I < Text.size() && Parens > 0; ++I) {
                if (Text[I] == '\\')
                    ++I;
                else if (Text[I] == '(')
                    ++Parens;
                else if (Text[I] == ')')
                    --Parens;
            }
            --I;
        } else if (Text[I] == '<' && Text[I + 1] == '<') {
            ++Depth;
            ++I;
        } else if (Text[I] == '>' && Text[I + 1] == '>') {
            ++I;
            if (--Depth == 0) {
                FWholeTrailer = Text.substr(0, I + 1);
                return;
            }
        }
    }
}

void TBVDRawAnalyser::FindKinds(TBVDStream& Input) {
    // The first "/Type" in an object's leading bytes (up to the next header found) and the
    // name after it. Each object is read once, in file order.
    FKindList.assign(static_cast<size_t>(FObjectCount), rkOther);
    std::vector<size_t> Order(static_cast<size_t>(FObjectCount));
    for (size_t I = 0; I < Order.size(); ++I) Order[I] = I;
    std::sort(Order.begin(), Order.end(),
              [this](size_t A, size_t B) { return FLocationList[A] < FLocationList[B]; });
    const int64_t Size = Input.Size();
    for (size_t K = 0; K < Order.size(); ++K) {
        const int64_t From = FLocationList[Order[K]];
        const int64_t Next = K + 1 < Order.size() ? FLocationList[Order[K + 1]] : Size;
        const std::string Text = ReadAt(Input, From, std::min(cKindArea, Next - From));
        const size_t Type = Text.find("/Type");
        if (Type == std::string::npos) continue;
        size_t I = Type + 5;
        while (I < Text.size() && IsWhite(Text[I])) ++I;
        if (I >= Text.size() || Text[I] != '/') continue;
        size_t End = I + 1;
        while (End < Text.size() && !IsWhite(Text[End]) &&
               std::string_view("/<>[]()").find(Text[End]) == std::string_view::npos)
            ++End;
        const std::string_view Name = std::string_view(Text).substr(I + 1, End - I - 1);
        TPDFRebuildKind& Kind = FKindList[Order[K]];
        if (Name == "Catalog")
            Kind = rkCatalog;
        else if (Name == "ObjStm")
            Kind = rkObjStm;
        else if (Name == "XRef")
            Kind = rkXRef;
    }
}

} // namespace Orvane
