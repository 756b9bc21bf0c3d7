#include "fonts/data/OrvanePDFLibraryFontData.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

#include "syntax/OrvanePDFLibraryLimits.h"

namespace Orvane::FontData {

namespace {

// A built-in block is a complete stream made by our own generator: libdeflate decodes it in
// one call, about three times as fast as zlib's streaming inflate (the glyph list is inflated
// before the first font of every run can be read).
bool InflateWhole(const uint8_t* AData, size_t ASize, std::string& Out) {
    struct TFree {
        void operator()(libdeflate_decompressor* D) const { libdeflate_free_decompressor(D); }
    };
    const std::unique_ptr<libdeflate_decompressor, TFree> D(libdeflate_alloc_decompressor());
    if (!D) return false;
    const auto Cap = static_cast<size_t>(cMaxBuiltInDataSize);
    for (size_t Room = std::min(ASize * 4, Cap);; Room = std::min(Room * 2, Cap)) {
        Out.resize(Room);
        size_t Produced = 0;
        const libdeflate_result R =
            libdeflate_zlib_decompress(D.get(), AData, ASize, Out.data(), Room, &Produced);
        if (R == LIBDEFLATE_SUCCESS) {
            Out.resize(Produced);
            return true;
        }
        if (R != LIBDEFLATE_INSUFFICIENT_SPACE || Room == Cap) break;
    }
    Out.clear();
    return false;
}

} // namespace

std::string InflateBuiltInBlock(const uint8_t* AData, size_t ASize) {
    std::string Out;
    if (!AData || ASize == 0) return Out;
    // Anything libdeflate refuses goes the zlib way, whose answer for it stands.
    if (InflateWhole(AData, ASize, Out)) return Out;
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
