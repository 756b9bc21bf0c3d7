// The whole-document loader over the shared corpus of real files: for every file the three
// questions the file dialog asks (does it open, does it need a password, how many pages) must
// be answered as pdfinfo answers them. Files tagged bench_only are left to the benchmarks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/CorpusManifest.h"
#include "facade/DocumentLoader.h"
#include "syntax/ListsAndStreams.h"

using namespace Orvane;

namespace {

using TCorpusRow = CorpusManifest::TRow;

bool Has(const std::string& List, const std::string& Tag) {
    return ("," + List + ",").find("," + Tag + ",") != std::string::npos;
}

class LoaderCorpus : public testing::TestWithParam<TCorpusRow> {};

TEST_P(LoaderCorpus, AnswersLikePdfinfo) {
    const TCorpusRow& Row = GetParam();
    const std::string Path = Row.Path();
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

std::string RowName(const testing::TestParamInfo<TCorpusRow>& Info) {
    std::string N = Info.param.Id;
    for (char& C : N)
        if (!isalnum(static_cast<unsigned char>(C))) C = '_';
    return N;
}

std::vector<TCorpusRow> Rows() {
    std::vector<TCorpusRow> R = CorpusManifest::Rows();
    // Keeps the suite valid where the corpus is absent.
    if (R.empty()) R.push_back({"absent", "?", "none", "", "", ""});
    return R;
}

INSTANTIATE_TEST_SUITE_P(Corpus, LoaderCorpus, testing::ValuesIn(Rows()), RowName);

} // namespace
