// TrueType and OpenType tables, and the widths read from them.
#include "FuzzCommon.h"
#include "fonts/TrueTypeParser.h"
#include "syntax/Errors.h"

using namespace Orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::string Source(Fuzz::AsView(Data, Size));
    try {
        TPDFTrueTypeRasterizer2 Rasterizer;
        TPDFTrueTypeParser& Parser = Rasterizer.Parser();
        Parser.LoadFromString(Source);
        Parser.GetCFFDataPosition();
        // The range starts at -1, so a negative index is asked for too, and it runs to 300, which
        // goes past the table sizes of small fonts.
        for (int I = -1; I <= 300; ++I) Parser.GetWidth(I);
        // Capped at 300 so a post table that claims huge counts cannot stretch one run; each name
        // read is looked up again by HasPostName.
        for (int I = 0; I < Parser.PostCount() && I < 300; ++I)
            Parser.HasPostName(Parser.PostName(I));
        TPDFCharsetNames Names{};
        Names[65] = "A";
        Names[32] = "space";
        Names[66] = "uni0042";
        TPDFCharsetWidths Widths{};
        for (bool Symbolic : {false, true}) {
            // The same names and widths are fed through GetWidths twice, with flag value 4 on the
            // Symbolic pass and 0 on the other.
            Rasterizer.SetFlags(Symbolic ? 4 : 0);
            Rasterizer.GetWidths(Names, Widths);
        }
    } catch (const EPDFError&) {
    }
    return 0;
}
