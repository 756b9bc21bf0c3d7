// pdf2text: converts PDF files into folders of per-page text files.
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cli/CliApp.h"
#include "cli/PasswordPrompt.h"
#include "core/HeapPages.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // A conversion allocates and frees content-stream-sized buffers (100 KiB to a few MiB)
    // page after page. By default glibc gives such blocks back to the system at once and trims
    // the top of every heap, so each page's buffers are fresh memory again, and every 4 KiB of
    // fresh memory costs a page fault. Kept, they are reused; the peak does not grow.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    Orvane::UseLargeHeapPages();
    std::vector<std::string> Args(argv + 1, argv + argc);
    Orvane::TCliIO IO;
    IO.StdinTerminal = Orvane::StdinIsTerminal();
    IO.StderrTerminal = Orvane::StderrIsTerminal();
    IO.Prompt = Orvane::PromptPassword;
    try {
        return Orvane::CliMain(Args, IO);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "pdf2text: %s\n", E.what());
        return Orvane::cExitFailed;
    }
}
