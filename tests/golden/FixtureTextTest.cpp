// Every PDF under tests/fixtures converted as the programs convert it (forms and annotations
// read), its text page by page compared with the expected file of the same name under
// tests/golden/expected. A change in any page shows as a line diff in the failure.
//
// After a change that is meant to alter the text, write the expected files anew and review
// their diff before committing it:
//
//     PDF_GOLDEN_REGENERATE=1 ctest --test-dir build -R FixtureText
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/SecurityFixtures.h"
#include "core/ConvertEngine.h"
#include "core/OutputEncoding.h"
#include "facade/AppLibrary.h"

using namespace Orvane;
namespace fs = std::filesystem;

namespace {

const fs::path cFixtures = PDF_FIXTURES_DIR;
const fs::path cGolden = PDF_GOLDEN_DIR;

// Fixture paths relative to the fixture folder, sorted.
std::vector<std::string> FixturePDFs() {
    std::vector<std::string> Paths;
    for (const auto& E : fs::recursive_directory_iterator(cFixtures))
        if (E.is_regular_file() && E.path().extension() == ".pdf")
            Paths.push_back(fs::relative(E.path(), cFixtures).generic_string());
    std::sort(Paths.begin(), Paths.end());
    return Paths;
}

std::string GoldenOf(const std::string& Fixture) {
    return (cGolden / fs::path(Fixture).replace_extension(".txt")).string();
}

// The passwords tried on a file that refuses the empty one, in order.
std::vector<std::string> Passwords() {
    std::vector<std::string> List = {"user-pw"};
    for (const auto& F : SecurityFixtures::All())
        if (std::find(List.begin(), List.end(), F.UserPassword) == List.end() &&
            !F.UserPassword.empty())
            List.push_back(F.UserPassword);
    return List;
}

// The text as plain lines: the extractor's line break (CR LF) as a line break, every other
// control character but tab written as \u{..} (a lone line feed too, before its line break),
// so that the expected files stay readable and still tell every text apart.
std::string Visible(const std::u16string& Text) {
    std::string Out;
    std::u16string Run; // converted whole, so that surrogate pairs stay together
    const auto Flush = [&] {
        Out += UTF16ToUTF8(Run);
        Run.clear();
    };
    for (size_t I = 0; I < Text.size(); ++I) {
        const char16_t C = Text[I];
        if (C >= 0x20 || C == u'\t') {
            Run += C;
            continue;
        }
        Flush();
        if (C == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n') {
            Out += '\n';
            ++I;
            continue;
        }
        char Buf[16];
        std::snprintf(Buf, sizeof Buf, "\\u{%02X}", static_cast<unsigned>(C));
        Out += Buf;
        if (C == u'\n') Out += '\n';
    }
    Flush();
    return Out;
}

// The file's text as the expected files hold it: how it opened, then every page under its
// own heading, its text followed by one line feed.
std::string Converted(const std::string& Fixture) {
    TPDFLibraryEngine Engine(std::make_unique<TPDFLibrary>());
    Engine.SetReadForms(true);
    const std::u16string Path = UTF8ToUTF16((cFixtures / Fixture).string());
    std::u16string Password;
    TLoadResult Load = Engine.LoadDocument(Path, Password);
    for (const std::string& Candidate : Passwords()) {
        if (Load.Code != cCodePassword) break;
        const TLoadResult Try = Engine.LoadDocument(Path, UTF8ToUTF16(Candidate));
        if (Try.Code == cCodePassword) continue;
        Load = Try;
        Password = UTF8ToUTF16(Candidate);
    }
    // Appended piece by piece: GCC 12 misjudges a literal added to a temporary string.
    std::string Out;
    if (Load.Code != cCodeNone) {
        Out.append("does not open: code ").append(std::to_string(Load.Code));
        return Out.append(": ").append(Load.Message).append("\n");
    }
    Out.append("pages: ").append(std::to_string(Load.PageCount)).append("\n");
    if (!Password.empty()) Out.append("password: ").append(Visible(Password)).append("\n");
    if (Load.Repaired) Out += "repaired\n";
    for (int Page = 1; Page <= Load.PageCount; ++Page) {
        const TPageResult R = Engine.ExtractPage(Path, Password, Page, 0);
        Out.append("=== page ").append(std::to_string(Page));
        if (R.Code != cCodeNone)
            Out.append(": code ").append(std::to_string(R.Code)).append(": ").append(R.Message);
        Out.append("\n").append(Visible(R.Text)).append("\n");
    }
    return Out;
}

std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> L;
    size_t Start = 0;
    while (Start < Text.size()) {
        const size_t End = Text.find('\n', Start);
        if (End == std::string::npos) {
            L.push_back(Text.substr(Start));
            break;
        }
        L.push_back(Text.substr(Start, End - Start));
        Start = End + 1;
    }
    return L;
}

