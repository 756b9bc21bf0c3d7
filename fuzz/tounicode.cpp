// The ToUnicode CMap parser, which promises never to raise.
#include "FuzzCommon.h"
#include "fonts/CMap.h"

using namespace Orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    bool SingleByte = false;
    TPDFCMap Map;
    ParseToUnicode(Fuzz::AsView(Data, Size), SingleByte, Map);
    return 0;
}
