// ASCII85 and, since it shares the text-filter shape, ASCIIHex.
#include "FuzzCommon.h"
#include "filters/Ascii85.h"
#include "filters/Filters.h"
#include "syntax/Errors.h"

using namespace Orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::string_view All = Fuzz::AsView(Data, Size);
    try {
        std::string Plain = ASCII85Decode(All, Fuzz::cFuzzMaxDecoded);
        // Five characters make at most four bytes (and "z" makes four from one).
        if (Plain.size() > 4 * Size + 4) __builtin_trap();
    } catch (const EPDFError&) {
    }
    try {
        std::string Plain = ASCIIHexDecode(All, Fuzz::cFuzzMaxDecoded);
        if (Plain.size() > Size / 2 + 1) __builtin_trap();
    } catch (const EPDFError&) {
    }
    return 0;
}
