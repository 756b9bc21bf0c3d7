#include "filters/Filters.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "filters/Ascii85.h"
#include "filters/LZW.h"
#include "syntax/Objects.h"

namespace Orvane {

namespace {

// Largest single lengthening of an output string; see Inflate.
constexpr size_t cGrowStep = size_t(1) << 20;

size_t ClampMax(int64_t AMaxSize) {
    if (AMaxSize <= 0) return 0;
    return static_cast<size_t>(std::min<uint64_t>(uint64_t(AMaxSize), SIZE_MAX));
}

// Releases the zlib state on every way out.
struct TZStreamGuard {
    z_stream& Z;
    ~TZStreamGuard() { inflateEnd(&Z); }
};

// Largest output the whole-buffer decoder is tried for; beyond it zlib streams the data.
constexpr size_t cFastInflateMax = size_t(16) << 20;
// A thread's scratch output larger than this is given back after use.
constexpr size_t cFastScratchKeep = size_t(16) << 20;

struct TDecompressorFree {
    void operator()(libdeflate_decompressor* D) const { libdeflate_free_decompressor(D); }
};

std::string Inflate(std::string_view AData, size_t AMax) {
    if (AData.empty() || AMax == 0) return {};
    // A cap below the stored size asks for a beginning only (a font program's clear text):
    // the whole stream would not fit, and the fast path would decode up to the cap for
    // nothing before zlib did it again.
    if (AMax >= AData.size()) {
        std::string Fast;
        if (InflateComplete(AData, AMax, Fast)) return Fast;
    }
    z_stream Z{};
    if (inflateInit(&Z) != Z_OK) return {};
    TZStreamGuard Guard{Z};

    // Room is reserved for four times the input, a common ratio for content
    // streams, and the string's capacity doubles beyond that, so highly
    // compressed data stays linear. Only the reserved address space is
    // claimed up front: the string is lengthened (and zero-filled) in
    // steps of at most a megabyte just ahead of zlib, so no page is touched
    // that the output does not need. On large streams the first touch of
    // fresh memory costs as much as inflating into it.
    const size_t Guess =
        std::min(((std::min(AData.size(), SIZE_MAX / 8) * 4 + 255) / 256) * 256, AMax);
    std::string Out;
    Out.reserve(Guess);
    size_t Produced = 0;
    size_t Fed = 0;
    for (;;) {
        if (Z.avail_in == 0 && Fed < AData.size()) {
            // zlib counts in 32 bits; larger inputs go in slices.
            const size_t Slice = std::min<size_t>(AData.size() - Fed, UINT_MAX);
            Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data() + Fed));
            Z.avail_in = static_cast<uInt>(Slice);
            Fed += Slice;
        }
        if (Produced == Out.size()) {
            // Full at the cap: cut here, as if the data ended.
            if (Out.size() >= AMax) break;
            const size_t Step = std::min(std::max(Out.size(), Guess), cGrowStep);
            Out.resize(std::min(Out.size() + Step, AMax));
        }
        const size_t Room = std::min<size_t>(Out.size() - Produced, UINT_MAX);
        Z.next_out = reinterpret_cast<Bytef*>(Out.data() + Produced);
        Z.avail_out = static_cast<uInt>(Room);
        const int Rc = inflate(&Z, Z_NO_FLUSH);
        Produced += Room - Z.avail_out;
        if (Rc == Z_STREAM_END || Rc == Z_DATA_ERROR) break; // trailing bytes ignored / corrupt
        const bool InputUsedUp = Z.avail_in == 0 && Fed == AData.size();
        if (Rc == Z_OK) {
            // Stopped with room to spare and nothing left to read: truncated.
            if (InputUsedUp && Z.avail_out > 0) break;
            continue;
        }
        if (Rc == Z_BUF_ERROR && InputUsedUp) {
            // No progress for want of input, which also happens when the
            // data ran out exactly as the buffer filled: still truncated
            // data, and the bytes so far stand.
            break;
        }
        // Stream, memory or dictionary trouble: nothing trustworthy.
        Produced = 0;
        break;
    }
    Out.resize(Produced);
    return Out;
}

