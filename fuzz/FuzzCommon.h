// Shared bits of the fuzz targets: the entry point's declaration and the size caps that keep one
// input from spending the fuzzer's whole memory budget on a legitimate, merely large, output.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace Orvane::Fuzz {

// Decoders get a smaller ceiling than the engine's own: 16 MiB is far beyond what a fuzzer input
// of a few kilobytes should expand to, and a bomb is caught just as well.
inline constexpr int64_t cFuzzMaxDecoded = int64_t(16) << 20;

inline std::string_view AsView(const uint8_t* Data, size_t Size) {
    return {reinterpret_cast<const char*>(Data), Size};
}

} // namespace Orvane::Fuzz
