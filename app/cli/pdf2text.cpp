// pdf2text: converts PDF files into folders of per-page text files.
#include <string>
#include <vector>

#include "cli/uCliApp.h"
#include "cli/uPasswordPrompt.h"

int main(int argc, char** argv) {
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