// The PNG Paeth predictor: whichever neighbour is closest to left + above - upper-left.
inline uint8_t Paeth(int A, int B, int C) {
    const int Pa = std::abs(B - C);
    const int Pb = std::abs(A - C);
    const int Pc = std::abs(A + B - 2 * C);
    if (Pa <= Pb && Pa <= Pc) return static_cast<uint8_t>(A);
    if (Pb <= Pc) return static_cast<uint8_t>(B);
    return static_cast<uint8_t>(C);
}

// Undoes PNG filtering in place: row R (type byte + ARowLen bytes) is
// decoded to offset R * ARowLen. The write position always trails the read
// position by R + 1 bytes, so each source byte is read before anything
// lands on it; the row above is already decoded and untouched.
void UnfilterPNG(uint8_t* ABuf, size_t ARows, size_t ARowLen, size_t ABpp) {
    const size_t Bpp = std::min(ABpp, ARowLen);
    for (size_t R = 0; R < ARows; ++R) {
        const uint8_t* Src = ABuf + R * (ARowLen + 1);
        const uint8_t Type = *Src++;
        uint8_t* Dst = ABuf + R * ARowLen;
        const uint8_t* Up = R ? Dst - ARowLen : nullptr;
        switch (Type) {
        case 1: // Sub
            for (size_t K = 0; K < Bpp; ++K) Dst[K] = Src[K];
            for (size_t K = Bpp; K < ARowLen; ++K)
                Dst[K] = static_cast<uint8_t>(Src[K] + Dst[K - Bpp]);
            break;
        case 2: // Up
            if (Up)
                for (size_t K = 0; K < ARowLen; ++K) Dst[K] = static_cast<uint8_t>(Src[K] + Up[K]);
            else
                std::memmove(Dst, Src, ARowLen);
            break;
        case 3: // Average
            for (size_t K = 0; K < ARowLen; ++K) {
                const int Left = K >= Bpp ? Dst[K - Bpp] : 0;
                const int Above = Up ? Up[K] : 0;
                Dst[K] = static_cast<uint8_t>(Src[K] + ((Left + Above) >> 1));
            }
            break;
        case 4: // Paeth
            for (size_t K = 0; K < ARowLen; ++K) {
                const int Left = K >= Bpp ? Dst[K - Bpp] : 0;
                const int Above = Up ? Up[K] : 0;
                const int UpperLeft = (Up && K >= Bpp) ? Up[K - Bpp] : 0;
                Dst[K] = static_cast<uint8_t>(Src[K] + Paeth(Left, Above, UpperLeft));
            }
            break;
        default: // None, and unknown types pass as they are
            std::memmove(Dst, Src, ARowLen);
            break;
        }
    }
}

inline uint32_t GetSample(const uint8_t* ARow, size_t AIndex, uint32_t ABits) {
    const size_t Bit = AIndex * ABits;
    const uint32_t Shift = 8 - ABits - static_cast<uint32_t>(Bit & 7);
    return (ARow[Bit >> 3] >> Shift) & ((1u << ABits) - 1);
}

inline void SetSample(uint8_t* ARow, size_t AIndex, uint32_t ABits, uint32_t AValue) {
    const size_t Bit = AIndex * ABits;
    const uint32_t Shift = 8 - ABits - static_cast<uint32_t>(Bit & 7);
    const uint32_t Mask = ((1u << ABits) - 1) << Shift;
    uint8_t& B = ARow[Bit >> 3];
    B = static_cast<uint8_t>((B & ~Mask) | ((AValue << Shift) & Mask));
}

