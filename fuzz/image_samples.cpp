// Image samples to gray on arbitrary bytes. The input is an image dictionary's text, a NUL, then
// the image data: every colour space, sample size, /Decode array, mask and filter the decoder
// reads is reachable, with any data behind it.
#include "FuzzCommon.h"
#include "images/ImageDecoder.h"
#include "syntax/Errors.h"
#include "syntax/Objects.h"

using namespace Orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view All = Fuzz::AsView(Data, Size);
    const size_t Nul = All.find('\0');
    if (Nul == std::string_view::npos) return 0;
    TPDFStructure S;
    auto* Dict = PDFCast<TPDFDictionary>(S.Decode("<<" + std::string(All.substr(0, Nul)) + ">>"));
    if (!Dict) return 0;
    try {
        TPDFGrayImage Img =
            PDFDecodeImage(Dict, std::string(All.substr(Nul + 1)),
                           [](TPDFStream* Stream) { return Stream->GetDecodedStream(); });
        if (Img.Pixels.size() != size_t(Img.Width) * size_t(Img.Height)) __builtin_trap();
    } catch (const EPDFError&) {
    }
    return 0;
}
