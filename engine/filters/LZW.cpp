#include "filters/LZW.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace Orvane {

namespace {

// Table offsets are 32-bit, so no output may reach 4 GiB whatever the caller asks for.
constexpr int64_t cMaxLZWOutput = int64_t(UINT32_MAX);

// Largest single lengthening of the output string beyond what a code needs.
constexpr uint64_t cGrowStep = uint64_t(1) << 20;

} // namespace

void TPDFLZWDecompressor::SetInitialCodeSize(uint32_t AValue) {
    FInitialCodeSize = std::clamp<uint32_t>(AValue, 9, 12);
}

void TPDFLZWDecompressor::ResetCodeSize() {
    FCodeSize = FInitialCodeSize;
    FBitMask = (1u << FCodeSize) - 1;
    FChangeCode = (1u << FCodeSize) - (FEarlyChange ? 2u : 1u);
}

void TPDFLZWDecompressor::Reset() {
    FInputPos = 0;
    FBitPos = 0;
    FInputLen = FInput.size();
    ResetCodeSize();
    FClearCode = 1u << (FInitialCodeSize - 1);
    FEOICode = FClearCode + 1;
    FNextCode = FClearCode + 2;
    // Stale spans from an earlier run would point past the new output.
    FDictionaryOffset.fill(0);
    FDictionaryLength.fill(0);
    FOutputLen = 0;
    FOutputFull = false;
}

uint32_t TPDFLZWDecompressor::ReadCode() {
    // A stream that lacks its end-of-data code ends where its last whole
    // code ends: the spare bits of the last byte are padding, and reading a
    // code out of them (or out of the zero bytes appended below) would add
    // bytes the encoder never wrote.
    const uint64_t DataBits = uint64_t(FInputLen - 3) * 8;
    if (uint64_t(FInputPos) * 8 + FBitPos + FCodeSize > DataBits) return FEOICode;
    const auto* P = reinterpret_cast<const uint8_t*>(FInput.data()) + FInputPos;
    uint32_t Code;
    if (FFillOrder == foTop) {
        const uint32_t Window = (uint32_t(P[0]) << 16) | (uint32_t(P[1]) << 8) | P[2];
        Code = (Window >> (24 - FBitPos - FCodeSize)) & FBitMask;
    } else {
        const uint32_t Window = uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16);
        Code = (Window >> FBitPos) & FBitMask;
    }
    const uint32_t Bits = FBitPos + FCodeSize;
    FInputPos += Bits >> 3;
    FBitPos = Bits & 7;
    return Code;
}

bool TPDFLZWDecompressor::Reserve(uint64_t AMore) {
    const uint64_t Need = FOutputLen + AMore;
    if (Need <= FOutput.size()) return true;
    const uint64_t Max = static_cast<uint64_t>(std::min(FMaxOutputSize, cMaxLZWOutput));
    // The string's capacity doubles as it fills, which keeps highly
    // compressed streams linear; its length (zero-filled) grows at most a
    // megabyte ahead of the output, so pages the output never reaches are
    // never touched.
    const uint64_t Step = std::min<uint64_t>(std::max<uint64_t>(FOutput.size(), 4096), cGrowStep);
    const uint64_t NewSize = std::min(std::max(Need, FOutput.size() + Step), Max);
    if (NewSize > FOutput.size()) FOutput.resize(static_cast<size_t>(NewSize));
    return Need <= FOutput.size();
}

bool TPDFLZWDecompressor::EmitSpan(uint32_t AOffset, uint32_t ALength) {
    if (ALength == 0) return true;
    const bool Fits = Reserve(ALength);
    const size_t N = Fits ? ALength : FOutput.size() - FOutputLen;
    // The span lies wholly before the write position, so the ranges never
    // overlap; pointers are taken after Reserve may have moved the buffer.
    std::memcpy(FOutput.data() + FOutputLen, FOutput.data() + AOffset, N);
    FOutputLen += N;
    if (!Fits) FOutputFull = true;
    return Fits;
}

bool TPDFLZWDecompressor::EmitEntry(uint32_t ACode) {
    if (ACode < 256) {
        if (!Reserve(1)) {
            FOutputFull = true;
            return false;
        }
        FOutput[FOutputLen++] = static_cast<char>(ACode);
        return true;
    }
    return EmitSpan(FDictionaryOffset[ACode], FDictionaryLength[ACode]);
}

