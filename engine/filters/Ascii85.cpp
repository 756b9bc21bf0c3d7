#include "filters/Ascii85.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace Orvane {

namespace {

// Bytes that are neither digits nor 'z' nor '~' carry no data.
inline bool IsSkipped(uint8_t C) {
    return !(C >= '!' && C <= 'u') && C != 'z' && C != '~';
}

class TASCII85Writer {
public:
    TASCII85Writer(size_t AExpected, int64_t AMaxSize)
        : FMax(static_cast<size_t>(std::max<int64_t>(AMaxSize, 0))) {
        FOut.resize(std::min(AExpected, FMax));
    }

    // Adds one base-85 digit (0..93: a stray '~' is 93); false once the output is full.
    bool Digit(uint32_t ADigit) {
        FValue = FValue * 85 + ADigit;
        if (++FCount < 5) return true;
        const bool Ok = Group(4);
        FValue = 0;
        FCount = 0;
        return Ok;
    }

    // Pads a final partial group with 'u' and writes its bytes.
    void Finish() {
        if (FCount >= 2) {
            const int Count = FCount;
            for (int K = Count; K < 5; ++K) FValue = FValue * 85 + 84;
            Group(Count - 1);
        }
        FOut.resize(FLen);
    }

    std::string Take() { return std::move(FOut); }

private:
    bool Group(int ABytes) {
        // Five digits reach 85^5 - 1; anything past 32 bits is malformed and
        // gives zero bytes rather than a wrapped value.
        const uint32_t V = FValue > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(FValue);
        for (int K = 0; K < ABytes; ++K) {
            if (FLen == FOut.size() && !Grow()) return false;
            FOut[FLen++] = static_cast<char>(V >> (24 - 8 * K));
        }
        return true;
    }

    bool Grow() {
        if (FOut.size() >= FMax) return false;
        // Only 'z' makes the output outgrow the first guess; the capacity
        // doubles, the zero-filled length runs at most a megabyte ahead.
        const size_t Step = std::min<size_t>(std::max<size_t>(FOut.size(), 64), size_t(1) << 20);
        FOut.resize(std::min(FOut.size() + Step, FMax));
        return true;
    }

    std::string FOut;
    size_t FLen = 0;
    size_t FMax;
    uint64_t FValue = 0;
    int FCount = 0;
};

} // namespace

std::string ASCII85Decode(std::string_view AData, int64_t AMaxSize) {
    try {
        // Plain groups shrink five characters to four bytes; only 'z' expands,
        // and the writer grows for that.
        TASCII85Writer Writer(AData.size() / 5 * 4 + 4, AMaxSize);
        const auto* P = reinterpret_cast<const uint8_t*>(AData.data());
        const size_t N = AData.size();
        bool Full = false;
        for (size_t I = 0; I < N && !Full; ++I) {
            const uint8_t C = P[I];
            if (C >= '!' && C <= 'u') {
                Full = !Writer.Digit(C - '!');
            } else if (C == 'z') {
                for (int K = 0; K < 5 && !Full; ++K) Full = !Writer.Digit(0);
            } else if (C == '~') {
                // The end marker; whatever follows it is not data. White
                // space is skipped everywhere else, so it may sit inside the
                // marker too.
                size_t J = I + 1;
                while (J < N && IsSkipped(P[J])) ++J;
                if (J < N && P[J] == '>') break;
                Full = !Writer.Digit(C - '!');
            }
        }
        Writer.Finish();
        return Writer.Take();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return {};
}

} // namespace Orvane
