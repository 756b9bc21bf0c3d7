#pragma once

// Decimal number text: the one place where the engine turns digits into numbers.
//
// Every reader that meets decimal digits (cross-reference fields, object-stream headers, the
// numbers in front of "obj", the parser's numbers, content-stream operands) reads them here.
// The digits come from files, so a run may have any length: accumulation stops before the
// value would pass the caller's limit, the run is still consumed to its end, and the result
// says that it overflowed. An overflowing number reads as 0, decided here once: the parser and
// the content interpreter have always read a number beyond 64 bits as 0, and the readers of
// integer fields (offsets, object and generation numbers, counts) look at the flag and take
// the field as unusable, as they take any other damaged field.
//
// Runs of up to 18 digits, which are all that real files hold, are accumulated without a check
// at every digit: eighteen digits always fit 64 bits. Only a longer run takes the checked path.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Orvane {

// The longest run that cannot overflow an unsigned 64-bit value (10^18 - 1 < 2^64).
inline constexpr size_t cFastDecimalDigits = 18;
// The largest magnitude of a signed 64-bit value, and that of its most negative one.
inline constexpr uint64_t cMaxInt64Magnitude = 9223372036854775807u;
inline constexpr uint64_t cMinInt64Magnitude = 9223372036854775808u;
// Fraction digits beyond this many are read past but do not count: nine digits keep the
// fraction an exact integer below 10^9, whose powers of ten are exact doubles.
inline constexpr size_t cMaxFractionDigits = 9;

inline bool IsDecimalDigit(char C) {
    return static_cast<unsigned>(C - '0') <= 9;
}

// A run of decimal digits read as an unsigned number.
struct TDecimalDigits {
    uint64_t Value = 0;    // the run's value; 0 when it overflowed
    size_t Digits = 0;     // the length of the run, all of it, past an overflow too
    bool Overflow = false; // the run's value is greater than the limit it was read with
};

// A decimal number read from text: an optional minus, digits, and optionally a point followed
// by more digits. Either part may be empty ("5.", ".5", "-", "."); an empty number is 0.
struct TDecimalReal {
    // Without a point, the signed integer as a double (a minus before 0 gives +0). With a
    // point, the whole part plus the first nine fraction digits over their power of ten,
    // negated after a minus (so "-0.0" is -0). A whole part beyond 64 bits counts as 0.
    double Value = 0.0;
    size_t Length = 0;      // bytes read: the minus, the digits and the point
    size_t WholeDigits = 0; // digits before the point
    size_t FracDigits = 0;  // digits after the point, all of them, also those that do not count
    bool Negative = false;
    bool Point = false;
    bool Overflow = false; // the whole part did not fit 64 bits
};

namespace DecimalDetail {

// The checked accumulation: the digits from AP on (up to AEnd) are added to AValue while it
// stays within AMax; at the digit that would pass it (or from the start, when AOverflow is
// already set) the value becomes 0, the overflow is reported and the rest of the run is only
// stepped over. Returns the value, the overflow and the digits read in this call. Everything
// goes in and out by value, so that the callers' fast paths keep their numbers in registers.
[[gnu::cold]] TDecimalDigits AccumulateChecked(const char* AP, const char* AEnd, uint64_t AValue,
                                               uint64_t AMax, bool AOverflow);

// A run from its first digit: up to eighteen digits are accumulated without checks, a longer
// run goes on on the checked path. The value of a short run is not compared with AMax: the
// limits of ReadDecimalReal lie above any eighteen digits, and ReadDecimalDigits, whose limits
// may not, compares it itself. Returns the end of the run.
[[gnu::always_inline]] inline const char*
Accumulate(const char* AP, const char* AEnd, uint64_t& AValue, uint64_t AMax, bool& AOverflow) {
    const char* P = AP;
    uint64_t V = 0;
    if (AEnd - P <= static_cast<ptrdiff_t>(cFastDecimalDigits)) {
        // A short text, such as a content operand, holds no run longer than eighteen digits:
        // its end is the only bound.
        for (unsigned D; P < AEnd && (D = static_cast<unsigned>(*P - '0')) <= 9; ++P)
            V = V * 10 + D;
        AValue = V;
        return P;
    }
    const char* const Fast = P + cFastDecimalDigits;
    for (unsigned D; P < Fast && (D = static_cast<unsigned>(*P - '0')) <= 9; ++P) V = V * 10 + D;
    AValue = V;
    if (P == Fast && IsDecimalDigit(*P)) [[unlikely]] {
        const TDecimalDigits Tail = AccumulateChecked(P, AEnd, V, AMax, AOverflow);
        AValue = Tail.Value;
        AOverflow = Tail.Overflow;
        P += Tail.Digits;
    }
    return P;
}

} // namespace DecimalDetail

