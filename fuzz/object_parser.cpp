// The object parser. Its entry points promise never to raise, so no exception is caught here: one
// escaping is a finding.
#include "FuzzCommon.h"
#include "syntax/Objects.h"

using namespace Orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::string_view Source = Fuzz::AsView(Data, Size);
    TPDFStructure S;
    S.Decode(Source);
    int Length = 0;
    S.DecodeWithLength(Source, Length);
    if (Length < 0 || static_cast<size_t>(Length) > Size + 1)
        __builtin_trap(); // the parser claimed to consume more than it was given
    TPDFStructure::DecodeString(Source);
    TPDFStructure::DecodeHex(Source);
    DecimalStrToFloat(Source);
    return 0;
}
