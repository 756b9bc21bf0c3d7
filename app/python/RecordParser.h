// The positioned records of a page, read back from the engine's text: one line per shown
// string, X,Y,Color,Size,"Font","Text" and CR LF, where a double quote in the text has a
// backslash before it.
#pragma once

#include <string>
#include <vector>

namespace Orvane {

struct TTextRecord {
    double X = 0, Y = 0;
    std::string Color; // "#" and hexadecimal digits
    double Size = 0;
    std::string Font;
    std::u16string Text;
};

// Every record of Records in order. A line that does not have the record's shape is skipped.
std::vector<TTextRecord> ParseTextRecords(const std::u16string& Records);

// One word box of a page: its corners from the page's top-left corner, its font size, its text.
struct TWordBox {
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    double Size = 0;
    std::u16string Text;
};

// Every word box of the engine's tab-separated word list (page, x0, y0, x1, y1, size, text, one
// word a line), in order. A line that does not have that shape is skipped.
std::vector<TWordBox> ParseWordBoxes(const std::u16string& Lines);

} // namespace Orvane
