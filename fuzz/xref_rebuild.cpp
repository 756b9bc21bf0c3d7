// The scan that rebuilds damaged cross-reference data, on file bytes: object headers, their
// kinds and the last trailer dictionary, then the direct-access reader's own rebuild over the
// same bytes made unreadable (no "startxref"), with every object found fetched.
#include <algorithm>

#include "FuzzCommon.h"
#include "direct/DirectReader.h"
#include "direct/XRefRebuild.h"
#include "syntax/Errors.h"
#include "syntax/ListsAndStreams.h"

using namespace Orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Bytes(Fuzz::AsView(Data, Size));
    try {
        TBVDMemoryStream Input(Bytes);
        TBVDRawAnalyser Scan;
        Scan.LoadFromStream(Input);
        for (int I = 0; I < Scan.ObjectCount(); ++I) {
            Scan.GetObjNum(I);
            Scan.GetKind(I);
        }
        TPDFStructure Own;
        if (!Scan.WholeTrailer().empty()) Own.Decode(Scan.WholeTrailer());

        // Without an end-of-file marker the chain cannot be read: the reader rebuilds.
        std::string Damaged = Bytes;
        for (size_t At; (At = Damaged.find("%%EOF")) != std::string::npos;) Damaged[At] = '#';
        TBVDMemoryStream Stream(Damaged);
        TVedadIVIReader Reader(&Stream);
        const int Last = std::min(Reader.ObjectCount(), 300);
        for (int N = 0; N <= Last; ++N) {
            Reader.HasObject(N);
            Reader.GetObject(N, nullptr);
        }
        Reader.FindDict("Root");
    } catch (const EPDFError&) {
    }
    return 0;
}
