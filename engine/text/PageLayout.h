// Physical layout: a page's words set on a character grid, each row of the page on one
// line and each word at the column its position gives, so that table rows and side-by-side
// columns keep their places.
#pragma once

#include <string>
#include <vector>

#include "text/PageWords.h"

namespace Orvane {

// The page text laid out: rows from the words' baselines (superscripts and subscripts stay
// with their row), words placed at the column their position gives and pushed right only as
// far as needed to keep a space between them, blank lines for large vertical gaps (at most
// two), no trailing spaces, CR LF line ends. Text turned against the page's main direction
// follows in reading order.
std::u16string PageLayoutText(const std::vector<TPDFWord>& Words);

// The words in the order the layout writes them: row by row, then turned text.
std::vector<size_t> PageLayoutOrder(const std::vector<TPDFWord>& Words);

} // namespace Orvane
