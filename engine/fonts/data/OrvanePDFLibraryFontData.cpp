#include "fonts/data/OrvanePDFLibraryFontData.h"

#include <zlib.h>

#include "syntax/OrvanePDFLibraryLimits.h"

namespace Orvane::FontData {

std::string InflateBuiltInBlock(const uint8_t* AData, size_t ASize) {
    std::string Out;
    if (!AData || ASize == 0) return Out;
    z_stream Z{};
    if (inflateInit(&Z) != Z_OK) return Out;
    Z.next_in = const_cast<Bytef*>(AData);
    Z.avail_in = static_cast<uInt>(ASize);
    char Chunk[16384];
    int Result = Z_OK;
    while (Result == Z_OK) {
        Z.next_out = reinterpret_cast<Bytef*>(Chunk);
        Z.avail_out = sizeof(Chunk);
        Result = inflate(&Z, Z_NO_FLUSH);
        if (Result != Z_OK && Result != Z_STREAM_END) break;
        Out.append(Chunk, sizeof(Chunk) - Z.avail_out);
        if (static_cast<int64_t>(Out.size()) > cMaxBuiltInDataSize) {
            Result = Z_DATA_ERROR;
            break;
        }
    }
    inflateEnd(&Z);
    // A block that does not end cleanly is as good as absent: half a table would answer some
    // codes and silently miss others.
    if (Result != Z_STREAM_END) Out.clear();
    return Out;
}

} // namespace Orvane::FontData
