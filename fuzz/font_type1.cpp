// Type 1 programs: as PFB segments, and as a FontFile stream split by lengths taken from the
// first bytes; then the font dictionary and the encrypted portion.
#include "FuzzCommon.h"
#include "fonts/FontPrograms.h"
#include "syntax/Errors.h"
#include "syntax/Objects.h"

using namespace Orvane;

static void Analyse(TPDFType1Decoder& Decoder) {
    Decoder.DecodeFontDict();
    Decoder.DecodeEncryptedPortion();
    Decoder.GetEncoding();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::string Source(Fuzz::AsView(Data, Size));
    try {
        TPDFType1Decoder Decoder;
        if (Decoder.LoadPFBFromString(Source)) Analyse(Decoder);
    } catch (const EPDFError&) {
    }
    if (Size < 4) return 0;
    try {
        TPDFStructure S;
        // Length1/Length2 from the first four bytes, so they may lie about the data.
        int Length1 = (Data[0] << 8) | Data[1];
        int Length2 = (Data[2] << 8) | Data[3];
        auto* Dict = PDFCast<TPDFDictionary>(S.Decode("<< /Length1 " + std::to_string(Length1) +
                                                      " /Length2 " + std::to_string(Length2) +
                                                      " /Length3 0 >>"));
        if (Dict == nullptr) __builtin_trap();
        TPDFStream* Stream = S.NewStreamWithDict(Source.substr(4), Dict);
        TPDFType1Decoder Decoder;
        if (Decoder.LoadPFBFromPDFStream(Stream)) Analyse(Decoder);
    } catch (const EPDFError&) {
    }
    return 0;
}
