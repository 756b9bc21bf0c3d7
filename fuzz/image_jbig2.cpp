// The JBIG2 codec on arbitrary bytes. The first byte says how many of the following bytes are
// the global segments (times 16), the rest is the page's stream.
#include "FuzzCommon.h"
#include "images/JBIG2Decoder.h"
#include "syntax/Errors.h"

using namespace Orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1) return 0;
    const std::string_view All = Fuzz::AsView(Data + 1, Size - 1);
    const size_t Split = std::min(All.size(), size_t(Data[0]) * 16);
    try {
        TPDFRawImage Img =
            PDFJBIG2Decode(std::string(All.substr(Split)), std::string(All.substr(0, Split)));
        (void)Img;
    } catch (const EPDFError&) {
    }
    return 0;
}
