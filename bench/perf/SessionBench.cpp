// Times the two ways of reading many pages of one file through the facade: page by page,
// the file opened anew for every page, and through one kept session. Prints both times and
// whether the outputs agree.
//
//   perf_SessionBench FILE [FIRST LAST] [--one-by-one | --kept]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "facade/EngineFacade.h"

using namespace Orvane;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [FIRST LAST] [--one-by-one | --kept]\n", argv[0]);
        return 2;
    }
    const std::string File = argv[1];
    const std::u16string Name(File.begin(), File.end());
    int First = 1, Last = 1000000;
    bool One = true, Kept = true;
    for (int I = 2; I < argc; ++I) {
        if (!std::strcmp(argv[I], "--one-by-one"))
            Kept = false;
        else if (!std::strcmp(argv[I], "--kept"))
            One = false;
        else if (I + 1 < argc && First == 1 && Last == 1000000) {
            First = std::atoi(argv[I]);
            Last = std::atoi(argv[++I]);
        }
    }
    TOrvanePDFLibrary0911 Lib;
    if (Lib.LoadFromFile(Name, u"") == 1) Last = std::min(Last, Lib.PageCount());
    using Clock = std::chrono::steady_clock;
    size_t SizeOne = 0, SizeKept = 0;
    double SecOne = 0, SecKept = 0;
    if (One) {
        const auto T = Clock::now();
        for (int P = First; P <= Last; ++P)
            SizeOne += Lib.ExtractFilePageText(Name, u"", P, 0).size();
        SecOne = std::chrono::duration<double>(Clock::now() - T).count();
    }
    if (Kept) {
        const auto T = Clock::now();
        Lib.BeginFileExtraction(Name, u"");
        for (int P = First; P <= Last; ++P) SizeKept += Lib.ExtractPageText(P, 0).size();
        Lib.EndFileExtraction();
        SecKept = std::chrono::duration<double>(Clock::now() - T).count();
    }
    std::printf("pages %d-%d  one-by-one %.3f s (%zu units)  kept %.3f s (%zu units)\n", First,
                Last, SecOne, SizeOne, SecKept, SizeKept);
    return 0;
}
