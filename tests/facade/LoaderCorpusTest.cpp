// The whole-document loader over the shared corpus of real files: for every file the three
// questions the file dialog asks (does it open, does it need a password, how many pages) must
// be answered as pdfinfo answers them. Files tagged bench_only are left to the benchmarks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "facade/DocumentLoader.h"
#include "syntax/ListsAndStreams.h"

using namespace Orvane;

namespace {

struct TCorpusRow {
    std::string Id;
    std::string Pages;
    std::string Encryption;
    std::string UserPassword;
    std::string OwnerPassword;
    std::string Features;
};

std::string CorpusDir() {
    return std::string(PDF_SHARED_DIR) + "/corpus";
}

std::vector<TCorpusRow> ReadManifest() {
    std::vector<TCorpusRow> Rows;
    std::ifstream In(CorpusDir() + "/manifest.tsv");
    std::string Line;
    std::getline(In, Line); // column names
    while (std::getline(In, Line)) {
        std::vector<std::string> F;
        std::stringstream SS(Line);
        std::string Field;
        while (std::getline(SS, Field, '\t')) F.push_back(Field);
        while (F.size() < 12) F.emplace_back();
        if (F[11] == "yes") continue; // bench_only
        Rows.push_back({F[0], F[5], F[6], F[7], F[8], F[9]});
    }
    return Rows;
}

bool Has(const std::string& List, const std::string& Tag) {
    return ("," + List + ",").find("," + Tag + ",") != std::string::npos;
}

class LoaderCorpus : public testing::TestWithParam<TCorpusRow> {};

TEST_P(LoaderCorpus, AnswersLikePdfinfo) {
    const TCorpusRow& Row = GetParam();
    const std::string Path = CorpusDir() + "/files/" + Row.Id + ".pdf";
    if (!std::filesystem::exists(Path)) GTEST_SKIP() << "corpus not present";
    const std::u16string File = UTF8ToUTF16(Path);

    TPDFDocument Doc;
    // A security handler other than the standard one is refused like a wrong password.
    if (Row.Encryption.starts_with("unsupported")) {
        EXPECT_EQ(Doc.LoadFromFile(File, u""), lrWrongPassword);
        return;
    }
    if (Row.Encryption == "unknown-password") {
        EXPECT_NE(Doc.LoadFromFile(File, u""), lrOkay);
        return;
    }
    if (Row.Pages == "?") {
        // pdfinfo cannot open these either; all that is asked is a clean answer.
        (void)Doc.LoadFromFile(File, u"");
        return;
    }
    const bool Encrypted = Row.Encryption != "none";
    // Each password that is known must open the file, and give the same page count.
    std::vector<std::string> Passwords;
    if (!Encrypted) Passwords.push_back("");
    if (Encrypted && Row.UserPassword != "?") Passwords.push_back(Row.UserPassword);
    if (Encrypted && Row.OwnerPassword != "?" && Row.OwnerPassword != Row.UserPassword)
        Passwords.push_back(Row.OwnerPassword);
    for (const std::string& P : Passwords) {
        SCOPED_TRACE("password #" + std::to_string(&P - Passwords.data()));
        // Latin-1 passwords are meant as their bytes, which is what the ANSI conversion gives.
        ASSERT_EQ(Doc.LoadFromFile(File, UTF8ToUTF16(P)), lrOkay);
        EXPECT_EQ(Doc.PageCount(), std::stoi(Row.Pages));
        EXPECT_EQ(Doc.Encrypted() == peEncrypted, Encrypted);
    }
    if (Has(Row.Features, "user-password-required")) {
        EXPECT_EQ(Doc.LoadFromFile(File, u"not the password"), lrWrongPassword);
    }
}

void PrintTo(const TCorpusRow& Row, std::ostream* Out) {
    *Out << Row.Id;
}

std::string RowName(const testing::TestParamInfo<TCorpusRow>& Info) {
    std::string N = Info.param.Id;
    for (char& C : N)
        if (!isalnum(static_cast<unsigned char>(C))) C = '_';
    return N;
}

std::vector<TCorpusRow> Rows() {
    std::vector<TCorpusRow> R = ReadManifest();
    // Keeps the suite valid where the corpus is absent.
    if (R.empty()) R.push_back({"absent", "?", "none", "", "", ""});
    return R;
}

INSTANTIATE_TEST_SUITE_P(Corpus, LoaderCorpus, testing::ValuesIn(Rows()), RowName);

} // namespace
