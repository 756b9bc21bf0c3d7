// The JPEG (DCT) image codec on arbitrary bytes: an image or an EPDFError, never a crash or a hang.
#include "FuzzCommon.h"
#include "images/DCTDecoder.h"
#include "syntax/Errors.h"

using namespace Orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    try {
        TPDFRawImage Img = PDFDCTDecode(std::string(Fuzz::AsView(Data, Size)));
        (void)Img;
    } catch (const EPDFError&) {
    }
    return 0;
}
