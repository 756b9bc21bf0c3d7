/*
 * Turns a page's words into text in the order a mode asks for. The plain-text options hand the
 * words straight to the layout or reading-order writer. The word-box options first build a
 * sequence of word indices in the mode's order, then pass it to WordBoxesText, which writes TSV or
 * JSON.
 */
#include "text/WordOrder.h"

#include "text/PageLayout.h"
#include "text/ReadingOrder.h"

namespace Orvane {

std::u16string WordsInModeOrder(const std::vector<TPDFWord>& Words, TBVDTextMode Mode, int Options,
                                const std::vector<int>& StructureOrder, int Page, double Left,
                                double Top) {
    const bool WordBoxes = Options == cWordBoxesTSV || Options == cWordBoxesJSON;
    if (!WordBoxes) {
        if (Mode == tmLayout) return PageLayoutText(Words);
        return ReadingOrderText(Words, StructureOrder);
    }
    std::vector<size_t> Sequence;
    if (Mode == tmContent) {
        for (size_t I = 0; I < Words.size(); ++I) Sequence.push_back(I);
    } else if (Mode == tmLayout) {
        Sequence = PageLayoutOrder(Words);
    } else {
        for (const TPDFTextLine& L : ReadingOrderLines(Words, StructureOrder))
            Sequence.insert(Sequence.end(), L.Words.begin(), L.Words.end());
    }
    return WordBoxesText(Words, Sequence, Page, Left, Top, Options == cWordBoxesJSON);
}

} // namespace Orvane
