// JPEG (DCTDecode) through libjpeg-turbo, baseline and progressive.
#pragma once

#include <string>

#include "images/ImageDecoder.h"

namespace Orvane {

// Gray and YCbCr images come out as one 8-bit gray component (the codec's own conversion,
// the cheapest way to lightness); CMYK and YCCK as four, with InvertedCMYK for the inverted
// storage of Adobe's software. A stream cut short gives the rows before the cut; one that
// has no image at all raises EPDFError.
TPDFRawImage PDFDCTDecode(const std::string& Data);

} // namespace Orvane
