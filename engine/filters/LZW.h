// LZW decoding for the LZWDecode filter.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "filters/Filters.h"
#include "syntax/Limits.h"

namespace Orvane {

// Bit order of the codes: foTop takes them from the most significant bit of
// each byte (the order PDF uses), foBottom from the least significant bit.
enum TPDFLZWFillOrder { foBottom, foTop };

// One decompressor decodes one stream. Its string table lives inside it as
// fixed arrays, so decoding allocates nothing per code.
//
// Table entries above 255 are kept as (offset, length) spans of the output
// already written: every new entry is the previous code's output followed by
// the first byte of the next output, and those bytes sit side by side in the
// output. Emitting an entry is then a single copy from earlier in the buffer.
class TPDFLZWDecompressor {
public:
    TPDFLZWDecompressor() = default;
    TPDFLZWDecompressor(const TPDFLZWDecompressor&) = delete;
    TPDFLZWDecompressor& operator=(const TPDFLZWDecompressor&) = delete;

    // Decodes AInput. Never raises; input that ends without an end-of-data
    // code ends after its last whole code, and the output stops at
    // MaxOutputSize bytes.
    std::string Decompress(std::string_view AInput);
    // Decodes, then undoes the predictor: TIFF predictor 2 on the whole rows
    // (a trailing partial row stays as decoded), the PNG predictors (10 and
    // up) as for Flate. Other values leave the output as decoded.
    std::string Decompress(std::string_view AInput, const TPDFLZWParms& AParms);

    TPDFLZWFillOrder FillOrder() const { return FFillOrder; }
    void SetFillOrder(TPDFLZWFillOrder AValue) { FFillOrder = AValue; }
    bool EarlyChange() const { return FEarlyChange; }
    void SetEarlyChange(bool AValue) { FEarlyChange = AValue; }
    uint32_t InitialCodeSize() const { return FInitialCodeSize; }
    // Code width after start and after each clear code; kept within 9..12,
    // the widths the 4096-entry table can serve.
    void SetInitialCodeSize(uint32_t AValue);
    int64_t MaxOutputSize() const { return FMaxOutputSize; }
    void SetMaxOutputSize(int64_t AValue) { FMaxOutputSize = AValue < 0 ? 0 : AValue; }

private:
    static constexpr uint32_t cTableSize = 4096;

    void Reset();
    uint32_t ReadCode();
    void ResetCodeSize();
    // Appends the output of ACode; returns false once the output is full.
    bool EmitEntry(uint32_t ACode);
    bool EmitSpan(uint32_t AOffset, uint32_t ALength);
    bool Reserve(uint64_t AMore);

    TPDFLZWFillOrder FFillOrder = foTop;
    bool FEarlyChange = false;
    uint32_t FInitialCodeSize = 9;
    uint32_t FCodeSize = 9;
    // The encoded bytes followed by three zero bytes, so a code can always
    // be read as one 24-bit window, even from the last bytes.
    std::string FInput;
    size_t FInputPos = 0; // byte holding the next unread bit, from 0
    uint32_t FBitPos = 0; // bits of that byte already read
    uint32_t FBitMask = 511;
    size_t FInputLen = 0;
    uint32_t FEOICode = 257;
    uint32_t FClearCode = 256;
    uint32_t FNextCode = 258;
    uint32_t FChangeCode = 510;
    std::string FOutput;
    size_t FOutputLen = 0;
    bool FOutputFull = false;
    int64_t FMaxOutputSize = cMaxDecodedStreamSize;
    // The string table: where each entry's bytes sit in FOutput. Codes below
    // 256 are single bytes and never stored here.
    std::array<uint32_t, cTableSize> FDictionaryOffset{};
    std::array<uint32_t, cTableSize> FDictionaryLength{};
};

// LZW-decodes AData in PDF bit order with a 9-bit start width.
std::string LZWDecode(std::string_view AData, bool AEarlyChange = true,
                      int64_t AMaxSize = cMaxDecodedStreamSize);
// The same, followed by the predictor of AParms.
std::string LZWDecode(std::string_view AData, const TPDFLZWParms& AParms, bool AEarlyChange = true,
                      int64_t AMaxSize = cMaxDecodedStreamSize);

} // namespace Orvane
