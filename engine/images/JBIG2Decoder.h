// JBIG2 images embedded in PDF (JBIG2Decode), with their global segments, through jbig2dec.
#pragma once

#include <string>

#include "images/ImageDecoder.h"

namespace Orvane {

// One bit per pixel, 1 for black, rows padded to bytes. Globals holds the /JBIG2Globals
// stream's data (empty when there is none). Raises EPDFError when no page comes out.
TPDFRawImage PDFJBIG2Decode(const std::string& Data, const std::string& Globals);

} // namespace Orvane
