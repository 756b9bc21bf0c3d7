// Both ways of reading a file, the whole-document loader and the page reader, must answer alike:
// whether the file opens, whether the password is taken, how many pages it has, whether it was
// damaged. Run over every PDF fixture of the tree and every corpus file (when present), and over
// four files the two once answered differently, each with the text it must give.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/CorpusManifest.h"
#include "direct/DirectOpen.h"
#include "direct/PageText.h"
#include "facade/DocumentLoader.h"
#include "facade/EngineFacade.h"
#include "syntax/ListsAndStreams.h"

using namespace Orvane;

namespace {

namespace fs = std::filesystem;

struct TFile {
    std::string Path;
    std::string Password; // UTF-8
};

struct TAnswer {
    bool Opens = false;
    bool PasswordRefused = false;
    int Pages = 0;
    bool Repaired = false;
};

std::ostream& operator<<(std::ostream& Out, const TAnswer& A) {
    return Out << "opens " << A.Opens << ", password refused " << A.PasswordRefused << ", pages "
               << A.Pages << ", repaired " << A.Repaired;
}

TAnswer ByLoader(const TFile& F) {
    TPDFDocument Doc;
    const TBVDLoadResult R = Doc.LoadFromFile(UTF8ToUTF16(F.Path), UTF8ToUTF16(F.Password));
    return {R == lrOkay, R == lrWrongPassword, Doc.PageCount(), R == lrOkay && Doc.Repaired()};
}

TAnswer ByPageReader(const TFile& F) {
    TAnswer A;
    try {
        TBrevadocWideFileStream Stream(UTF8ToUTF16(F.Path), fmOpenRead | fmShareDenyWrite);
        TVedadIVIOpenFile File;
        const TVedadIVIPageText R =
            PDFOpenDirect(Stream, PDFPasswordForms(UTF8ToUTF16(F.Password)), File);
        A.Opens = R.Code == ptOkay;
        A.PasswordRefused = R.Code == ptPassword;
        if (A.Opens) {
            // At most one page per object, as the loader counts.
            int Objects = 0;
            for (const TPDFXRefEntry& E : File.Reader->XRefEntries)
                if (&E != &File.Reader->XRefEntries.front() && (E.T == 'n' || E.T == 'c'))
                    ++Objects;
            A.Pages = std::clamp(File.Info->PageCount(), 0, Objects);
            A.Repaired = File.Reader->Repaired();
        }
    } catch (const std::exception&) {
        // Cannot be opened at all: answered as not opening.
    }
    return A;
}

bool operator==(const TAnswer& A, const TAnswer& B) {
    return A.Opens == B.Opens && A.PasswordRefused == B.PasswordRefused && A.Pages == B.Pages &&
           A.Repaired == B.Repaired;
}

std::vector<TFile> Files() {
    std::vector<TFile> Out;
    for (const auto& E : fs::recursive_directory_iterator(PDF_FIXTURES_DIR))
        if (E.is_regular_file() && E.path().extension() == ".pdf")
            Out.push_back({E.path().string(), ""});
    for (const CorpusManifest::TRow& Row : CorpusManifest::Rows()) {
        const std::string& U = Row.UserPassword;
        const std::string& O = Row.OwnerPassword;
        Out.push_back({Row.Path(), U != "?" ? U : O != "?" ? O : ""});
    }
    return Out;
}

TEST(ReaderAgreement, EveryFixtureAndCorpusFile) {
    int Compared = 0;
    for (const TFile& F : Files()) {
        if (!fs::exists(F.Path)) continue;
        SCOPED_TRACE(F.Path);
        const TAnswer Loader = ByLoader(F);
        const TAnswer Pages = ByPageReader(F);
        EXPECT_EQ(Loader, Pages) << "loader: " << Loader << "\npage reader: " << Pages;
        ++Compared;
    }
    EXPECT_GT(Compared, 0);
}

std::string Fixture(const std::string& Name) {
    return std::string(PDF_FIXTURES_DIR) + "/agreement/" + Name;
}

// The expected text of a fixture: its pages, each followed by a form feed.
std::vector<std::string> ExpectedPages(const std::string& Name) {
    std::ifstream In(Fixture(Name + ".txt"), std::ios::binary);
    const std::string All{std::istreambuf_iterator<char>(In), {}};
    std::vector<std::string> Pages;
    std::string::size_type From = 0, FF;
    while ((FF = All.find('\f', From)) != std::string::npos) {
        Pages.push_back(All.substr(From, FF - From));
        From = FF + 1;
    }
    return Pages;
}

TEST(ReaderAgreement, FilesTheLoaderOnceRefused) {
    struct TCase {
        const char* Name;
        std::u16string Password;
        bool Repaired;
    };
    const TCase Cases[] = {
        // The key length defaults to 40 bits when /Length is left out.
        {"rc4-no-length", u"user", false},
        // Its objects are found in object streams by the rebuild.
        {"objstm-cut", u"", true},
        // Offsets count from the header; the empty user password and the owner password both open.
        {"junk-owner-only", u"", true},
        {"junk-owner-only", u"owner", true},
        // Hashed as typed: normalising would compose the jamo across the combining mark.
        {"aes256-hangul", u"\u1100\u0300\u1161\u11a8", false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::u16string Path = UTF8ToUTF16(Fixture(std::string(C.Name) + ".pdf"));
        const std::vector<std::string> Expected = ExpectedPages(C.Name);
        ASSERT_FALSE(Expected.empty());
        TBrevadoc Facade;
        ASSERT_EQ(Facade.LoadFromFile(Path, C.Password), 1) << Facade.LastErrorMessage();
        EXPECT_EQ(Facade.PageCount(), static_cast<int>(Expected.size()));
        for (size_t P = 0; P < Expected.size(); ++P) {
            const std::u16string Text =
                Facade.ExtractFilePageText(Path, C.Password, static_cast<int>(P + 1), 0);
            EXPECT_EQ(Facade.LastErrorCode(), cErrNone) << Facade.LastErrorMessage();
            EXPECT_EQ(UTF16ToUTF8(Text), Expected[P]);
        }
        TPDFDocument Doc;
        ASSERT_EQ(Doc.LoadFromFile(Path, C.Password), lrOkay);
        EXPECT_EQ(Doc.Repaired(), C.Repaired);
    }
    // A wrong password is refused by both, and the empty one where it does not open the file.
    for (const auto& [Name, Password] :
         {std::pair{"rc4-no-length", u"owner?"}, std::pair{"rc4-no-length", u""},
          std::pair{"aes256-hangul", u"\uac01\u0300"}}) {
        SCOPED_TRACE(Name);
        TPDFDocument Doc;
        EXPECT_EQ(Doc.LoadFromFile(UTF8ToUTF16(Fixture(std::string(Name) + ".pdf")), Password),
                  lrWrongPassword);
    }
}

} // namespace

namespace {

TEST(ReaderAgreement, ADamagedTreeWithoutKidsLosesNoPage) {
    // Rebuilt (its startxref points nowhere), and its page-tree root has no kids: the file
    // opens with its count, and page 1 is empty, not "lost in the damaged file".
    const std::string Bytes = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                              "2 0 obj\n<< /Type /Pages /Count 1 >>\nendobj\n"
                              "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n999\n%%EOF\n";
    TBVDMemoryStream Stream(Bytes);
    const TVedadIVIPageText R = ExtractDirectPageText(Stream, std::string(), 1, 0);
    EXPECT_EQ(R.Code, ptOkay) << R.Reason;
    EXPECT_TRUE(R.Text.empty());
    EXPECT_TRUE(R.Repaired);
    TPDFDocument Doc;
    TBVDMemoryStream Again(Bytes);
    ASSERT_EQ(Doc.LoadFromStream(Again, u""), lrOkay);
    EXPECT_EQ(Doc.PageCount(), 1);
}

} // namespace
