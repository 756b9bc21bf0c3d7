/*
 * Builds the "first-last" range text for a job row from two page numbers, in plain decimal.
 */
#include "core/JobList.h"

#include <charconv>

namespace Orvane {

namespace {

std::u16string DecimalText(int Value) {
    char Buf[16];
    // Sixteen bytes hold any int with its sign, so to_chars always fits.
    const auto R = std::to_chars(Buf, Buf + sizeof Buf, Value);
    return std::u16string(Buf, R.ptr);
}

} // namespace

std::u16string FormatPageRange(int First, int Last) {
    return DecimalText(First) + u"-" + DecimalText(Last);
}

} // namespace Orvane
