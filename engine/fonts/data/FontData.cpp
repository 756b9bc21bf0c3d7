#include "fonts/data/FontData.h"

#include <zlib.h>

#include <string_view>

#include "filters/Filters.h"
#include "syntax/Limits.h"

namespace Orvane::FontData {

std::string InflateBuiltInBlock(const uint8_t* AData, size_t ASize) {
    std::string Out;
    if (!AData || ASize == 0) return Out;
    // A block is a complete stream made by our own generator: decoded in one call, it is
    // ready long before zlib's streaming inflate would be (the glyph list is inflated before
    // the first font of every run can be read). Anything refused goes the zlib way, whose
    // answer for it stands.
    if (InflateComplete(std::string_view(reinterpret_cast<const char*>(AData), ASize),
                        static_cast<size_t>(cMaxBuiltInDataSize), Out))
        return Out;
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
