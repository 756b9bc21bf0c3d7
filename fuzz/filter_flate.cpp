// Flate with and without predictors. The first four bytes choose the predictor parameters so the
// fuzzer reaches the PNG and TIFF paths with odd column and component counts.
#include "FuzzCommon.h"
#include "filters/Filters.h"
#include "syntax/Errors.h"

using namespace Orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::string_view All = Fuzz::AsView(Data, Size);
    try {
        std::string Plain = FlateDecode(All, Fuzz::cFuzzMaxDecoded);
        if (static_cast<int64_t>(Plain.size()) > Fuzz::cFuzzMaxDecoded) __builtin_trap();
    } catch (const EPDFError&) {
    }
    if (Size < 4) return 0;
    TPDFFlateParms Parms;
    static constexpr int32_t cPredictors[] = {1, 2, 10, 11, 12, 13, 14, 15};
    Parms.Predictor = cPredictors[Data[0] & 7];
    Parms.Colors = 1 + (Data[1] & 7);
    static constexpr int32_t cBits[] = {1, 2, 4, 8, 16, 3, 0, 32};
    Parms.BitsPerComponent = cBits[Data[2] & 7];
    Parms.Columns = Data[3] == 0xFF ? 0x7FFFFFFF : Data[3];
    try {
        std::string Plain = FlateDecode(All.substr(4), Parms, Fuzz::cFuzzMaxDecoded);
        (void)Plain;
        PDFApplyPredictor(std::string(All.substr(4)), Parms);
    } catch (const EPDFError&) {
    }
    return 0;
}
