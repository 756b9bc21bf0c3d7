// Whole-page extraction from file bytes through the direct-access reader: the first pages with
// forms and annotations read, a password, and both option sets. It returns codes, so nothing
// is caught.
#include "FuzzCommon.h"
#include "direct/PageText.h"
#include "syntax/ListsAndStreams.h"
#include "text/ExtractionOptions.h"

using namespace Orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TBVDMemoryStream Stream(std::string(Fuzz::AsView(Data, Size)));
    TBVDExtractionOptions Forms;
    Forms.ReadForms = true;
    for (int Page : {1, 2, 3}) {
        TVedadIVIPageText Result = ExtractDirectPageText(Stream, "", Page, 0, &Forms);
        if (Result.Code != ptOkay && Page == 1 && Result.Code == ptNoDirectAccess)
            break; // the other pages would fail the same way
    }
    ExtractDirectPageText(Stream, "user", 1, 2);
    return 0;
}
