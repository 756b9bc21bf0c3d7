/*
 * Turns the argument list into a TCommandLine in one left-to-right pass, then rejects combinations
 * that conflict, and supplies the help and version texts. Each argument is a file, the "--"
 * marker, or an option whose value may be attached or taken from the next argument. Option names
 * are matched exactly, later occurrences overwrite earlier ones, and the first error stops parsing
 * with a message in Error. The cross-option checks run only after every argument is seen, so
 * option order does not affect them, and --help or --version skip them all.
 */
#include "cli/CommandLine.h"

#include <cctype>
#include <charconv>

namespace Orvane {

namespace {

// Lowers ASCII letters only and ignores the locale, so option values such as "UTF8" or "All" match
// their lowercase names.
std::string Lower(std::string S) {
    for (char& C : S)
        if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    return S;
}

// A page number: plain decimal digits, at least 1.
bool PageNumber(const std::string& Text, int& Value) {
    // Only ASCII digits pass, so signs, spaces and "0x" forms are refused before from_chars sees
    // them.
    if (Text.empty()) return false;
    for (char C : Text)
        if (C < '0' || C > '9') return false;
    const auto R = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    // from_chars reports a number too large for int as an error, so "99999999999" fails instead of
    // wrapping; "0" and "000" parse but fail the lower bound.
    return R.ec == std::errc() && R.ptr == Text.data() + Text.size() && Value >= 1;
}

bool ParsePages(const std::string& Text, TCommandLine& Cmd) {
    // "all" in any letter case selects every page and leaves the stored first and last page as
    // they were.
    if (Lower(Text) == "all") {
        Cmd.AllPages = true;
        return true;
    }
    // The first dash splits the range: "2-5" gives 2 and 5, and "7" gives 7-7. "5-3", "-3", "3-"
    // and "1-2-3" are refused because a side is empty, holds a dash, or the range is inverted.
    const size_t Dash = Text.find('-');
    int First = 0, Last = 0;
    if (Dash == std::string::npos) {
        if (!PageNumber(Text, First)) return false;
        Last = First;
    } else if (!PageNumber(Text.substr(0, Dash), First) ||
               !PageNumber(Text.substr(Dash + 1), Last) || Last < First) {
        return false;
    }
    // Clears an earlier "all", so with "-p all -p 3" the last option wins.
    Cmd.AllPages = false;
    Cmd.FirstPage = First;
    Cmd.LastPage = Last;
    return true;
}

bool ParseEncoding(const std::string& Text, TOutputEncoding& Encoding) {
    // Matched case-insensitively; on an unknown name Encoding is left untouched and the caller
    // reports the error.
    const std::string L = Lower(Text);
    if (L == "ansi")
        Encoding = oeANSI;
    else if (L == "unicode")
        Encoding = oeUnicode;
    else if (L == "unicode-be")
        Encoding = oeUnicodeBigEndian;
    else if (L == "utf8")
        Encoding = oeUTF8;
    else
        return false;
    return true;
}

} // namespace

bool ParseCommandLine(const std::vector<std::string>& Args, TCommandLine& Cmd, std::string& Error) {
    bool OptionsEnded = false;
    for (size_t I = 0; I < Args.size(); ++I) {
        const std::string& A = Args[I];
        // Anything shorter than two characters (a lone "-" included), anything not starting with
        // '-', and every argument after "--" is a file name.
        if (OptionsEnded || A.size() < 2 || A[0] != '-') {
            Cmd.Files.push_back(A);
            continue;
        }
        if (A == "--") {
            OptionsEnded = true;
            continue;
        }
        // The option's name and, for those that take one, its value: from
        // "--name=value", "-xvalue" or the next argument.
        std::string Name = A, Value;
        bool HasValue = false;
        // Long options take an attached value only through '='. For a short option, everything
        // after its two characters is the value, so "-o out" and "-oout" match. Grouped flags such
        // as "-qh" read as -q with value "h" and fail as taking no value.
        if (A.rfind("--", 0) == 0) {
            const size_t Eq = A.find('=');
            if (Eq != std::string::npos) {
                Name = A.substr(0, Eq);
                Value = A.substr(Eq + 1);
                HasValue = true;
            }
        } else if (A.size() > 2) {
            Name = A.substr(0, 2);
            Value = A.substr(2);
            HasValue = true;
        }
        static const char* const cTakesValue[] = {
            "-o",         "--output-dir",    "-p", "--pages", "-e",    "--encoding",
            "--password", "--password-file", "-j", "--jobs",  "--mode", "--ocr", "--ocr-lang"};
        // A value from the next argument is taken even if it starts with '-', so "--password -x"
        // sets the password "-x".
        bool NeedsValue = false;
        for (const char* T : cTakesValue) NeedsValue = NeedsValue || Name == T;
        if (NeedsValue && !HasValue) {
            if (I + 1 >= Args.size()) {
                Error = "option " + Name + " needs a value";
                return false;
            }
            Value = Args[++I];
            HasValue = true;
        }
        // Flags reject an attached value, such as "--stdout=yes".
        if (!NeedsValue && HasValue) {
            Error = "option " + Name + " takes no value";
            return false;
        }

        if (Name == "-o" || Name == "--output-dir") {
            // An empty folder can arrive through "--output-dir=" or an empty next argument, and is
            // refused.
            if (Value.empty()) {
                Error = "the output folder must not be empty";
                return false;
            }
            Cmd.OutputDir = Value;
        } else if (Name == "-p" || Name == "--pages") {
            if (!ParsePages(Value, Cmd)) {
                Error =
                    "pages must be 'all', a page number or FIRST-LAST with 1 <= FIRST <= LAST: '" +
                    Value + "'";
                return false;
            }
        } else if (Name == "-e" || Name == "--encoding") {
            if (!ParseEncoding(Value, Cmd.Encoding)) {
                Error = "unknown encoding '" + Value + "' (ansi, unicode, unicode-be or utf8)";
                return false;
            }
        } else if (Name == "--password") {
            // HasPassword records that --password was given, even with an empty value, for the
            // conflict check with --password-file below.
            Cmd.HasPassword = true;
            Cmd.Password = Value;
        } else if (Name == "--password-file") {
            if (Value.empty()) {
                Error = "the password file name must not be empty";
                return false;
            }
            Cmd.PasswordFile = Value;
        } else if (Name == "-j" || Name == "--jobs") {
            int Jobs = 0;
            // Reuses the page-number rule, so jobs must be plain decimal digits from 1 to
            // cMaxJobs.
            if (!PageNumber(Value, Jobs) || Jobs > cMaxJobs) {
                Error = "jobs must be a number from 1 to " + std::to_string(cMaxJobs) + ": '" +
                        Value + "'";
                return false;
            }
            Cmd.Jobs = Jobs;
        } else if (Name == "--mode") {
            const std::string L = Lower(Value);
            // The mode names map to the TextMode values 0, 1 and 2 that the runner receives.
            if (L == "content") {
                Cmd.TextMode = 0;
            } else if (L == "reading") {
                Cmd.TextMode = 1;
            } else if (L == "layout") {
                Cmd.TextMode = 2;
            } else {
                Error = "unknown mode '" + Value + "' (content, reading or layout)";
                return false;
            }
        } else if (Name == "--stdout") {
            Cmd.ToStdout = true;
        } else if (Name == "--records") {
            Cmd.Records = true;
        } else if (Name == "--words") {
            Cmd.Words = true;
        } else if (Name == "--ocr") {
            // Unlike the other named values, these are matched case-sensitively.
            if (Value == "off" || Value == "auto" || Value == "force") {
                Cmd.OCR = Value == "off" ? 0 : Value == "auto" ? 1 : 2;
            } else {
                Error = "--ocr must be auto, force or off: '" + Value + "'";
                return false;
            }
        } else if (Name == "--ocr-lang") {
            // Model names as Tesseract's files are named: letters, digits, '_' and '-',
            // joined by '+'.
            bool Plain = !Value.empty() && Value.front() != '+' && Value.back() != '+' &&
                         Value.find("++") == std::string::npos;
            // Accepts names like "eng+deu" and refuses "+eng", "eng+", "eng++deu", an empty value,
            // and characters such as spaces or slashes. The char is passed to isalnum as unsigned
            // so bytes above 127 are valid arguments.
            for (char C : Value)
                Plain = Plain && (std::isalnum(static_cast<unsigned char>(C)) || C == '_' ||
                                  C == '-' || C == '+');
            if (!Plain) {
                Error =
                    "--ocr-lang takes model names joined by '+', such as eng+deu: '" + Value + "'";
                return false;
            }
            Cmd.OCRLanguages = Value;
        } else if (Name == "--no-forms") {
            Cmd.ReadForms = false;
        } else if (Name == "--info") {
            Cmd.Info = true;
        } else if (Name == "--json") {
            Cmd.Json = true;
        } else if (Name == "-q" || Name == "--quiet") {
            Cmd.Quiet = true;
        } else if (Name == "-h" || Name == "--help") {
            Cmd.Help = true;
        } else if (Name == "--version") {
            Cmd.Version = true;
        } else {
            // Never echo an unknown option's value: it might be a password
            // given to a misspelt option.
            Error = "unknown option " + Name;
            // For a short option with attached text, Name holds only its first two characters, so
            // the attached text is not shown either.
            return false;
        }
    }
    // Help and version need no files and skip every check below.
    if (Cmd.Help || Cmd.Version) return true;
    // These pairs are refused whatever their order on the command line.
    if (Cmd.HasPassword && !Cmd.PasswordFile.empty()) {
        Error = "give either --password or --password-file, not both";
        return false;
    }
    if (Cmd.ToStdout && Cmd.Json) {
        Error = "--stdout and --json both want standard output";
        return false;
    }
    if (Cmd.Records && Cmd.Words) {
        Error = "give either --records or --words, not both";
        return false;
    }
    if (Cmd.Info && Cmd.ToStdout) {
        Error = "--info converts nothing, so --stdout has no meaning with it";
        return false;
    }
    // Checked last, so a conflicting pair is reported before a missing file.
    if (Cmd.Files.empty()) {
        Error = "no PDF file given";
        return false;
    }
    return true;
}

std::string HelpText() {
    // The text describes the options this parser accepts, the JSON members and the codes written
    // by the reporting code; a change to either has to be made here by hand as well.
    return R"(Usage: pdf2text [options] FILE...

Converts each PDF FILE into a new sub-folder of the output folder, named after
the file ("report.pdf" goes to "report", or "report_1", "report_2", ... when
that folder exists already), with one text file per page: 1.txt, 2.txt, ...
Each page file holds the encoding's byte-order mark and the page's text,
nothing else; a page without text still gets its file. Files are converted in
the order given; a file that fails never stops the others.

Options:
  -o, --output-dir DIR   output folder (default: the current folder)
  -p, --pages RANGE      'all' (default), FIRST-LAST or a single page number
  -e, --encoding ENC     encoding of the page files:
                           utf8        UTF-8 after EF BB BF (default)
                           unicode     UTF-16 little-endian after FF FE
                           unicode-be  UTF-16 big-endian after FE FF
                           ansi        US-ASCII, no byte-order mark; other
                                       characters become one substitute byte
                                       (accents dropped, quotes, dashes and
                                       spaces in ASCII form, else '?')
      --password PW      password for encrypted files (visible to other users
                         of this machine in the process list: prefer one of
                         the next two)
      --password-file F  read the password from the first line of file F
                         When a file needs a password that was not given (or
                         the given one is wrong) and standard input is a
                         terminal, pdf2text asks for it without echoing it.
      --stdout           write no folders: every page's text goes to standard
                         output as UTF-8 without byte-order mark, each page
                         followed by a form feed, files in the order given
      --mode MODE        the order of each page's text:
                           content  as the page's content draws it (default)
                           reading  as a person reads the page: columns one
                                    after another, headers first, footers
                                    last; a tagged page in its author's order
                           layout   laid out as the page shows it, columns
                                    and table rows kept side by side
      --records          positioned records of the shown strings instead of
                         plain text
      --words            the word boxes of each page instead of its text, one
                         line per word in the order of the mode: page, x0, y0,
                         x1, y1 (points from the page's top left corner), font
                         size and text, separated by tabs; with --json each
                         word is a JSON object {"page", "x0", "y0", "x1", "y1",
                         "size", "text"} on a line of its own
      --no-forms         the page's own content only: leave out the text that
                         form XObjects and annotations draw (placed pages,
                         stamps, form field values, comments), which is read
                         by default
      --ocr MODE         text recognition (Tesseract) of scanned pages:
                           auto   pages without text whose images cover most
                                  of the page (default)
                           force  every page with images, in place of its
                                  text layer (for layers of garbage)
                           off    text layers only
      --ocr-lang LANGS   Tesseract language models joined by '+', such as
                         eng+deu or Latin (default: English, or the
                         model of the page's script where it is installed;
                         Debian packages tesseract-ocr-LANG)
      --info             convert nothing; for each file print its page count,
                         whether it is encrypted and whether it opens with the
                         given password
      --json             machine-readable output on standard output instead of
                         the human summary: JSON Lines, one object per file in
                         the order given (see below)
  -j, --jobs N           extract pages on N threads at once (default: one per
                         processor); files and standard output come out
                         exactly as with -j 1
  -q, --quiet            no progress display and no summary (errors are still
                         reported on standard error)
  -h, --help             show this help
      --version          show the version

Progress (file, page i of n) is shown on standard error when it is a terminal.
Every failure is reported on standard error with the file, the page and the
reason. Passwords never appear in any output.

JSON objects:
  with --info:   {"file", "pages", "encrypted", "error"}
                 "pages" and "encrypted" are null when unknown
  converting:    {"file", "output_dir", "pages_written", "failed_pages", "error"}
                 "pages_written" counts pages whose text was written;
                 "failed_pages" lists {"page", "code", "message"} for pages
                 the engine could not deliver (their files hold only the
                 byte-order mark); "ocr_pages" lists the pages whose text
                 was recognised and "ocr_problems" {"page", "message"} the
                 scanned pages recognition failed on (both only when not
                 empty)
  "error" is null, or {"code", "message"} saying why the file did not
  convert (or open) in full.

Codes:
  401  the document (or that page of it) cannot be read, or does not exist
  404  a password is needed or the one given is wrong, or the encryption is
       of a kind pdf2text does not support
  409  the file's structure cannot be opened for reading page by page
  500  a folder or page file could not be written

Exit status:
  0  every requested page of every file was extracted
  1  a file or page failed (missing or unreadable file, wrong password, page
     beyond the document, write error)
  2  usage error
)";
}

std::string VersionText() {
    // PDF2TEXT_VERSION must be a string macro defined when this file is compiled; the result ends
    // with a newline.
    return std::string("pdf2text ") + PDF2TEXT_VERSION + "\n";
}

} // namespace Orvane
