// JPEG 2000 images (JPXDecode), JP2 files and bare codestreams, through OpenJPEG.
#pragma once

#include <string>

#include "images/ImageDecoder.h"

namespace Orvane {

// Components as the codestream holds them, scaled to 8 bits, sub-sampled ones stretched to
// the first component's size; a YCbCr image comes out as its lightness alone. Raises
// EPDFError when the data holds no image.
TPDFRawImage PDFJPXDecode(const std::string& Data);

} // namespace Orvane
