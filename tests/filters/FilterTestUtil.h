// Helpers shared by the filter tests: byte literals, zlib compression and
// streams built from dictionary source text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <zlib.h>

#include "syntax/Objects.h"

namespace Orvane::Test {

inline std::string Bytes(std::initializer_list<int> AValues) {
    std::string S;
    for (int V : AValues) S.push_back(static_cast<char>(V));
    return S;
}

inline std::string Hex(std::string_view AData) {
    static const char* Digits = "0123456789ABCDEF";
    std::string S;
    for (char C : AData) {
        if (!S.empty()) S.push_back(' ');
        S.push_back(Digits[static_cast<uint8_t>(C) >> 4]);
        S.push_back(Digits[static_cast<uint8_t>(C) & 15]);
    }
    return S;
}

// zlib format by default; AWindowBits -15 gives raw deflate without header.
inline std::string ZCompress(std::string_view AData, int ALevel = 6, int AWindowBits = 15) {
    z_stream Z{};
    EXPECT_EQ(deflateInit2(&Z, ALevel, Z_DEFLATED, AWindowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string Out(deflateBound(&Z, static_cast<uLong>(AData.size())) + 64, '\0');
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data()));
    Z.avail_in = static_cast<uInt>(AData.size());
    Z.next_out = reinterpret_cast<Bytef*>(Out.data());
    Z.avail_out = static_cast<uInt>(Out.size());
    EXPECT_EQ(deflate(&Z, Z_FINISH), Z_STREAM_END);
    Out.resize(Z.total_out);
    deflateEnd(&Z);
    return Out;
}

// Text that compresses like a page's content stream: operators, numbers
// and strings, with enough variety that it is not one long run.
inline std::string ContentLikeText(size_t ASize, uint32_t ASeed = 1) {
    std::mt19937 Rng(ASeed);
    std::string S;
    S.reserve(ASize + 64);
    while (S.size() < ASize) {
        S += "BT /F" + std::to_string(Rng() % 8) + " " + std::to_string(8 + Rng() % 6) + " Tf ";
        S += std::to_string(Rng() % 600) + "." + std::to_string(Rng() % 100) + " " +
             std::to_string(Rng() % 800) + " Td (";
        for (int K = 0, N = 5 + static_cast<int>(Rng() % 40); K < N; ++K)
            S.push_back(static_cast<char>("etaoin shrdlucmfwyp"[Rng() % 19]));
        S += ") Tj ET\n";
    }
    S.resize(ASize);
    return S;
}

inline std::string RandomBytes(size_t ASize, uint32_t ASeed) {
    std::mt19937 Rng(ASeed);
    std::string S(ASize, '\0');
    for (char& C : S) C = static_cast<char>(Rng() & 0xFF);
    return S;
}

// Packs codes of varying width, most significant bit first (PDF order) or
// least significant bit first.
class TBitWriter {
public:
    explicit TBitWriter(bool AMSBFirst) : FMSBFirst(AMSBFirst) {}
    void Put(uint32_t ACode, uint32_t AWidth) {
        for (uint32_t K = 0; K < AWidth; ++K) {
            const uint32_t Bit = FMSBFirst ? (ACode >> (AWidth - 1 - K)) & 1 : (ACode >> K) & 1;
            if (FBits % 8 == 0) FOut.push_back('\0');
            const uint32_t Pos = FMSBFirst ? 7 - FBits % 8 : FBits % 8;
            FOut.back() = static_cast<char>(static_cast<uint8_t>(FOut.back()) | (Bit << Pos));
            ++FBits;
        }
    }
    const std::string& Out() const { return FOut; }

private:
    bool FMSBFirst;
    std::string FOut;
    uint32_t FBits = 0;
};

// LZW codes in which every code after the first names the entry being
// defined, so each output is one byte longer than the last and the output
// grows with the square of the input. Once the table is full its last slot
// is reused for ever: ARepeats more codes of 4095. Decodes to 'A' x
// (1 + 2 + ... + (3838 + ARepeats)).
inline std::string LZWGrowingBomb(int ARepeats) {
    TBitWriter W(true);
    uint32_t Width = 9;
    W.Put(65, Width);
    for (uint32_t Code = 258; Code < 4095; ++Code) {
        W.Put(Code, Width);
        // Early change: the width grows once the slot before the next power of two is filled.
        if (Code + 1 == (1u << Width) - 1 && Width < 12) ++Width;
    }
    for (int K = 0; K < ARepeats; ++K) W.Put(4095, 12);
    return W.Out();
}

// A stream of AStructure whose dictionary is parsed from ADictText.
inline TPDFStream* MakeStream(TPDFStructure& AStructure, std::string_view ADictText,
                              const std::string& AData) {
    auto* Dict = PDFCast<TPDFDictionary>(AStructure.Decode(ADictText));
    EXPECT_NE(Dict, nullptr) << ADictText;
    if (!Dict) Dict = AStructure.NewDictionary();
    return AStructure.NewStreamWithDict(AData, Dict);
}

} // namespace Orvane::Test
