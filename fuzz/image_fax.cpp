// CCITT fax data on arbitrary bytes. The first four bytes choose the coding (Group 4, Group 3
// one- or two-dimensional), byte alignment, and the columns and rows (up to 1024 each).
#include "FuzzCommon.h"
#include "images/FaxDecoder.h"
#include "syntax/Errors.h"

using namespace Orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 4) return 0;
    TPDFFaxParms P;
    P.K = (Data[0] % 3) - 1;
    P.EncodedByteAlign = (Data[0] & 0x80) != 0;
    P.Columns = 1 + ((Data[1] | (Data[0] & 0x0C) << 6) & 1023);
    P.Rows = 1 + ((Data[2] | (Data[3] & 3) << 8) & 1023);
    try {
        TPDFRawImage Img = PDFFaxDecode(std::string(Fuzz::AsView(Data + 4, Size - 4)), P);
        if (Img.Samples.size() != size_t((P.Columns + 7) / 8) * size_t(P.Rows)) __builtin_trap();
    } catch (const EPDFError&) {
    }
    return 0;
}
