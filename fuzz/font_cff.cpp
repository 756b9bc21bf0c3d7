// Compact font programs, bare and inside an OpenType wrapper (the reader tells them apart).
#include "FuzzCommon.h"
#include "fonts/CFF.h"
#include "fonts/FontPrograms.h"
#include "syntax/Errors.h"
#include "syntax/ListsAndStreams.h"

using namespace Orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::string_view All = Fuzz::AsView(Data, Size);
    // Each input is decoded twice with the same bytes, once as it stands and once with the CID
    // reading forced on, so both decoder paths are reached by every input.
    for (bool ForceCID : {false, true}) {
        try {
            TBVDMemoryStream Stream{std::string(All)};
            TPDFType1Decoder Decoder;
            Decoder.SetForceCIDFont(ForceCID);
            Decoder.LoadCFFFromStream(Stream);
            Decoder.GetEncoding();
        } catch (const EPDFError&) {
        }
    }
    // The dictionary decoder runs on the whole input on its own, whether or not either load above
    // succeeded.
    try {
        DecodeCFFDict(All);
    } catch (const EPDFError&) {
    }
    return 0;
}