// The run of digits at the start of AText (empty when AText starts with anything else), as a
// number no greater than AMax.
[[gnu::always_inline]] inline TDecimalDigits ReadDecimalDigits(std::string_view AText,
                                                               uint64_t AMax = cMaxInt64Magnitude) {
    TDecimalDigits Run;
    const char* const Begin = AText.data();
    const char* const End =
        DecimalDetail::Accumulate(Begin, Begin + AText.size(), Run.Value, AMax, Run.Overflow);
    Run.Digits = static_cast<size_t>(End - Begin);
    if (Run.Value > AMax) [[unlikely]] {
        // A short run over a limit below eighteen digits.
        Run.Overflow = true;
        Run.Value = 0;
    }
    return Run;
}

// The same for a run that arrives in pieces: ARun (empty, or what the earlier pieces held) goes
// on with the digits at the start of AText.
void ContinueDecimalDigits(TDecimalDigits& ARun, std::string_view AText,
                           uint64_t AMax = cMaxInt64Magnitude);

// The whole of AText as a decimal integer with an optional sign ('+' or '-'), a signed 64-bit
// value; false for anything else: an empty or lone sign, any other byte, a value out of range.
bool ReadDecimalInteger(std::string_view AText, int64_t& AValue);

// Exactly ACount digits at AP (ACount at most eighteen, so they cannot overflow), the fields of
// fixed width; false, and AValue untouched, when one of them is not a digit. The caller
// guarantees the ACount bytes.
[[gnu::always_inline]] inline bool ReadFixedDigits(const char* AP, int ACount, int64_t& AValue) {
    uint64_t V = 0;
    for (int I = 0; I < ACount; ++I) {
        const auto D = static_cast<unsigned>(AP[I] - '0');
        if (D > 9) return false;
        V = V * 10 + D;
    }
    AValue = static_cast<int64_t>(V);
    return true;
}

// The decimal number at the start of [ABegin, AEnd); see TDecimalReal. Reading stops at the
// first byte that cannot continue it (a second point, a sign after the start, anything else),
// so a caller that needs the whole text to be the number compares Length with its size.
[[gnu::always_inline]] inline TDecimalReal ReadDecimalReal(const char* ABegin, const char* AEnd) {
    static constexpr double cPow10[cMaxFractionDigits + 1] = {1e0, 1e1, 1e2, 1e3, 1e4,
                                                              1e5, 1e6, 1e7, 1e8, 1e9};
    TDecimalReal R;
    const char* P = ABegin;
    R.Negative = P < AEnd && *P == '-';
    P += R.Negative;
    const char* const WholeStart = P;
    uint64_t Whole = 0;
    P = DecimalDetail::Accumulate(P, AEnd, Whole,
                                  R.Negative ? cMinInt64Magnitude : cMaxInt64Magnitude, R.Overflow);
    // The signed integer, so that "-0" is +0 and -2^63 is exact (and because a signed value
    // converts to a double faster than an unsigned one).
    const double Signed =
        static_cast<double>(static_cast<int64_t>(R.Negative ? uint64_t{0} - Whole : Whole));
    R.WholeDigits = static_cast<size_t>(P - WholeStart);
    if (P < AEnd && *P == '.') {
        R.Point = true;
        ++P;
        const char* const FracStart = P;
        // The digits that count, then the others: two loops, so that the one that counts does
        // not ask at every digit how many it has had.
        const char* const Counted = P + std::min<ptrdiff_t>(AEnd - P, cMaxFractionDigits);
        uint64_t Frac = 0;
        for (unsigned D; P < Counted && (D = static_cast<unsigned>(*P - '0')) <= 9; ++P)
            Frac = Frac * 10 + D;
        if (P == Counted)
            while (P < AEnd && IsDecimalDigit(*P)) ++P;
        R.FracDigits = static_cast<size_t>(P - FracStart);
        double V = std::fabs(Signed);
        const size_t FracLen = std::min(R.FracDigits, cMaxFractionDigits);
        if (FracLen > 0) V += static_cast<double>(static_cast<int64_t>(Frac)) / cPow10[FracLen];
        R.Value = R.Negative ? -V : V;
    } else {
        R.Value = Signed;
    }
    R.Length = static_cast<size_t>(P - ABegin);
    return R;
}

[[gnu::always_inline]] inline TDecimalReal ReadDecimalReal(std::string_view AText) {
    return ReadDecimalReal(AText.data(), AText.data() + AText.size());
}

} // namespace Orvane