// Row length in bytes of ABitsPerPixel * AColumns bits; 0 when that is zero,
// negative or too large for any data to hold a row.
size_t RowBytes(int64_t ABitsPerPixel, int64_t AColumns, size_t ADataSize) {
    if (ABitsPerPixel == 0 || AColumns == 0) return 0;
    if ((ABitsPerPixel < 0) != (AColumns < 0)) return 0;
    const uint64_t A = static_cast<uint64_t>(ABitsPerPixel < 0 ? -ABitsPerPixel : ABitsPerPixel);
    const uint64_t B = static_cast<uint64_t>(AColumns < 0 ? -AColumns : AColumns);
    // More bits than the data has means no whole row; report it as such
    // without overflowing the product.
    const uint64_t Limit = uint64_t(ADataSize) * 8 + 8;
    if (A > Limit / B) return SIZE_MAX;
    return static_cast<size_t>((A * B + 7) / 8);
}

} // namespace

// libdeflate decodes a whole zlib stream about three times as fast as zlib's streaming
// inflate, and content streams are the one cost every page has. It only answers for complete,
// valid streams (checksum included) that fit in AMax; false sends everything else (truncated
// or corrupt data, a preset dictionary, output beyond the cap) to zlib, whose rules for
// damaged data decide what is kept. For valid data both give the same bytes.
bool InflateComplete(std::string_view AData, size_t AMax, std::string& Out) {
    thread_local std::unique_ptr<libdeflate_decompressor, TDecompressorFree> Decompressor(
        libdeflate_alloc_decompressor());
    // Kept per thread and only ever lengthened, so its pages are touched once, not per stream.
    // Never filled in advance: only the bytes an inflate writes are touched, not the room
    // guessed for it (eight times the input), and fresh memory is what costs.
    struct TScratch {
        std::unique_ptr<char[]> Bytes;
        size_t Size = 0;
    };
    thread_local TScratch Scratch;
    if (!Decompressor) return false;
    const size_t Limit = std::min(AMax, cFastInflateMax);
    size_t Room =
        std::min(std::max<size_t>(size_t(64) << 10, std::min(AData.size(), Limit / 8) * 8), Limit);
    bool Done = false;
    for (;;) {
        if (Scratch.Size < Room) {
            // The old buffer goes first; should the new one fail, none is left, not a wrong size.
            Scratch.Bytes.reset();
            Scratch.Size = 0;
            Scratch.Bytes = std::make_unique_for_overwrite<char[]>(Room);
            Scratch.Size = Room;
        }
        size_t Used = 0;
        size_t Produced = 0;
        const libdeflate_result R =
            libdeflate_zlib_decompress_ex(Decompressor.get(), AData.data(), AData.size(),
                                          Scratch.Bytes.get(), Room, &Used, &Produced);
        if (R == LIBDEFLATE_SUCCESS) {
            Out.assign(Scratch.Bytes.get(), Produced);
            Done = true;
            break;
        }
        if (R != LIBDEFLATE_INSUFFICIENT_SPACE || Room >= Limit) break;
        Room = std::min(Room * 2, Limit);
    }
    if (Scratch.Size > cFastScratchKeep) {
        Scratch.Bytes.reset();
        Scratch.Size = 0;
    }
    return Done;
}

