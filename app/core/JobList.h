// The job list as plain data: one row per PDF file to convert, in the order
// the user added them. The same file may appear in several rows.
#pragma once

#include <string>
#include <vector>

namespace Orvane {

// The range text that stands for every page of the file.
inline constexpr char16_t cAllPages[] = u"All Pages";

struct TJobRow {
    // Full path of the PDF file.
    std::u16string FileName;
    // Page count of the file as the whole-document loader reported it.
    int PageCount = 0;
    // Either cAllPages or "first-last" (see FormatPageRange).
    std::u16string RangeText = cAllPages;
    // The password that opened the file; empty when it needed none. It is
    // handed to the engine and to nothing else.
    std::u16string Password;
};

using TJobList = std::vector<TJobRow>;

// "first-last" in plain decimal, the only other form a range text takes.
std::u16string FormatPageRange(int First, int Last);

} // namespace Orvane