// A line diff of Expected against Actual: removed lines "-", added "+", two lines of context,
// each stretch headed by its line numbers.
std::string Diff(const std::string& Expected, const std::string& Actual) {
    const std::vector<std::string> A = Lines(Expected), B = Lines(Actual);
    const size_t N = A.size(), M = B.size();
    if (N * M > 4'000'000) return "(too long for a line diff)\n";
    // Longest common subsequence lengths of the suffixes.
    std::vector<std::vector<uint32_t>> L(N + 1, std::vector<uint32_t>(M + 1, 0));
    for (size_t I = N; I-- > 0;)
        for (size_t J = M; J-- > 0;)
            L[I][J] = A[I] == B[J] ? L[I + 1][J + 1] + 1 : std::max(L[I + 1][J], L[I][J + 1]);
    struct TLine {
        char Kind;
        size_t ExpectedLine, ActualLine;
        const std::string* Text;
    };
    std::vector<TLine> Script;
    size_t I = 0, J = 0;
    while (I < N || J < M) {
        if (I < N && J < M && A[I] == B[J]) {
            Script.push_back({' ', I, J, &A[I]});
            ++I, ++J;
        } else if (I < N && (J == M || L[I + 1][J] >= L[I][J + 1])) {
            Script.push_back({'-', I, J, &A[I]});
            ++I;
        } else {
            Script.push_back({'+', I, J, &B[J]});
            ++J;
        }
    }
    constexpr size_t cContext = 2;
    std::vector<bool> Show(Script.size(), false);
    for (size_t K = 0; K < Script.size(); ++K)
        if (Script[K].Kind != ' ')
            for (size_t X = K >= cContext ? K - cContext : 0;
                 X < Script.size() && X <= K + cContext; ++X)
                Show[X] = true;
    std::string Out;
    for (size_t K = 0; K < Script.size(); ++K) {
        if (!Show[K]) continue;
        if (K == 0 || !Show[K - 1])
            Out.append("@@ expected line ")
                .append(std::to_string(Script[K].ExpectedLine + 1))
                .append(", actual line ")
                .append(std::to_string(Script[K].ActualLine + 1))
                .append("\n");
        Out += Script[K].Kind + *Script[K].Text + "\n";
    }
    return Out;
}

std::string ReadText(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

class FixtureText : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureText, MatchesItsExpectedFile) {
    const std::string Fixture = GetParam();
    const std::string Golden = GoldenOf(Fixture);
    const std::string Actual = Converted(Fixture);
    if (const char* R = std::getenv("PDF_GOLDEN_REGENERATE"); R && *R && std::string(R) != "0") {
        fs::create_directories(fs::path(Golden).parent_path());
        std::ofstream(Golden, std::ios::binary | std::ios::trunc) << Actual;
        return;
    }
    ASSERT_TRUE(fs::exists(Golden)) << "no expected text for " << Fixture << " (" << Golden
                                    << "); write it with PDF_GOLDEN_REGENERATE=1. The text is:\n"
                                    << Actual;
    const std::string Expected = ReadText(Golden);
    if (Expected != Actual)
        ADD_FAILURE() << Fixture << " gives other text than " << Golden
                      << " (- expected, + actual):\n"
                      << Diff(Expected, Actual);
}

INSTANTIATE_TEST_SUITE_P(, FixtureText, ::testing::ValuesIn(FixturePDFs()),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                             std::string Name = Info.param;
                             for (char& C : Name)
                                 if (!std::isalnum(static_cast<unsigned char>(C))) C = '_';
                             return Name;
                         });

// An expected file whose fixture is gone would never be compared again.
TEST(FixtureTextFiles, EveryExpectedFileHasItsFixture) {
    ASSERT_TRUE(fs::is_directory(cGolden)) << cGolden;
    for (const auto& E : fs::recursive_directory_iterator(cGolden)) {
        if (!E.is_regular_file() || E.path().extension() != ".txt") continue;
        const fs::path Rel = fs::relative(E.path(), cGolden);
        EXPECT_TRUE(fs::exists(cFixtures / fs::path(Rel).replace_extension(".pdf")))
            << E.path() << " has no fixture";
    }
}

} // namespace
