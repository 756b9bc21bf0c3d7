// LZW in both code-width conventions, with a predictor chosen by the first byte.
#include "FuzzCommon.h"
#include "filters/LZW.h"
#include "syntax/Errors.h"

using namespace Orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::string_view All = Fuzz::AsView(Data, Size);
    try {
        // Both code-width conventions decode the same bytes, and each output is checked against
        // the cap.
        for (bool Early : {true, false}) {
            std::string Plain = LZWDecode(All, Early, Fuzz::cFuzzMaxDecoded);
            if (static_cast<int64_t>(Plain.size()) > Fuzz::cFuzzMaxDecoded) __builtin_trap();
        }
        if (Size > 1) {
            // Bit 0 of the first byte picks the predictor, bits 1-2 the colours (1 to 4) and bits
            // 3-7 the columns (1 to 32). For example, 0x0B gives predictor 2, 2 colours and 2
            // columns.
            TPDFLZWParms Parms;
            Parms.Predictor = (Data[0] & 1) ? 2 : 12;
            Parms.Colors = 1 + ((Data[0] >> 1) & 3);
            Parms.Columns = 1 + (Data[0] >> 3);
            LZWDecode(All.substr(1), Parms, true, Fuzz::cFuzzMaxDecoded);
        }
    } catch (const EPDFError&) {
    }
    return 0;
}
