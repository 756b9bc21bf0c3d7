// Reading order: a page's words written as a person reads the page. Words become lines,
// lines become blocks, and the blocks are ordered by their geometry: a block before the
// blocks below it that share its width, a column before the column to its right unless a
// block between them spans both (before the one to its left on a page mostly of right-to-left
// text), running headers first and footers last. Text turned on the page is read upright.
// Where the page is tagged, the author's order of its marked content is followed instead,
// and geometry orders what that order leaves out.
#pragma once

#include <string>
#include <vector>

#include "text/PageWords.h"

namespace Orvane {

// One output line: its words, left to right as the page shows them.
struct TPDFTextLine {
    std::vector<size_t> Words;
    int Turn = 0;
    double U0 = 0, U1 = 0, Top = 0, Bottom = 0, Base = 0, Em = 0;
    // A new block (paragraph, column, band) begins with this line.
    bool StartsBlock = false;
};

// The lines of the page in reading order. StructureOrder, when not empty, lists the page's
// marked-content identifiers in the structure tree's order.
std::vector<TPDFTextLine> ReadingOrderLines(const std::vector<TPDFWord>& Words,
                                            const std::vector<int>& StructureOrder = {});

// The page text in reading order: one line per line, a blank line between blocks, CR LF.
std::u16string ReadingOrderText(const std::vector<TPDFWord>& Words,
                                const std::vector<int>& StructureOrder = {});

// The text of one line: its words joined, a space where the page shows a gap.
std::u16string LineText(const std::vector<TPDFWord>& Words, const TPDFTextLine& Line);

} // namespace Orvane
