// CCITT Group 3 and Group 4 fax data (CCITTFaxDecode), decoded by libtiff's fax codec.
#pragma once

#include <cstdint>
#include <string>

#include "images/ImageDecoder.h"

namespace Orvane {

struct TPDFFaxParms {
    int32_t K = 0; // < 0 Group 4, 0 Group 3 one-dimensional, > 0 Group 3 mixed
    int32_t Columns = 1728;
    int32_t Rows = 0;
    bool EncodedByteAlign = false;
};

// One bit per pixel, 1 for black, rows padded to bytes. Rows after damage are white; data
// with no row at all raises EPDFError.
TPDFRawImage PDFFaxDecode(const std::string& Data, const TPDFFaxParms& Parms);

} // namespace Orvane
