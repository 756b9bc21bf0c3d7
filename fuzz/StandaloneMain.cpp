// Replays fuzz inputs without libFuzzer: every argument is a file or a directory (walked
// recursively), and every file found is handed to LLVMFuzzerTestOneInput once. The CTest run
// uses it to keep the seed corpora passing under the sanitizers of an ordinary g++ build.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzCommon.h"

namespace fs = std::filesystem;

static bool ReadWhole(const fs::path& Path, std::string& Out) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) return false;
    Out.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    return true;
}

int main(int argc, char** argv) {
    std::vector<fs::path> Files;
    for (int I = 1; I < argc; ++I) {
        fs::path Arg(argv[I]);
        std::error_code Ec;
        if (fs::is_directory(Arg, Ec)) {
            for (const auto& Entry : fs::recursive_directory_iterator(Arg, Ec))
                if (Entry.is_regular_file()) Files.push_back(Entry.path());
        } else if (fs::is_regular_file(Arg, Ec)) {
            Files.push_back(Arg);
        } else {
            std::fprintf(stderr, "skipped (not found): %s\n", argv[I]);
        }
    }
    // A fixed order, so a failure names the same file on every run.
    std::sort(Files.begin(), Files.end());
    int Replayed = 0;
    for (const auto& File : Files) {
        std::string Bytes;
        if (!ReadWhole(File, Bytes)) {
            std::fprintf(stderr, "cannot read %s\n", File.string().c_str());
            return 1;
        }
        std::fprintf(stderr, "replaying %s\n", File.string().c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
        ++Replayed;
    }
    std::printf("replayed %d inputs\n", Replayed);
    return Replayed > 0 ? 0 : 1;
}
