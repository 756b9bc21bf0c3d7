// Reads every page of one corpus file through the page-level reader, opening the file anew
// for every page as the converter does.
//
//   corpus_PageText <id>
//       The test: <id> names a row of the corpus manifest. Fails (exit 1) when a file whose
//       password is known is refused, when a file that must be refused opens, or when a page
//       beyond the document gives text; crashes, hangs and sanitizer reports fail it by
//       themselves. Clean error codes on damaged files are fine. Prints one summary line.
//       Exit 77 (skipped) when the corpus is absent.
//   corpus_PageText --stdout [-q] [--password PW] <file.pdf>
//       Prints the text of every page in UTF-8, each page followed by a form feed, so that
//       the corpus scorer can compare it with the reference texts (its --cli).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "direct/PageText.h"
#include "direct/DirectInfo.h"
#include "syntax/ListsAndStreams.h"

using namespace Orvane;

namespace {

constexpr int cSkip = 77;
// Pages read when neither the manifest nor the file says how many there are.
constexpr int cMaxPagesWithoutCount = 2000;

struct TRow {
    std::string Id, Encryption, User, Owner, Features;
    bool PdftotextReads = false;
    int Pages = -1; // -1 when the manifest does not know
};

bool FindRow(const std::string& Id, TRow& Row) {
    std::ifstream M(std::string(PDF_CORPUS_DIR) + "/manifest.tsv");
    std::string Line;
    std::getline(M, Line); // the header
    while (std::getline(M, Line)) {
        std::vector<std::string> F;
        std::stringstream S(Line);
        for (std::string Cell; std::getline(S, Cell, '\t');) F.push_back(Cell);
        if (F.size() < 12 || F[0] != Id) continue;
        Row.Id = F[0];
        Row.Encryption = F[6];
        Row.User = F[7];
        Row.Owner = F[8];
        Row.Features = "," + F[9] + ",";
        Row.PdftotextReads = F[10] == "yes";
        if (!F[5].empty() && std::all_of(F[5].begin(), F[5].end(), ::isdigit))
            Row.Pages = std::stoi(F[5]);
        return true;
    }
    return false;
}

// The bytes the security handler sees for a password written in UTF-8: Latin-1 when every
// character fits (an 8-bit code page would give those bytes), else the UTF-8 bytes as they
// are (revisions 5 and 6 take UTF-8).
std::string PasswordBytes(const std::string& UTF8) {
    std::string Latin1;
    for (size_t I = 0; I < UTF8.size(); ++I) {
        const auto C = static_cast<unsigned char>(UTF8[I]);
        if (C < 0x80) {
            Latin1 += static_cast<char>(C);
        } else if ((C == 0xC2 || C == 0xC3) && I + 1 < UTF8.size() &&
                   (static_cast<unsigned char>(UTF8[I + 1]) & 0xC0) == 0x80) {
            Latin1 += static_cast<char>(((C & 0x03) << 6) | (UTF8[++I] & 0x3F));
        } else {
            return UTF8;
        }
    }
    return Latin1;
}

bool Blank(const std::u16string& Text) {
    return std::all_of(Text.begin(), Text.end(),
                       [](char16_t C) { return C == u' ' || C == u'\r' || C == u'\n'; });
}

// The page count the file itself gives (the page-tree root's Count), 0 when it cannot say.
int EnginePageCount(const std::string& Path, const std::string& Password) {
    try {
        TBrevadocWideFileStream Stream(Path, fmOpenRead | fmShareDenyWrite);
        TVedadIVIReader Reader(&Stream);
        if (Reader.ErrorCode() != ecNone) return 0;
        TVedadIVIInfo Info(&Reader, "", false);
        if (Info.Encrypted() == spUnknownEncryption) return 0;
        if (Info.Encrypted() == spEncrypted && !Info.CheckPassword(Password)) return 0;
        Info.SetPassword(Password);
        Info.GetBasic();
        return Info.PageCount();
    } catch (...) {
        return 0;
    }
}

TVedadIVIPageText Extract(const std::string& Path, const std::string& Password, int Page) {
    return ExtractDirectPageText(std::u16string(Path.begin(), Path.end()), Password, Page, 0);
}

int RunStdout(int Argc, char** Argv) {
    std::string Password, Path;
    for (int I = 2; I < Argc; ++I) {
        const std::string A = Argv[I];
        if (A == "-q") continue;
        if (A == "--password" && I + 1 < Argc)
            Password = Argv[++I];
        else
            Path = A;
    }
    if (Path.empty()) return 2;
    // The manifest writes an unknown password as "?".
    if (Password == "?") Password.clear();
    Password = PasswordBytes(Password);
    const int Count = std::min(EnginePageCount(Path, Password), cMaxPagesWithoutCount);
    for (int Page = 1; Page <= Count; ++Page) {
        std::u16string Text = Extract(Path, Password, Page).Text;
        // A form feed inside the text (a control code the font does not map) would split the
        // page in two for the scorer.
        std::replace(Text.begin(), Text.end(), u'\f', u' ');
        std::printf("%s\f", UTF16ToUTF8(Text).c_str());
    }
    return 0;
}

int RunTest(const std::string& Id) {
    if (!std::filesystem::exists(std::string(PDF_CORPUS_DIR) + "/manifest.tsv")) {
        std::printf("corpus absent\n");
        return cSkip;
    }
    TRow Row;
    if (!FindRow(Id, Row)) {
        std::printf("%s: not in the manifest\n", Id.c_str());
        return 1;
    }
    const std::string Path = std::string(PDF_CORPUS_DIR) + "/files/" + Id + ".pdf";
    const bool MustRefuse =
        Row.Encryption.rfind("unsupported", 0) == 0 || Row.Encryption == "unknown-password";
    const std::string Password = PasswordBytes(Row.User != "?"    ? Row.User
                                               : Row.Owner != "?" ? Row.Owner
                                                                  : "");
    const int Count = EnginePageCount(Path, Password);
    const int Pages =
        Row.Pages >= 0 ? Row.Pages : std::min(std::max(Count, 1), cMaxPagesWithoutCount);

    bool Failed = false;
    int NonEmpty = 0;
    std::map<int, int> Codes;
    std::map<std::string, int> Reasons;
    for (int Page = 1; Page <= Pages; ++Page) {
        const TVedadIVIPageText R = Extract(Path, Password, Page);
        ++Codes[R.Code];
        if (!R.Reason.empty()) ++Reasons[R.Reason];
        if (!Blank(R.Text)) ++NonEmpty;
        if (R.Code == ptPassword && !MustRefuse) {
            std::printf("%s: page %d: password refused\n", Id.c_str(), Page);
            Failed = true;
        }
        if (MustRefuse && (R.Code == ptOkay || R.Code == ptUnreadable)) {
            std::printf("%s: page %d: opened though it must be refused\n", Id.c_str(), Page);
            Failed = true;
        }
        // Damaged cross-reference data is rebuilt: what pdftotext reads opens.
        if (R.Code == ptNoDirectAccess && Row.PdftotextReads) {
            std::printf("%s: page %d: not opened for direct access\n", Id.c_str(), Page);
            Failed = true;
        }
        // A file that cannot be opened at all fails the same way on every page.
        if (Page == 1 && (R.Code == ptPassword || R.Code == ptNoDirectAccess)) {
            Codes[R.Code] += Pages - 1;
            break;
        }
    }
    // One page past the end: no text, whatever the state of the file.
    if (Count > 0) {
        const TVedadIVIPageText Beyond = Extract(Path, Password, Count + 1);
        if (!Beyond.Text.empty()) {
            std::printf("%s: page %d beyond the document gives text\n", Id.c_str(), Count + 1);
            Failed = true;
        }
    }

    std::printf("corpus %s: pages %d (file says %d), non-empty %d", Id.c_str(), Pages, Count,
                NonEmpty);
    for (const auto& [Code, N] : Codes) std::printf(", code %d x%d", Code, N);
    for (const auto& [Reason, N] : Reasons) std::printf(", \"%s\" x%d", Reason.c_str(), N);
    std::printf("\n");
    return Failed ? 1 : 0;
}

} // namespace

int main(int Argc, char** Argv) {
    if (Argc >= 2 && std::string(Argv[1]) == "--stdout") return RunStdout(Argc, Argv);
    if (Argc < 2) {
        std::printf("corpus absent\n");
        return cSkip;
    }
    return RunTest(Argv[1]);
}
