/*
 * Keeps one record per font object number. The object numbers are held sorted in FMapObjNum, and
 * FMapIndex, parallel to it, gives each one's position in FFontData, so a lookup is a binary
 * search. FFoundFontData is the current record that GetWideMap reads. It only changes when
 * GetFontData or a FastGetFontData hit selects a font, and GetWideMap gives empty text until one
 * has.
 */
#include "fonts/OrvanePDFLibraryFontRasterizer.h"

#include <algorithm>

namespace Orvane {

// First cut of the collection: simple fonts with their Widths array, each
// code decoding to the character of the same value. The full analysis
// (encodings, font programs, ToUnicode, composite fonts) replaces it.

TPDFFontCollection::TPDFFontCollection() = default;
TPDFFontCollection::~TPDFFontCollection() = default;

namespace {
// Follows one level of indirection, through the lookup callback when one is set and otherwise
// through the reference's own object; a non-reference comes back unchanged.
TPDFObject* Resolve(const TPDFFindObjectEvent& Find, TPDFObject* Obj) {
    if (auto* R = PDFCast<TPDFIndRef>(Obj)) return Find ? Find(R) : R->Obj();
    return Obj;
}
} // namespace

void TPDFFontCollection::GetFontData(TPDFIndRef* Ref) {
    if (!Ref) throw EPDFError(TPDFErrorCode::ecBadFont, "no font reference");
    // The search runs before anything is built, so a font object met again is never analysed
    // twice.
    auto It = std::lower_bound(FMapObjNum.begin(), FMapObjNum.end(), Ref->ObjNum);
    if (It != FMapObjNum.end() && *It == Ref->ObjNum) {
        FFoundFontData = FFontData[static_cast<size_t>(FMapIndex[It - FMapObjNum.begin()])].get();
        return;
    }
    auto* Dict = PDFCast<TPDFDictionary>(Resolve(FOnFindObject, Ref));
    if (!Dict) throw EPDFError(TPDFErrorCode::ecBadFont, "font is not a dictionary");
    auto Data = std::make_unique<TPDFFontCollectionData>();
    Data->ObjNum = Ref->ObjNum;
    // Codes outside FirstChar's range keep width 0.
    Data->Widths.fill(0);
    auto* First =
        PDFCast<TPDFNumeric>(Resolve(FOnFindObject, Dict->FindValueByKeyName("FirstChar", false)));
    auto* W = PDFCast<TPDFArray>(Resolve(FOnFindObject, Dict->FindValueByKeyName("Widths", false)));
    if (First && W) {
        const int F = First->AsInteger();
        for (int i = 0; i < W->Count(); ++i) {
            const int Code = F + i;
            // Widths entries that land outside 0..255 are dropped. For example, FirstChar 250 with
            // 10 widths fills codes 250..255 and ignores the last four.
            if (Code < 0 || Code > 255) continue;
            auto* N = PDFCast<TPDFNumeric>(Resolve(FOnFindObject, W->GetItem(i)));
            // A width that is not a number, or that resolves to nothing, counts as 0.
            Data->Widths[static_cast<size_t>(Code)] = N ? N->AsDouble() : 0;
        }
    }
    // Each code decodes to the UTF-16 unit of the same value: code 65 gives "A".
    for (int c = 0; c < 256; ++c)
        Data->DisplayCSW[static_cast<size_t>(c)] = std::u16string(1, char16_t(c));
    FFontData.push_back(std::move(Data));
    // It still points into the unchanged sorted list, so inserting there keeps FMapObjNum sorted.
    FMapObjNum.insert(It, Ref->ObjNum);
    // Rebuild the parallel index array to match the sorted numbers.
    FMapIndex.assign(FMapObjNum.size(), 0);
    // Example: records 0 (object 9) and 1 (object 5) give sorted numbers [5, 9] and FMapIndex [1,
    // 0].
    for (size_t i = 0; i < FFontData.size(); ++i) {
        auto P = std::lower_bound(FMapObjNum.begin(), FMapObjNum.end(), FFontData[i]->ObjNum);
        FMapIndex[static_cast<size_t>(P - FMapObjNum.begin())] = static_cast<int>(i);
    }
    // Both throws above happen before any change, so a failed call leaves the collection and its
    // current font as they were.
    FFoundFontData = FFontData.back().get();
}

// An object number never analysed leaves the current font as it was, without raising.
void TPDFFontCollection::FastGetFontData(int ObjNum) {
    auto It = std::lower_bound(FMapObjNum.begin(), FMapObjNum.end(), ObjNum);
    if (It != FMapObjNum.end() && *It == ObjNum)
        FFoundFontData = FFontData[static_cast<size_t>(FMapIndex[It - FMapObjNum.begin()])].get();
}

void TPDFFontCollection::GetCodeList(const std::string& Text, TBrevadocCodeList& CodeList) const {
    CodeList.clear();
    // Codes are read as big-endian byte pairs; a trailing odd byte is ignored, so "\x01\x02\x03"
    // gives {0x0102}.
    for (size_t i = 0; i + 1 < Text.size(); i += 2)
        CodeList.push_back(static_cast<uint16_t>((uint8_t(Text[i]) << 8) | uint8_t(Text[i + 1])));
}

std::u16string TPDFFontCollection::GetWideMap(int CharCode) const {
    if (!FFoundFontData || CharCode < 0 || CharCode > 255) return {};
    return FFoundFontData->DisplayCSW[static_cast<size_t>(CharCode)];
}

} // namespace Orvane
