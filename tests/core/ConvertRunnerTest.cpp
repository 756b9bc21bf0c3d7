// The conversion run: folder naming, page ranges, the rows in order, and
// failures that stay with their row.
#include <gtest/gtest.h>

#include <map>

#include "CoreTestUtil.h"
#include "core/ConvertRunner.h"

using namespace Orvane;
using namespace CoreTest;

namespace {

// Records the observer's calls as text, to check their order.
class TLogObserver : public TConvertObserver {
public:
    std::vector<std::string> Log;
    std::function<void(const std::u16string&)> FOnStarted;

    void FileStarted(int Row, const TJobRow&, const std::u16string& OutputDir, int First,
                     int Last) override {
        Log.push_back("start " + std::to_string(Row) + " " + std::to_string(First) + ".." +
                      std::to_string(Last));
        if (FOnStarted) FOnStarted(OutputDir);
    }
    void PageDone(int Row, int Page) override {
        Log.push_back("done " + std::to_string(Row) + ":" + std::to_string(Page));
    }
    void PageFailed(int Row, int Page, int Code, const std::string&) override {
        Log.push_back("page-failed " + std::to_string(Row) + ":" + std::to_string(Page) + " " +
                      std::to_string(Code));
    }
    void FileFailed(int Row, int Code, const std::string&) override {
        Log.push_back("file-failed " + std::to_string(Row) + " " + std::to_string(Code));
    }
    void FileFinished(int Row, const TFileResult&) override {
        Log.push_back("finish " + std::to_string(Row));
    }
    void RunFinished(const TRunSummary& S) override {
        Log.push_back("run " + std::to_string(S.PagesWritten) + "/" +
                      std::to_string(S.PagesFailed) + "/" + std::to_string(S.FilesFailed));
    }
};

class RunnerTest : public ::testing::Test {
protected:
    TScratchDir Scratch;
    TFakeEngine Engine;
    TConvertRunner Runner{Engine};
    fs::path Out;

    void SetUp() override {
        Out = Scratch.Path() / "out";
        Runner.SetOutputFolder(UTF8ToUTF16(Out.string()));
        Runner.SetOutputEncoding(oeUTF8);
    }

    // A file in the scratch folder that the engine knows, with N pages.
    TJobRow Row(const std::string& Name, int N, const std::u16string& Range = cAllPages) {
        TJobRow R;
        R.FileName = Scratch.Touch("in/" + Name);
        Engine.Docs[R.FileName].Pages = NumberedPages(N);
        R.PageCount = N;
        R.RangeText = Range;
        return R;
    }

