// The whole-document loader and the page count it reports. Load never raises; everything
// after it must hold on whatever document it left behind.
#include "FuzzCommon.h"
#include "facade/DocumentLoader.h"
#include "syntax/ListsAndStreams.h"

using namespace Orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TBVDMemoryStream Stream(std::string(Fuzz::AsView(Data, Size)));
    TPDFDocument Document;
    TBVDLoadResult Result = Document.LoadFromStream(Stream, u"");
    if (Result == lrOkay) {
        Document.PageCount();
        Document.CanDecrypt();
    }
    return 0;
}