std::string FlateDecode(std::string_view AData, int64_t AMaxSize) {
    try {
        return Inflate(AData, ClampMax(AMaxSize));
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return {};
}

std::string FlateDecode(std::string_view AData, const TPDFFlateParms& AParms, int64_t AMaxSize) {
    try {
        return PDFApplyPredictor(Inflate(AData, ClampMax(AMaxSize)), AParms);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return {};
}

bool PDFApplyTIFFPredictor(std::string& AData, int32_t AColors, int32_t ABitsPerComponent,
                           int32_t AColumns) {
    const int32_t Bits = ABitsPerComponent;
    if (Bits != 1 && Bits != 2 && Bits != 4 && Bits != 8 && Bits != 16) return false;
    if (AColors <= 0 || AColumns <= 0) return false;
    const size_t RowLen = RowBytes(int64_t(AColors) * Bits, AColumns, AData.size());
    if (RowLen == 0) return false;
    if (RowLen > AData.size()) return true; // no whole row to undo
    const size_t Rows = AData.size() / RowLen;
    const size_t Colors = static_cast<size_t>(AColors);
    const size_t Samples = Colors * static_cast<size_t>(AColumns);
    auto* Buf = reinterpret_cast<uint8_t*>(AData.data());
    for (size_t R = 0; R < Rows; ++R) {
        uint8_t* Row = Buf + R * RowLen;
        // Each component adds the same component of the pixel to its left,
        // already undone; the first pixel of a row adds nothing.
        switch (Bits) {
        case 8:
            for (size_t I = Colors; I < Samples; ++I)
                Row[I] = static_cast<uint8_t>(Row[I] + Row[I - Colors]);
            break;
        case 16:
            for (size_t I = Colors; I < Samples; ++I) {
                uint8_t* S = Row + 2 * I;
                const uint8_t* L = S - 2 * Colors;
                const uint32_t V = ((uint32_t(S[0]) << 8) | S[1]) + ((uint32_t(L[0]) << 8) | L[1]);
                S[0] = static_cast<uint8_t>(V >> 8);
                S[1] = static_cast<uint8_t>(V);
            }
            break;
        default: {
            const auto B = static_cast<uint32_t>(Bits);
            for (size_t I = Colors; I < Samples; ++I)
                SetSample(Row, I, B, GetSample(Row, I, B) + GetSample(Row, I - Colors, B));
            break;
        }
        }
    }
    return true;
}

std::string PDFApplyPredictor(std::string AData, const TPDFFlateParms& AParms) {
    if (AParms.Predictor <= 1) return AData;
    const int64_t BitsPerPixel = int64_t(AParms.BitsPerComponent) * AParms.Colors;
    const size_t RowLen = RowBytes(BitsPerPixel, AParms.Columns, AData.size());
    if (RowLen == 0) return {};
    if (AParms.Predictor >= 10) {
        // Whole bytes per pixel, rounded up: a 12-bit pixel (three 4-bit
        // components) spans two bytes, and so does a 10-bit one.
        const size_t Bpp = BitsPerPixel > 8 ? static_cast<size_t>((BitsPerPixel + 7) / 8) : 1;
        const size_t Rows = RowLen >= AData.size() ? 0 : AData.size() / (RowLen + 1);
        UnfilterPNG(reinterpret_cast<uint8_t*>(AData.data()), Rows, RowLen, Bpp);
        AData.resize(Rows * RowLen);
        return AData;
    }
    const size_t Rows = RowLen > AData.size() ? 0 : AData.size() / RowLen;
    AData.resize(Rows * RowLen);
    if (AParms.Predictor == 2 &&
        !PDFApplyTIFFPredictor(AData, AParms.Colors, AParms.BitsPerComponent, AParms.Columns))
        std::fill(AData.begin(), AData.end(), '\0'); // component size it cannot undo
    return AData;
}

std::string ASCIIHexDecode(std::string_view AData, int64_t AMaxSize) {
    try {
        const size_t Max = ClampMax(AMaxSize);
        std::string Out;
        Out.resize(std::min(AData.size() / 2 + 1, Max));
        size_t Len = 0;
        int High = -1; // first digit of a pair waiting for its partner
        bool Invalid = false;
        for (const char Ch : AData) {
            const auto C = static_cast<uint8_t>(Ch);
            if (C == '>') break; // end of data: the rest is not ours
            int V;
            if (C >= '0' && C <= '9')
                V = C - '0';
            else if (C >= 'A' && C <= 'Z')
                V = C - 'A' + 10;
            else if (C >= 'a' && C <= 'z')
                V = C - 'a' + 10;
            else
                continue; // white space and other stray bytes
            if (V > 15) {
                // A letter beyond F still takes its place in the pair but
                // spoils it: the pair gives 0.
                Invalid = true;
                V = 0;
            }
            if (High < 0) {
                High = V;
                continue;
            }
            if (Len == Max) break; // at the cap: cut as if the data ended here
            Out[Len++] = static_cast<char>(Invalid ? 0 : High * 16 + V);
            High = -1;
            Invalid = false;
        }
        if (High >= 0 && Len < Max) Out[Len++] = static_cast<char>(Invalid ? 0 : High * 16);
        Out.resize(Len);
        return Out;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return {};
}

// ---------------------------------------------------------------------------
// TPDFStream

namespace {

struct TFilterStage {
    const std::string* Name;
    const TPDFDictionary* Parms;
};

int32_t ParmValue(const TPDFDictionary* AParms, std::string_view AKey, int32_t ADefault) {
    // IntValue follows one reference, takes numbers only and rounds halves to even.
    return AParms->IntValue(AKey, ADefault);
}

TPDFFlateParms ReadParms(const TPDFDictionary* AParms) {
    TPDFFlateParms P;
    P.Colors = ParmValue(AParms, "Colors", 1);
    P.BitsPerComponent = ParmValue(AParms, "BitsPerComponent", 8);
    P.Columns = ParmValue(AParms, "Columns", 1);
    P.Predictor = ParmValue(AParms, "Predictor", 1);
    return P;
}

} // namespace

std::string TPDFStream::GetDecodedStream() const {
    // The filter chain, in order. Names only; anything else in a /Filter
    // array, references included, is no filter at all.
    std::vector<TFilterStage> Stages;
    TPDFObject* Filter = FDictionary->FindValueByKeyName("Filter", true);
    if (auto* Name = PDFCast<TPDFName>(Filter)) {
        Stages.push_back({&Name->Value(), nullptr});
    } else if (auto* Arr = PDFCast<TPDFArray>(Filter)) {
        for (TPDFObject* Item : Arr->Items)
            if (auto* ItemName = PDFCast<TPDFName>(Item))
                Stages.push_back({&ItemName->Value(), nullptr});
    }
    if (Stages.empty()) return FStream;

    TPDFObject* Parms = FDictionary->FindValueByKeyName("DecodeParms", true);
    if (!Parms) Parms = FDictionary->FindValueByKeyName("DP", true);
    if (auto* Dict = PDFCast<TPDFDictionary>(Parms)) {
        Stages[0].Parms = Dict;
    } else if (auto* Arr = PDFCast<TPDFArray>(Parms)) {
        const size_t N = std::min(Stages.size(), Arr->Items.size());
        for (size_t I = 0; I < N; ++I) Stages[I].Parms = PDFCast<TPDFDictionary>(Arr->Items[I]);
    }

    // Each stage reads the previous one's output; the stored bytes are read
    // in place until some stage has decoded them.
    std::string Current;
    bool Decoded = false;
    for (const TFilterStage& Stage : Stages) {
        const std::string_view In = Decoded ? std::string_view(Current) : std::string_view(FStream);
        const std::string& Name = *Stage.Name;
        std::string Out;
        if (Name == "FlateDecode" || Name == "Fl") {
            if (Stage.Parms) {
                const TPDFFlateParms P = ReadParms(Stage.Parms);
                Out = P.Predictor <= 1 ? FlateDecode(In) : FlateDecode(In, P);
            } else {
                Out = FlateDecode(In);
            }
        } else if (Name == "ASCII85Decode" || Name == "A85") {
            Out = ASCII85Decode(In);
        } else if (Name == "ASCIIHexDecode") {
            Out = ASCIIHexDecode(In);
        } else if (Name == "LZWDecode") {
            auto Decompressor = std::make_unique<TPDFLZWDecompressor>();
            Decompressor->SetFillOrder(foTop);
            Decompressor->SetInitialCodeSize(9);
            if (Stage.Parms) {
                Decompressor->SetEarlyChange(ParmValue(Stage.Parms, "EarlyChange", 1) == 1);
                TPDFLZWParms P;
                static_cast<TPDFFlateParms&>(P) = ReadParms(Stage.Parms);
                Out = Decompressor->Decompress(In, P);
            } else {
                Decompressor->SetEarlyChange(true);
                Out = Decompressor->Decompress(In);
            }
        } else {
            // Filters text extraction never needs decoded (images, run
            // length, crypt): the bytes go on as they are.
            continue;
        }
        Current = std::move(Out);
        Decoded = true;
    }
    if (Decoded) return Current;
    return FStream;
}

std::u16string TPDFStream::GetDecodedTextStream() const {
    return PDFTextStringToUnicode(GetDecodedStream());
}

} // namespace Orvane
