// Cross-reference reading and object fetch through the direct-access reader, on file bytes.
#include <algorithm>

#include "FuzzCommon.h"
#include "direct/DirectReader.h"
#include "syntax/Errors.h"
#include "syntax/ListsAndStreams.h"

using namespace Orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TBVDMemoryStream Stream(std::string(Fuzz::AsView(Data, Size)));
    try {
        TVedadIVIReader Reader(&Stream);
        // A hostile xref may claim millions of objects; a few hundred fetches reach every path.
        int Last = std::min(Reader.ObjectCount(), 300);
        for (int N = 0; N <= Last; ++N) {
            Reader.GetObject(N, nullptr);
            TPDFStructure Own;
            Reader.GetObject(N, &Own);
        }
        Reader.FindDict("Root");
        Reader.FindDict("Info");
    } catch (const EPDFError&) {
    }
    return 0;
}
