// Content-stream extraction over a fixed page: two simple fonts, a composite font with an
// identity ToUnicode map, an inline font dictionary and resource keys that name nothing or a
// number, so the fuzzer can switch between every kind with Tf.
#include <map>

#include "FuzzCommon.h"
#include "fonts/FontCollection.h"
#include "syntax/Errors.h"
#include "syntax/Objects.h"
#include "text/TextExtractor.h"

using namespace Orvane;

namespace {

const char* const cIdentityToUnicode = "/CIDInit /ProcSet findresource begin\n"
                                       "12 dict begin\nbegincmap\n"
                                       "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
                                       "1 beginbfrange\n<0000> <00FF> <0000>\nendbfrange\n"
                                       "endcmap\nend\nend\n";

struct TFixedPage {
    TFixedPage() {
        std::string Widths = "[250";
        for (int Code = 33; Code <= 126; ++Code) Widths += " 500";
        Widths += "]";
        Objects[5] = S.Decode("<< /Type /Font /Subtype /Type1 /BaseFont /FuzzSans /FirstChar 32 "
                              "/LastChar 126 /Widths " +
                              Widths + " >>");
        Objects[6] = S.Decode("<< /Type /Font /Subtype /TrueType /BaseFont /Helvetica >>");
        Objects[7] = S.Decode("<< /Type /Font /Subtype /Type0 /BaseFont /FuzzCID /Encoding "
                              "/Identity-H /DescendantFonts [8 0 R] /ToUnicode 9 0 R >>");
        Objects[8] = S.Decode("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /FuzzCID "
                              "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                              "/Supplement 0 >> /DW 1000 /W [1 [500 600] 10 20 700] >>");
        Objects[9] = S.NewStreamWithDict(cIdentityToUnicode, S.NewDictionary());
        Objects[10] = S.Decode("42");
        Resources = PDFCast<TPDFDictionary>(
            S.Decode("<< /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R /F4 << /Type /Font /Subtype "
                     "/Type1 /BaseFont /Courier >> /F5 10 0 R /F6 99 0 R >> >>"));
        Fonts.SetOnFindObject(Finder());
    }

    TPDFFindObjectEvent Finder() {
        return [this](TPDFIndRef* Ref) -> TPDFObject* {
            auto It = Objects.find(Ref->ObjNum);
            return It == Objects.end() ? nullptr : It->second;
        };
    }

    TPDFStructure S;
    std::map<int, TPDFObject*> Objects;
    TPDFDictionary* Resources = nullptr;
    TPDFFontCollection Fonts;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    // A fresh page per input: the font collection caches analyses, and a finding must replay
    // from its own input alone.
    TFixedPage Page;
    std::string_view Content = Fuzz::AsView(Data, Size);
    for (int Options : {0, 2}) {
        try {
            TPDFExtractor Extractor(Page.Resources, &Page.Fonts);
            Extractor.SetOnFindObject(Page.Finder());
            Extractor.ExtractTextW(Content, Options);
        } catch (const EPDFError&) {
        }
    }
    return 0;
}
