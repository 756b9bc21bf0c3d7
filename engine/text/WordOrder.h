// A page's words written in the order of a text mode: the one place that turns words into
// the text of the reading and layout modes and into word boxes, whether the words come from
// the page's glyphs or from text recognition.
#pragma once

#include <string>
#include <vector>

#include "text/ExtractionOptions.h"
#include "text/PageWords.h"

namespace Orvane {

// With Options cWordBoxesTSV or cWordBoxesJSON the word boxes (WordBoxesText) in the mode's
// order: as the words come in content order, as read, or row by row; otherwise the page text
// laid out (tmLayout) or in reading order. StructureOrder as ReadingOrderLines takes it.
std::u16string WordsInModeOrder(const std::vector<TPDFWord>& Words, TBVDTextMode Mode, int Options,
                                const std::vector<int>& StructureOrder, int Page, double Left,
                                double Top);

} // namespace Orvane
