// Pages of one file read through one open session must come out exactly as the one-page path
// gives them, the file opened anew for every page: the same text, code and message, over
// every fixture, every public corpus file and a few hand-made page trees where the two could
// part (a font left current by the page before, a page tree that repeats a page or whose
// counts lie).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/PDFBuilder.h"
#include "facade/EngineFacade.h"
#include "syntax/ListsAndStreams.h"

using namespace Orvane;

namespace {

namespace fs = std::filesystem;

struct TAnswer {
    std::u16string Text;
    int Code = 0;
    std::string Message;
    bool operator==(const TAnswer&) const = default;
};

// Asks for Pages in the order given, both ways, and compares page by page.
void ExpectSameAnswers(const std::string& File, const std::string& Password,
                       const std::vector<int>& Pages, int Options) {
    const std::u16string Name = UTF8ToUTF16(File);
    const std::u16string Pw = UTF8ToUTF16(Password);
    TOrvanePDFLibrary0911 OneByOne;
    TOrvanePDFLibrary0911 Kept;
    Kept.BeginFileExtraction(Name, Pw);
    for (int Page : Pages) {
        TAnswer A;
        A.Text = OneByOne.ExtractFilePageText(Name, Pw, Page, Options);
        A.Code = OneByOne.LastErrorCode();
        A.Message = OneByOne.LastErrorMessage();
        TAnswer B;
        B.Text = Kept.ExtractPageText(Page, Options);
        B.Code = Kept.LastErrorCode();
        B.Message = Kept.LastErrorMessage();
        EXPECT_TRUE(A == B) << File << " page " << Page << " options " << Options << ": code "
                            << A.Code << " vs " << B.Code << ", message '" << A.Message << "' vs '"
                            << B.Message << "', text " << A.Text.size() << " vs " << B.Text.size()
                            << " units";
    }
    Kept.EndFileExtraction();
}

// The first pages in order, one beyond the end, then back to the first: the order the
// converter uses, and a jump back that the kept document must answer as a fresh one.
std::vector<int> PageOrder(int PageCount, int Cap) {
    std::vector<int> Pages;
    const int Last = std::min(PageCount, Cap);
    for (int P = 1; P <= Last; ++P) Pages.push_back(P);
    if (PageCount <= Cap) Pages.push_back(PageCount + 1);
    Pages.push_back(0);
    if (Last >= 2) Pages.push_back(Last);
    Pages.push_back(1);
    return Pages;
}

// --- hand-made documents ------------------------------------------------------------------

std::string MakeDocument(const std::string& PagesBody, const std::vector<std::string>& Contents,
                         const std::vector<std::string>& ExtraObjects = {}) {
    PDFBuilder::TBuilder B;
    B.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    B.Obj(2, PagesBody);
    B.Obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    int Num = 10;
    for (const std::string& C : Contents) {
        B.Obj(Num, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font "
                   "<< /F1 3 0 R >> >> /Contents " +
                       std::to_string(Num + 1) + " 0 R >>");
        B.Stream(Num + 1, "<<", C);
        Num += 2;
    }
    int Extra = 40;
    for (const std::string& E : ExtraObjects) B.Obj(Extra++, E);
    const int64_t X = B.Table(Extra, "/Root 1 0 R");
    B.Tail(X);
    return B.Data();
}

std::string WriteTemp(const std::string& Name, const std::string& Data) {
    const std::string Path = testing::TempDir() + "perf-session-" + Name + ".pdf";
    std::ofstream(Path, std::ios::binary) << Data;
    return Path;
}

TEST(PageSession, NoFontIsCurrentWhenAPageBegins) {
    // Page 2 shows "Two" before it selects a font; read alone it has no font for it.
    const std::string File = WriteTemp(
        "font-carry",
        MakeDocument("<< /Type /Pages /Kids [10 0 R 12 0 R] /Count 2 >>",
                     {"BT /F1 12 Tf (One) Tj ET", "BT (Two) Tj /F1 12 Tf (Three) Tj ET"}));
    ExpectSameAnswers(File, "", {1, 2, 1, 2}, 0);
    TOrvanePDFLibrary0911 Kept;
    Kept.BeginFileExtraction(UTF8ToUTF16(File), u"");
    EXPECT_NE(Kept.ExtractPageText(1, 0).find(u"One"), std::u16string::npos);
    const std::u16string Second = Kept.ExtractPageText(2, 0);
    EXPECT_NE(Second.find(u"Three"), std::u16string::npos);
    EXPECT_EQ(Second.find(u"Two"), std::u16string::npos);
}

TEST(PageSession, DamagedPageTreesAnswerAsTheWalkDoes) {
    const std::vector<std::string> Three = {"BT /F1 12 Tf (A) Tj ET", "BT /F1 12 Tf (B) Tj ET",
                                            "BT /F1 12 Tf (C) Tj ET"};
    struct TCase {
        const char* Name;
        std::string Pages;
        std::vector<std::string> Extra;
    } Cases[] = {
        // A page named twice: the next sibling of the first mention is the page itself.
        {"repeated-kid", "<< /Type /Pages /Kids [10 0 R 10 0 R 12 0 R 14 0 R] /Count 4 >>", {}},
        // An intermediate node that claims more pages than it holds.
        {"count-lies",
         "<< /Type /Pages /Kids [40 0 R 14 0 R] /Count 3 >>",
         {"<< /Type /Pages /Parent 2 0 R /Kids [10 0 R 12 0 R] /Count 5 >>"}},
        // A kid that is neither page nor node, and one that is no reference.
        {"odd-kids",
         "<< /Type /Pages /Kids [10 0 R 40 0 R 12 0 R 5 14 0 R] /Count 3 >>",
         {"<< /Type /Annot >>"}},
        // A sound two-level tree, the case the kept index serves.
        {"two-levels",
         "<< /Type /Pages /Kids [40 0 R 14 0 R] /Count 3 >>",
         {"<< /Type /Pages /Parent 2 0 R /Kids [10 0 R 12 0 R] /Count 2 >>"}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string File = WriteTemp(C.Name, MakeDocument(C.Pages, Three, C.Extra));
        ExpectSameAnswers(File, "", {1, 2, 3, 4, 5, 0, 3, 1, 2}, 0);
    }
}

TEST(PageSession, FilesThatDoNotOpenAnswerEveryPageAlike) {
    const std::string NotPdf = WriteTemp("not-a-pdf", "just some text\n");
    ExpectSameAnswers(NotPdf, "", {1, 2}, 0);
    ExpectSameAnswers(testing::TempDir() + "perf-session-missing.pdf", "", {1, 2}, 0);
    TOrvanePDFLibrary0911 Lib;
    EXPECT_EQ(Lib.ExtractPageText(1, 0), u"");
    EXPECT_NE(Lib.LastErrorCode(), 0) << "no file was begun";
}

// --- fixtures and corpus ------------------------------------------------------------------

struct TFileCase {
    std::string Label;
    std::string File;
    std::vector<std::string> Passwords;
    int PageCount = 20;
    std::vector<int> Options;
};

std::string Label(const std::string& Text) {
    std::string Out;
    for (char C : Text) Out += std::isalnum(static_cast<unsigned char>(C)) ? C : '_';
    return Out;
}

std::vector<TFileCase> FileCases() {
    std::vector<TFileCase> Cases;
    for (const auto& E : fs::recursive_directory_iterator(PDF_FIXTURES_DIR)) {
        if (E.path().extension() != ".pdf") continue;
        const std::string Rel = fs::relative(E.path(), PDF_FIXTURES_DIR).string();
        Cases.push_back({"fixture_" + Label(Rel), E.path().string(), {"", "user-pw"}, 20, {0, 2}});
    }
    std::ifstream M(std::string(PDF_SHARED_DIR) + "/corpus/manifest.tsv");
    std::string Line;
    std::getline(M, Line);
    while (std::getline(M, Line)) {
        std::vector<std::string> F;
        std::stringstream S(Line);
        for (std::string Cell; std::getline(S, Cell, '\t');) F.push_back(Cell);
        if (F.size() < 12 || F[11] == "yes") continue;
        // Page counts are known for most files; the rest are read to the cap.
        int Pages = 20;
        try {
            Pages = std::stoi(F[5]);
        } catch (...) {
        }
        std::vector<std::string> Passwords{F[7] == "?" ? "" : F[7]};
        Cases.push_back({"corpus_" + Label(F[0]),
                         std::string(PDF_SHARED_DIR) + "/corpus/files/" + F[0] + ".pdf",
                         Passwords,
                         Pages,
                         {0}});
    }
    return Cases;
}

class PageSessionFiles : public testing::TestWithParam<TFileCase> {};

TEST_P(PageSessionFiles, SameAsOnePageAtATime) {
    const TFileCase& C = GetParam();
    for (const std::string& Password : C.Passwords)
        for (int Options : C.Options)
            ExpectSameAnswers(C.File, Password, PageOrder(C.PageCount, 20), Options);
}

INSTANTIATE_TEST_SUITE_P(All, PageSessionFiles, testing::ValuesIn(FileCases()),
                         [](const testing::TestParamInfo<TFileCase>& I) { return I.param.Label; });

} // namespace
