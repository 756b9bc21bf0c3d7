// The command line of pdf2text: what it asks for, and its help text.
#pragma once

#include <string>
#include <vector>

#include "core/OutputEncoding.h"

namespace Orvane {

// More workers than this only cost memory: each holds a document of its own.
inline constexpr int cMaxJobs = 64;

struct TCommandLine {
    std::vector<std::string> Files; // as given, in order
    std::string OutputDir = ".";
    bool AllPages = true;
    int FirstPage = 1, LastPage = 1; // when not AllPages
    TOutputEncoding Encoding = oeUTF8;
    bool HasPassword = false; // --password was given
    std::string Password;
    std::string PasswordFile; // --password-file, empty when not given
    bool ToStdout = false;
    bool Records = false;
    // --words: the word boxes of each page instead of its text.
    bool Words = false;
    // Text of form XObjects and annotation appearances as well as the page content;
    // --no-forms gives the page content alone.
    bool ReadForms = true;
    // --mode: the order of the text, a TBVDTextMode (0 content, 1 reading, 2 layout).
    int TextMode = 0;
    // Text recognition of scanned pages: 0 off, 1 auto (pages without text that are mostly
    // images), 2 force (every page with images); --ocr-lang names the models.
    int OCR = 1;
    std::string OCRLanguages;
    bool Info = false;
    bool Json = false;
    bool Quiet = false;
    int Jobs = 0; // -j: workers extracting pages at once; 0 means one per processor
    bool Help = false;
    bool Version = false;
};

// Reads the arguments (without the program name). False with Error set on
// a usage error.
bool ParseCommandLine(const std::vector<std::string>& Args, TCommandLine& Cmd, std::string& Error);

std::string HelpText();
std::string VersionText();

} // namespace Orvane
