#include "syntax/DecimalReader.h"

namespace Orvane {

namespace DecimalDetail {

TDecimalDigits AccumulateChecked(const char* AP, const char* AEnd, uint64_t AValue, uint64_t AMax,
                                 bool AOverflow) {
    TDecimalDigits Run;
    Run.Value = AOverflow ? 0 : AValue;
    Run.Overflow = AOverflow;
    const char* P = AP;
    for (unsigned D; P < AEnd && (D = static_cast<unsigned>(*P - '0')) <= 9; ++P) {
        if (Run.Overflow) continue;
        // Value * 10 + D <= AMax, asked without computing anything that could wrap.
        if (D > AMax || Run.Value > (AMax - D) / 10) {
            Run.Overflow = true;
            Run.Value = 0;
            continue;
        }
        Run.Value = Run.Value * 10 + D;
    }
    Run.Digits = static_cast<size_t>(P - AP);
    return Run;
}

} // namespace DecimalDetail

void ContinueDecimalDigits(TDecimalDigits& ARun, std::string_view AText, uint64_t AMax) {
    if (ARun.Digits == 0) {
        ARun = ReadDecimalDigits(AText, AMax);
        return;
    }
    // A run that already holds digits goes on where it stopped, checked: the fast path counts
    // its eighteen digits from the start of the run.
    const TDecimalDigits Tail = DecimalDetail::AccumulateChecked(
        AText.data(), AText.data() + AText.size(), ARun.Value, AMax, ARun.Overflow);
    ARun.Value = Tail.Value;
    ARun.Overflow = Tail.Overflow;
    ARun.Digits += Tail.Digits;
}

bool ReadDecimalInteger(std::string_view AText, int64_t& AValue) {
    size_t I = 0;
    const bool Negative = !AText.empty() && AText[0] == '-';
    if (!AText.empty() && (AText[0] == '-' || AText[0] == '+')) ++I;
    const TDecimalDigits Run =
        ReadDecimalDigits(AText.substr(I), Negative ? cMinInt64Magnitude : cMaxInt64Magnitude);
    if (Run.Digits == 0 || I + Run.Digits != AText.size() || Run.Overflow) return false;
    AValue = static_cast<int64_t>(Negative ? uint64_t{0} - Run.Value : Run.Value);
    return true;
}

} // namespace Orvane