std::string TPDFLZWDecompressor::Decompress(std::string_view AInput) {
    try {
        FInput.reserve(AInput.size() + 3);
        FInput.assign(AInput);
        FInput.append(3, '\0');
        Reset();
        const int64_t Max = std::min(FMaxOutputSize, cMaxLZWOutput);
        // Text typically shrinks to a third or less under LZW.
        FOutput.clear();
        FOutput.reserve(static_cast<size_t>(
            std::min<int64_t>(std::max<int64_t>(4096, int64_t(AInput.size()) * 4), Max)));

        uint32_t Code = ReadCode();
        if (Code == FClearCode) Code = ReadCode();
        if (Code != FEOICode && EmitEntry(Code)) {
            // The previous code's output: always the bytes right before the
            // next code's output, since clear codes write nothing.
            size_t PrevOff = 0;
            uint32_t PrevLen = static_cast<uint32_t>(FOutputLen);
            for (;;) {
                Code = ReadCode();
                if (Code == FEOICode) break;
                if (Code == FClearCode) {
                    // The entry the next code adds lands in the end-of-data
                    // slot, which is never looked up, so the first new entry
                    // after a clear is the usual one.
                    ResetCodeSize();
                    FNextCode = FEOICode;
                    continue;
                }
                const size_t Start = FOutputLen;
                bool Ok;
                if (Code < FNextCode)
                    Ok = EmitEntry(Code);
                else // not in the table yet: the previous string and its own first byte
                    Ok = EmitSpan(static_cast<uint32_t>(PrevOff), PrevLen) &&
                         EmitSpan(static_cast<uint32_t>(PrevOff), PrevLen ? 1 : 0);
                if (!Ok) break;
                const auto CurLen = static_cast<uint32_t>(FOutputLen - Start);
                // Previous string plus the first byte of this one: exactly
                // the bytes starting at the previous output.
                FDictionaryOffset[FNextCode] = static_cast<uint32_t>(PrevOff);
                FDictionaryLength[FNextCode] = PrevLen + (CurLen ? 1 : 0);
                if (FNextCode == FChangeCode && FCodeSize < 12) {
                    ++FCodeSize;
                    FBitMask = (1u << FCodeSize) - 1;
                    FChangeCode = (1u << FCodeSize) - (FEarlyChange ? 2u : 1u);
                }
                // A full table keeps overwriting its last slot.
                if (FNextCode < cTableSize - 1) ++FNextCode;
                PrevOff = Start;
                PrevLen = CurLen;
            }
        }
        FOutput.resize(FOutputLen);
        std::string Result = std::move(FOutput);
        FOutput.clear();
        return Result;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    FOutput.clear();
    FOutput.shrink_to_fit();
    return {};
}

std::string TPDFLZWDecompressor::Decompress(std::string_view AInput, const TPDFLZWParms& AParms) {
    std::string Out = Decompress(AInput);
    try {
        if (AParms.Predictor == 2) {
            // Components of a size the TIFF scheme does not know are taken as bytes.
            int32_t Bits = AParms.BitsPerComponent;
            if (Bits != 1 && Bits != 2 && Bits != 4 && Bits != 16) Bits = 8;
            PDFApplyTIFFPredictor(Out, AParms.Colors, Bits, AParms.Columns);
        } else if (AParms.Predictor >= 10) {
            Out = PDFApplyPredictor(std::move(Out), AParms);
        }
    } catch (const std::bad_alloc&) {
        Out.clear();
    }
    return Out;
}

std::string LZWDecode(std::string_view AData, bool AEarlyChange, int64_t AMaxSize) {
    auto Decompressor = std::make_unique<TPDFLZWDecompressor>();
    Decompressor->SetEarlyChange(AEarlyChange);
    Decompressor->SetMaxOutputSize(AMaxSize);
    return Decompressor->Decompress(AData);
}

std::string LZWDecode(std::string_view AData, const TPDFLZWParms& AParms, bool AEarlyChange,
                      int64_t AMaxSize) {
    auto Decompressor = std::make_unique<TPDFLZWDecompressor>();
    Decompressor->SetEarlyChange(AEarlyChange);
    Decompressor->SetMaxOutputSize(AMaxSize);
    return Decompressor->Decompress(AData, AParms);
}

} // namespace Orvane