    std::string Page(const std::string& Folder, int N) {
        return ReadBytes(Out / Folder / (std::to_string(N) + ".txt"));
    }
};

TEST_F(RunnerTest, RowsInOrderEachIntoItsOwnNewFolder) {
    // Two files of 10 and 3 pages, then the first one again: the repeat may
    // not touch the first folder's pages.
    const TJobRow Ten = Row("ten.pdf", 10);
    const TJobRow Three = Row("three.pdf", 3);
    const TRunSummary S = Runner.CreatePDFDocument({Ten, Three, Ten, Ten});

    std::set<std::string> TenFiles;
    for (int I = 1; I <= 10; ++I) TenFiles.insert(std::to_string(I) + ".txt");
    EXPECT_EQ(Entries(Out), (std::set<std::string>{"ten", "three", "ten_1", "ten_2"}));
    EXPECT_EQ(Entries(Out / "ten"), TenFiles);
    EXPECT_EQ(Entries(Out / "ten_1"), TenFiles);
    EXPECT_EQ(Entries(Out / "three"), (std::set<std::string>{"1.txt", "2.txt", "3.txt"}));
    EXPECT_EQ(Page("three", 2), "\xEF\xBB\xBFPage 2");
    EXPECT_EQ(Page("ten_2", 10), "\xEF\xBB\xBFPage 10");

    ASSERT_EQ(S.Files.size(), 4u);
    EXPECT_EQ(S.PagesWritten, 33);
    EXPECT_EQ(S.FilesFailed, 0);
    EXPECT_EQ(S.Files[2].OutputDir, UTF8ToUTF16((Out / "ten_1").string()));
    // Pages are asked for in row order, each page once, ascending.
    ASSERT_EQ(Engine.Extracted.size(), 33u);
    EXPECT_EQ(Engine.Extracted[10], std::make_pair(Three.FileName, 1));
    EXPECT_EQ(Engine.Extracted[12], std::make_pair(Three.FileName, 3));
}

TEST_F(RunnerTest, RangeTextPicksThePages) {
    Runner.CreatePDFDocument({Row("doc.pdf", 9, u"3-5")});
    EXPECT_EQ(Entries(Out / "doc"), (std::set<std::string>{"3.txt", "4.txt", "5.txt"}));
    EXPECT_EQ(Page("doc", 4), "\xEF\xBB\xBFPage 4");

    // Last before First: the folder is made, no page is written.
    Runner.CreatePDFDocument({Row("back.pdf", 9, u"5-3")});
    EXPECT_TRUE(Entries(Out / "back").empty());
}

TEST(RunnerPageRange, RangeTexts) {
    struct TCase {
        std::u16string Text;
        int First, Last;
    } Cases[] = {
        {u"All Pages", 1, 7},
        {u"all pages", 1, 7},
        {u"ALL PAGES", 1, 7},
        {u"3-5", 3, 5},
        {u"-5", 1, 5},
        {u"x-4", 1, 4},
        {u"3-", 3, 1},
        {u"2-3-4", 2, 1},
        {u" 3-5", 1, 5},
        {u"+3-5", 3, 5},
        {u"", 1, 0},
        {u"7", 1, 0},
        {u"99999999999-2", 1, 2},
        {u"1-2147483647", 1, 2147483647},
    };
    for (const TCase& C : Cases) {
        TJobRow R;
        R.PageCount = 7;
        R.RangeText = C.Text;
        int First = -9, Last = -9;
        TConvertRunner::GetPageRange(R, First, Last);
        EXPECT_EQ(First, C.First) << UTF16ToUTF8(C.Text);
        EXPECT_EQ(Last, C.Last) << UTF16ToUTF8(C.Text);
    }
}

TEST_F(RunnerTest, FolderNames) {
    const std::string O = Out.string();
    fs::create_directories(Out / "taken");
    fs::create_directories(Out / "taken_1");
    std::ofstream(Out / "plain") << "a file, not a folder";
    struct TCase {
        std::u16string FileName;
        std::string Expected;
    } Cases[] = {
        {u"/x/y/report.pdf", O + "/report"},
        // The last four characters go, whatever they are.
        {u"/x/a.b.c", O + "/a"},
        {u"/x/abc", O + "/_1"}, // nothing left: the output folder itself exists
        {u"/x/taken.pdf", O + "/taken_2"},
        // Only directories count as taken.
        {u"/x/plain.pdf", O + "/plain"},
        // Spaces and control characters at the end of the name go; the name
        // is then made unique, so an existing folder is never reused.
        {u"/x/taken  .pdf", O + "/taken_2"},
        {u"/x/new\t .pdf", O + "/new"},
        // Only the ends of the whole path are trimmed.
        {u"/x/  lead.pdf", O + "/  lead"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(UTF16ToUTF8(Runner.GetOutputDir(C.FileName)), C.Expected)
            << UTF16ToUTF8(C.FileName);

    // A trailing delimiter on the output folder is not doubled.
    Runner.SetOutputFolder(UTF8ToUTF16(O + "/"));
    EXPECT_EQ(UTF16ToUTF8(Runner.GetOutputDir(u"/x/report.pdf")), O + "/report");
}

TEST_F(RunnerTest, NameEndingInSpacesNeverOverwritesAnEarlierFolder) {
    // "report.pdf" and "report   .pdf" both want the folder "report".
    const TJobRow A = Row("report.pdf", 2);
    TJobRow B = Row("report   .pdf", 1);
    Engine.Docs[B.FileName].Pages = {u"other"};
    Runner.CreatePDFDocument({A, B});
    EXPECT_EQ(Page("report", 1), "\xEF\xBB\xBFPage 1");
    EXPECT_EQ(Page("report_1", 1), "\xEF\xBB\xBFother");
}

TEST_F(RunnerTest, MissingFileOrAFolderLeavesAnEmptyFolderAndTheRunGoesOn) {
    TJobRow Gone = Row("gone.pdf", 2);
    fs::remove(Scratch.Path() / "in" / "gone.pdf");
    TJobRow Folder = Row("folder.pdf", 2);
    fs::remove(Scratch.Path() / "in" / "folder.pdf");
    fs::create_directory(Scratch.Path() / "in" / "folder.pdf");
    TLogObserver Log;
    Runner.SetObserver(&Log);
    const TRunSummary S = Runner.CreatePDFDocument({Gone, Row("next.pdf", 1), Folder});

    EXPECT_TRUE(fs::is_directory(Out / "gone"));
    EXPECT_TRUE(Entries(Out / "gone").empty());
    EXPECT_TRUE(Entries(Out / "folder").empty());
    EXPECT_EQ(Entries(Out / "next"), (std::set<std::string>{"1.txt"}));
    EXPECT_EQ(S.Files[0].Code, cCodeUnreadable);
    EXPECT_EQ(S.Files[0].Reason, "no such file");
    EXPECT_EQ(S.Files[2].Code, cCodeUnreadable);
    EXPECT_EQ(S.Files[2].Reason, "a folder, not a file");
    EXPECT_EQ(S.FilesFailed, 2);
    EXPECT_EQ(Log.Log,
              (std::vector<std::string>{"start 0 1..2", "file-failed 0 401", "finish 0",
                                        "start 1 1..1", "done 1:1", "finish 1", "start 2 1..2",
                                        "file-failed 2 401", "finish 2", "run 1/0/2"}));
}

TEST_F(RunnerTest, PagesTheEngineCannotDeliverStillGetTheirFile) {
    // A refused password fails every page; a page beyond the document fails
    // that page. Each still gets a file holding only the byte-order mark.
    TJobRow Locked = Row("locked.pdf", 2);
    Engine.Docs[Locked.FileName].Encrypted = true;
    Engine.Docs[Locked.FileName].UserPassword = u"secret";
    Locked.Password = u"wrong";
    const TJobRow Short = Row("short.pdf", 3, u"2-4");
    TLogObserver Log;
    Runner.SetObserver(&Log);
    Runner.SetOutputEncoding(oeUnicode);
    const TRunSummary S = Runner.CreatePDFDocument({Locked, Short});

    EXPECT_EQ(Page("locked", 1), "\xFF\xFE");
    EXPECT_EQ(Page("locked", 2), "\xFF\xFE");
    EXPECT_EQ(Page("short", 4), "\xFF\xFE");
    EXPECT_EQ(Page("short", 3), std::string("\xFF\xFEP\0a\0g\0e\0 \0"
                                            "3\0",
                                            14));
    ASSERT_EQ(S.Files[0].FailedPages.size(), 2u);
    EXPECT_EQ(S.Files[0].FailedPages[0].Code, cCodePassword);
    EXPECT_EQ(S.Files[0].FailedPages[0].Reason, "wrong password");
    ASSERT_EQ(S.Files[1].FailedPages.size(), 1u);
    EXPECT_EQ(S.Files[1].FailedPages[0].Page, 4);
    EXPECT_EQ(S.Files[1].FailedPages[0].Code, cCodeUnreadable);
    EXPECT_NE(S.Files[1].FailedPages[0].Reason.find("page 4 does not exist"), std::string::npos);
    // Failed pages do not fail the file.
    EXPECT_FALSE(S.Files[0].Failed());
    EXPECT_EQ(S.PagesWritten, 2);
    EXPECT_EQ(S.PagesFailed, 3);
    EXPECT_EQ(Log.Log, (std::vector<std::string>{"start 0 1..2", "page-failed 0:1 404",
                                                 "page-failed 0:2 404", "finish 0", "start 1 2..4",
                                                 "done 1:2", "done 1:3", "page-failed 1:4 401",
                                                 "finish 1", "run 2/3/0"}));

    // With the page count unknown, the engine's reason tells a missing page.
    Engine.ExplainMissingPages = true;
    TJobRow Unknown = Row("unknown.pdf", 1, u"1-2");
    Unknown.PageCount = 0;
    const TRunSummary U = Runner.CreatePDFDocument({Unknown});
    ASSERT_EQ(U.Files[0].FailedPages.size(), 1u);
    EXPECT_EQ(U.Files[0].FailedPages[0].Page, 2);
    EXPECT_EQ(U.Files[0].FailedPages[0].Code, cCodeUnreadable);
    EXPECT_EQ(U.Files[0].FailedPages[0].Reason, "page 2 is not in the page tree");

    // A page that exists but shows no text is no failure.
    const TJobRow Blank = Row("blank.pdf", 1);
    Engine.Docs[Blank.FileName].Pages = {u""};
    const TRunSummary B = Runner.CreatePDFDocument({Blank});
    EXPECT_TRUE(B.Files[0].FailedPages.empty());
    EXPECT_EQ(Page("blank", 1), "\xFF\xFE");
}

TEST_F(RunnerTest, AnUnwritablePageFailsItsFileAndTheRunGoesOn) {
    // A directory where page 2's file should go makes that write fail, even
    // for a user who may write anywhere.
    TLogObserver Log;
    bool First = true;
    Log.FOnStarted = [&](const std::u16string& Dir) {
        if (First) fs::create_directories(fs::path(UTF16ToUTF8(Dir)) / "2.txt");
        First = false;
    };
    Runner.SetObserver(&Log);
    const TRunSummary S = Runner.CreatePDFDocument({Row("a.pdf", 3), Row("b.pdf", 2)});

    EXPECT_EQ(Page("a", 1), "\xEF\xBB\xBFPage 1");
    EXPECT_FALSE(fs::exists(Out / "a" / "3.txt"));
    EXPECT_EQ(Entries(Out / "b"), (std::set<std::string>{"1.txt", "2.txt"}));
    EXPECT_EQ(S.Files[0].Code, cCodeWriteFailed);
    EXPECT_NE(S.Files[0].Reason.find("page 2"), std::string::npos);
    EXPECT_EQ(S.Files[0].PagesWritten, 1);
    EXPECT_FALSE(S.Files[1].Failed());
    EXPECT_EQ(S.FilesFailed, 1);
    EXPECT_EQ(Log.Log[2], "file-failed 0 500");
}

TEST_F(RunnerTest, AFolderThatCannotBeMadeFailsItsRowOnly) {
    // A plain file stands where the folder should go (plain files do not
    // make a name taken).
    fs::create_directories(Out);
    std::ofstream(Out / "clash") << "x";
    const TRunSummary S = Runner.CreatePDFDocument({Row("clash.pdf", 1), Row("fine.pdf", 1)});
    EXPECT_EQ(S.Files[0].Code, cCodeWriteFailed);
    EXPECT_NE(S.Files[0].Reason.find("cannot create folder"), std::string::npos);
    EXPECT_EQ(Entries(Out / "fine"), (std::set<std::string>{"1.txt"}));
    EXPECT_TRUE(Engine.Extracted.size() == 1 && Engine.Extracted[0].second == 1);
}

TEST_F(RunnerTest, PageWriterReplacesFoldersAndOptionsReachTheEngine) {
    struct TCollect : TPageWriter {
        std::vector<std::string> Got;
        std::u16string BeginFile(const TJobRow&) override { return u"<collected>"; }
        void WritePage(int Page, const std::u16string& Text) override {
            Got.push_back(std::to_string(Page) + "=" + UTF16ToUTF8(Text));
        }
    } Writer;
    Runner.SetPageWriter(&Writer);
    Runner.SetOptions(2);
    const TRunSummary S = Runner.CreatePDFDocument({Row("w.pdf", 2)});
    EXPECT_EQ(Writer.Got, (std::vector<std::string>{"1=Page 1", "2=Page 2"}));
    EXPECT_FALSE(fs::exists(Out));
    EXPECT_EQ(S.Files[0].OutputDir, u"<collected>");
    EXPECT_EQ(Engine.OptionsSeen, (std::vector<int>{2, 2}));
}

TEST_F(RunnerTest, FormsAndAnnotationsAreReadUnlessSwitchedOff) {
    // The engine starts with them off, as the facade does; the run's setting must reach the
    // caller's engine and every worker, and a run that does not set it reads them, also after
    // a run that switched them off on the same engine.
    Engine.MakesWorkers = true;
    const TJobRow Form = Row("form.pdf", 5);
    Engine.Docs[Form.FileName].FormText = u" [field]";
    enum TSet { sDefault, sOn, sOff };
    struct TCase {
        TSet Set;
        int Workers;
        bool Read;
    } Cases[] = {
        {sDefault, 1, true}, {sOff, 1, false}, {sDefault, 1, true}, {sOff, 3, false},
        {sDefault, 3, true}, {sOff, 3, false}, {sOn, 3, true},      {sOn, 1, true},
    };
    int N = 0;
    for (const TCase& C : Cases) {
        TConvertRunner R(Engine);
        const std::string Folder = "forms" + std::to_string(++N);
        R.SetOutputFolder(UTF8ToUTF16((Scratch.Path() / Folder).string()));
        R.SetWorkers(C.Workers);
        if (C.Set != sDefault) R.SetReadForms(C.Set == sOn);
        const TRunSummary S = R.CreatePDFDocument({Form});
        ASSERT_EQ(S.PagesWritten, 5) << N;
        for (int P = 1; P <= 5; ++P)
            EXPECT_EQ(ReadBytes(Scratch.Path() / Folder / "form" / (std::to_string(P) + ".txt")),
                      "\xEF\xBB\xBFPage " + std::to_string(P) + (C.Read ? " [field]" : ""))
                << "case " << N << ", page " << P;
    }
}

// The same job on worker threads and on the caller's thread alone must leave the same trace:
// folders and page files, observer calls in their order, the summary, and what a page writer
// receives, also when rows fail before, during and after their pages.
class RunnerWorkersTest : public RunnerTest {
protected:
    struct TTrace {
        std::vector<std::string> Log;
        std::vector<std::string> Written;
        std::map<std::string, std::string> Files;
        std::string Summary;
    };

    TJobList Job() {
        Engine.ExplainMissingPages = true;
        TJobList Rows = {Row("ten.pdf", 10), Row("three.pdf", 3, u"2-3")};
        TJobRow Missing;
        Missing.FileName = UTF8ToUTF16((Scratch.Path() / "in" / "gone.pdf").string());
        Missing.RangeText = u"1-4";
        Rows.push_back(Missing);
        Rows.push_back(Row("ten.pdf", 10, u"5-9"));
        TJobRow Locked = Row("locked.pdf", 3);
        Engine.Docs[Locked.FileName].Encrypted = true;
        Locked.Password = u"wrong";
        Rows.push_back(Locked);
        const TJobRow Raises = Row("raises.pdf", 12);
        Engine.Raising.insert({Raises.FileName, 5});
        Rows.push_back(Raises);
        Rows.push_back(Row("short.pdf", 12, u"1-20"));
        Rows.push_back(Row("long.pdf", 75));
        Rows.push_back(Row("one.pdf", 1));
        return Rows;
    }

    TTrace Run(const TJobList& Rows, int Workers, const std::string& Folder,
               TPageWriter* Writer = nullptr) {
        TConvertRunner R(Engine);
        const fs::path Dir = Scratch.Path() / Folder;
        R.SetOutputFolder(UTF8ToUTF16(Dir.string()));
        R.SetOutputEncoding(oeUnicode);
        R.SetWorkers(Workers);
        R.SetPageWriter(Writer);
        TLogObserver Log;
        R.SetObserver(&Log);
        const TRunSummary S = R.CreatePDFDocument(Rows);
        TTrace T;
        T.Log = Log.Log;
        for (const TFileResult& F : S.Files) {
            T.Summary += std::to_string(F.PagesWritten) + "/" + std::to_string(F.Code) + " " +
                         F.Reason + " [";
            for (const TPageFailure& P : F.FailedPages)
                T.Summary +=
                    std::to_string(P.Page) + ":" + std::to_string(P.Code) + ":" + P.Reason + " ";
            T.Summary += "]\n";
        }
        T.Files = Tree(Dir);
        return T;
    }
};

TEST_F(RunnerWorkersTest, FoldersAndPagesAsWithOneEngine) {
    const TJobList Rows = Job();
    const TTrace One = Run(Rows, 1, "one");
    const size_t OnCaller = Engine.Extracted.size();
    Engine.MakesWorkers = true;
    for (int Workers : {2, 3, 8}) {
        const TTrace Many = Run(Rows, Workers, "one");
        EXPECT_EQ(Many.Log, One.Log) << Workers;
        EXPECT_EQ(Many.Summary, One.Summary) << Workers;
        // The second run got folders "ten_2", ... so compare with a run of its own kind.
        fs::remove_all(Scratch.Path() / "one");
        const TTrace Fresh = Run(Rows, Workers, "one");
        EXPECT_EQ(Fresh.Files, One.Files) << Workers;
        fs::remove_all(Scratch.Path() / "one");
    }
    // The workers did the extracting, not the caller's engine.
    EXPECT_EQ(Engine.Extracted.size(), OnCaller);
    EXPECT_NE(One.Summary.find("engine out of memory"), std::string::npos);
    EXPECT_NE(One.Files.count("long/75.txt"), 0u);
}

TEST_F(RunnerWorkersTest, PageWriterSeesTheSameSequenceAndItsFailureStopsOnlyItsRow) {
    struct TCollect : TPageWriter {
        std::vector<std::string>* Got = nullptr;
        int Rows = 0;
        std::u16string BeginFile(const TJobRow&) override {
            ++Rows;
            return u"<out>";
        }
        void WritePage(int Page, const std::u16string& Text) override {
            Got->push_back(std::to_string(Rows) + "." + std::to_string(Page) + "=" +
                           UTF16ToUTF8(Text));
            // The eighth row's output breaks on its page 30.
            if (Rows == 8 && Page == 30) throw EConvertError("disk full");
        }
    };
    const TJobList Rows = Job();
    std::vector<std::string> GotOne, GotMany;
    TCollect W1;
    W1.Got = &GotOne;
    const TTrace One = Run(Rows, 1, "x", &W1);
    Engine.MakesWorkers = true;
    TCollect W3;
    W3.Got = &GotMany;
    const TTrace Many = Run(Rows, 3, "x", &W3);
    EXPECT_EQ(GotMany, GotOne);
    EXPECT_EQ(Many.Log, One.Log);
    EXPECT_EQ(Many.Summary, One.Summary);
    EXPECT_NE(One.Summary.find("disk full"), std::string::npos);
    EXPECT_EQ(GotOne.back(), "9.1=Page 1");
}

} // namespace
