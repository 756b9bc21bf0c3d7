// The command-line tool driven in-process with a scripted engine: what it
// writes where, its JSON, its exit statuses and its password handling.
#include <gtest/gtest.h>

#include "cli/CliApp.h"
#include "cli/CommandLine.h"
#include "cli/JsonWriter.h"
#include "core/CoreTestUtil.h"

using namespace Orvane;
using namespace CoreTest;

namespace {

// A stream the tool writes to and the test reads back.
class TCapture {
public:
    // The capture is a temporary file, so the tool writes through a real FILE* exactly as it would
    // to a console or a pipe.
    TCapture() : FFile(std::tmpfile()) {}
    ~TCapture() { std::fclose(FFile); }
    TCapture(const TCapture&) = delete;
    TCapture& operator=(const TCapture&) = delete;
    std::FILE* File() { return FFile; }
    // Returns everything written so far, not just what came since the last call, because it
    // rewinds to the start each time.
    std::string Text() {
        // Flushing first makes the tool's buffered writes visible to the read that follows.
        std::fflush(FFile);
        std::rewind(FFile);
        std::string S;
        char Buf[4096];
        size_t N;
        while ((N = std::fread(Buf, 1, sizeof Buf, FFile)) > 0) S.append(Buf, N);
        return S;
    }

private:
    std::FILE* FFile;
};

// Out and Err live as long as one test, so every Run in a test writes into the same two captures
// and their text builds up across runs.
class CliAppTest : public ::testing::Test {
protected:
    TScratchDir Scratch;
    TFakeEngine Engine;
    TCapture Out, Err;
    std::vector<std::string> Prompts; // what the user is asked
    // Answers are used from the front, one per prompt; once they run out the prompt reports that
    // the user gave nothing.
    std::vector<std::string> Answers; // what the user types, in turn
    bool Terminal = false;
    std::string OutDir;

    void SetUp() override { OutDir = (Scratch.Path() / "out").string(); }

    // The path Scratch.Touch returns is also the key the fake engine looks documents up by; the
    // tests below expect page N's text to be "Page N".
    std::string Pdf(const std::string& Name, int Pages) {
        const std::u16string P = Scratch.Touch(Name);
        Engine.Docs[P].Pages = NumberedPages(Pages);
        return UTF16ToUTF8(P);
    }
    std::string Locked(const std::string& Name, int Pages, const std::u16string& Pw) {
        const std::string P = Pdf(Name, Pages);
        // The key is rebuilt from the UTF-8 path, so it has to convert back to the same UTF-16
        // string Pdf stored.
        auto& D = Engine.Docs[UTF8ToUTF16(P)];
        D.Encrypted = true;
        D.UserPassword = Pw;
        return P;
    }

    // Each call builds a fresh TCliIO but points it at the fixture's shared captures and prompt
    // log.
    int Run(std::vector<std::string> Args) {
        TCliIO IO;
        IO.Out = Out.File();
        IO.Err = Err.File();
        IO.StdinTerminal = Terminal;
        // Every question is logged even when no answer is left, so a test can count how often the
        // tool asked.
        IO.Prompt = [this](const std::string& Prompt, std::string& Password) {
            Prompts.push_back(Prompt);
            if (Answers.empty()) return false;
            Password = Answers.front();
            Answers.erase(Answers.begin());
            return true;
        };
        return CliMain(Args, IO, &Engine);
    }

    // Only text ending in a newline counts as a line: "a\nb" gives {"a"}, so a missing final
    // newline shows up as a shorter vector.
    std::vector<std::string> Lines(const std::string& Text) {
        std::vector<std::string> L;
        size_t Start = 0, Nl;
        while ((Nl = Text.find('\n', Start)) != std::string::npos) {
            L.push_back(Text.substr(Start, Nl - Start));
            Start = Nl + 1;
        }
        return L;
    }
};

TEST_F(CliAppTest, ConvertsEachFileIntoItsOwnFolder) {
    const std::string A = Pdf("a.pdf", 3), B = Pdf("b.pdf", 1);
    EXPECT_EQ(Run({"-o", OutDir, "-e", "unicode-be", A, B, A}), cExitOk);
    // A is named twice; the second copy must not overwrite the first, so it gets the folder "a_1".
    EXPECT_EQ(Entries(OutDir), (std::set<std::string>{"a", "b", "a_1"}));
    EXPECT_EQ(Entries(OutDir + "/a_1"), (std::set<std::string>{"1.txt", "2.txt", "3.txt"}));
    // The literal is split after "\0 \0" so the "1" is not read as part of an octal escape; 14
    // bytes are the 2-byte FE FF mark plus "Page 1" as six 2-byte big-endian units.
    EXPECT_EQ(ReadBytes(OutDir + "/b/1.txt"), std::string("\xFE\xFF\0P\0a\0g\0e\0 \0"
                                                          "1",
                                                          14));
    EXPECT_EQ(Err.Text(), "");
    const std::vector<std::string> L = Lines(Out.Text());
    // Three per-file lines and one summary; 7 pages written is 3 + 1 + 3.
    ASSERT_EQ(L.size(), 4u);
    EXPECT_EQ(L[0], A + ": 3 pages -> " + OutDir + "/a");
    EXPECT_EQ(L[3], "3 files, 7 pages written");
}

TEST_F(CliAppTest, PageRangeAndPagesBeyondTheDocument) {
    const std::string A = Pdf("a.pdf", 4);
    // 3-6 of four pages: 3 and 4 are converted, 5-6 reported, never asked for.
    EXPECT_EQ(Run({"-q", "-o", OutDir, "--pages", "3-6", A}), cExitFailed);
    EXPECT_EQ(Entries(OutDir + "/a"), (std::set<std::string>{"3.txt", "4.txt"}));
    // Two extractions prove pages 5 and 6 were never asked of the engine, only reported.
    EXPECT_EQ(Engine.Extracted.size(), 2u);
    EXPECT_EQ(Out.Text(), "");
    EXPECT_EQ(Err.Text(),
              "pdf2text: " + A + ": pages 5-6 beyond the document, which has 4 pages (code 401)\n");
}

TEST_F(CliAppTest, JsonLines) {
    const std::string A = Pdf("a.pdf", 2);
    const std::string Gone = (Scratch.Path() / "gone.pdf").string();
    const std::string L = Locked("l.pdf", 1, u"pw");
    // No terminal and no password are given, so the locked file fails rather than prompting.
    EXPECT_EQ(Run({"--json", "-o", OutDir, A, Gone, L}), cExitFailed);
    const std::vector<std::string> J = Lines(Out.Text());
    ASSERT_EQ(J.size(), 3u);
    EXPECT_EQ(J[0], "{\"file\":\"" + A + "\",\"output_dir\":\"" + OutDir +
                        "/a\",\"pages_written\":2,\"failed_pages\":[],\"error\":null}");
    EXPECT_EQ(J[1], "{\"file\":\"" + Gone +
                        "\",\"output_dir\":null,\"pages_written\":0,\"failed_pages\":[],"
                        "\"error\":{\"code\":401,\"message\":\"no such file\"}}");
    EXPECT_EQ(J[2], "{\"file\":\"" + L +
                        "\",\"output_dir\":null,\"pages_written\":0,\"failed_pages\":[],"
                        "\"error\":{\"code\":404,\"message\":\"wrong password\"}}");
    // Each failure also on standard error.
    EXPECT_EQ(Lines(Err.Text()).size(), 2u);
}

TEST_F(CliAppTest, FailedPagesAreListed) {
    // The engine cannot deliver page 2: it is listed with its code, its file
    // holds only the byte-order mark, and the other pages are converted.
    const std::string A = Pdf("a.pdf", 3);
    // A subclass is needed because only ExtractPage changes; every other answer comes from the
    // scripted engine.
    struct TBrokenPage : TFakeEngine {
        TPageResult ExtractPage(const std::u16string& F, const std::u16string& P, int Page,
                                int Options) override {
            TPageResult R = TFakeEngine::ExtractPage(F, P, Page, Options);
            if (Page == 2) R = {u"", cCodeUnreadable, "broken \"content\""};
            return R;
        }
    } Broken;
    // Pdf registered the document in Engine, so its entry has to be copied into Broken or the file
    // would not be found.
    Broken.Docs = Engine.Docs;
    TCliIO IO;
    IO.Out = Out.File();
    IO.Err = Err.File();
    EXPECT_EQ(CliMain({"--json", "-o", OutDir, A}, IO, &Broken), cExitFailed);
    EXPECT_EQ(Out.Text(), "{\"file\":\"" + A + "\",\"output_dir\":\"" + OutDir +
                              "/a\",\"pages_written\":2,\"failed_pages\":[{\"page\":2,\"code\":401,"
                              "\"message\":\"broken \\\"content\\\"\"}],\"error\":null}\n");
    // Page 2 still gets a file, holding just the UTF-8 mark, but pages_written counts only the two
    // good pages.
    EXPECT_EQ(ReadBytes(OutDir + "/a/2.txt"), "\xEF\xBB\xBF");
    EXPECT_EQ(ReadBytes(OutDir + "/a/3.txt"), "\xEF\xBB\xBFPage 3");
    EXPECT_EQ(Err.Text(), "pdf2text: " + A + ": page 2: broken \"content\" (code 401)\n");
}

TEST_F(CliAppTest, StdoutGivesPagesWithFormFeeds) {
    const std::string A = Pdf("a.pdf", 2), B = Pdf("b.pdf", 1);
    Engine.Docs[UTF8ToUTF16(B)].Pages = {u"caf\u00E9\r\nline"};
    EXPECT_EQ(Run({"--stdout", "-e", "unicode", A, B}), cExitOk);
    // Every page, the last included, ends in a form feed; no byte-order mark is written, and
    // "\r\n" inside a page passes through untouched.
    EXPECT_EQ(Out.Text(), "Page 1\fPage 2\fcaf\xC3\xA9\r\nline\f");
    // With --stdout no folder named after a file is created.
    EXPECT_FALSE(fs::exists(Scratch.Path() / "a"));
    // The summary goes to standard error, out of the text's way.
    EXPECT_EQ(Lines(Err.Text()).back(), "2 files, 3 pages written");
}

TEST_F(CliAppTest, FormsAreReadUnlessNoForms) {
    // The scripted engine starts with forms off, as the facade does: the tool switches them
    // on, also for its workers, and --no-forms leaves them off.
    const std::string A = Pdf("a.pdf", 2);
    Engine.Docs[UTF8ToUTF16(A)].FormText = u" [stamp]";
    // Workers are switched on so that the -j 2 cases go through them rather than the tool's own
    // engine.
    Engine.MakesWorkers = true;
    const std::string With = "Page 1 [stamp]\fPage 2 [stamp]\f", Without = "Page 1\fPage 2\f";
    struct TCase {
        std::vector<std::string> Args;
        std::string Text;
    } Cases[] = {
        {{"--stdout", "-j", "1", A}, With},   {{"--stdout", "-j", "1", "--no-forms", A}, Without},
        {{"--stdout", "-j", "2", A}, With},   {{"--no-forms", "--stdout", "-j", "2", A}, Without},
        {{"--stdout", "--records", A}, With},
    };
    // A new capture per case keeps each case's output apart; standard error is shared, since only
    // exit status and text are checked.
    for (const TCase& C : Cases) {
        TCapture CaseOut;
        TCliIO IO;
        IO.Out = CaseOut.File();
        IO.Err = Err.File();
        std::string Joined;
        for (const std::string& Arg : C.Args) Joined += Arg + " ";
        EXPECT_EQ(CliMain(C.Args, IO, &Engine), cExitOk) << Joined;
        EXPECT_EQ(CaseOut.Text(), C.Text) << Joined;
    }
}

TEST_F(CliAppTest, ModeReachesTheEngineAndItsWorkers) {
    const std::string A = Pdf("a.pdf", 2);
    Engine.MakesWorkers = true;
    struct TCase {
        std::vector<std::string> Args;
        std::string Text;
    } Cases[] = {
        {{"--stdout", A}, "Page 1\fPage 2\f"},
        {{"--stdout", "--mode", "content", A}, "Page 1\fPage 2\f"},
        {{"--stdout", "-j", "1", "--mode=reading", A}, "Page 1 (order 1)\fPage 2 (order 1)\f"},
        {{"--stdout", "-j", "2", "--mode", "Layout", A}, "Page 1 (order 2)\fPage 2 (order 2)\f"},
    };
    for (const TCase& C : Cases) {
        TCapture CaseOut;
        TCliIO IO;
        IO.Out = CaseOut.File();
        IO.Err = Err.File();
        std::string Joined;
        for (const std::string& Arg : C.Args) Joined += Arg + " ";
        EXPECT_EQ(CliMain(C.Args, IO, &Engine), cExitOk) << Joined;
        EXPECT_EQ(CaseOut.Text(), C.Text) << Joined;
    }
}

TEST_F(CliAppTest, Info) {
    const std::string A = Pdf("a.pdf", 3);
    const std::string L = Locked("l.pdf", 2, u"pw");
    const std::string Junk = Pdf("junk.pdf", 0);
    Engine.Docs[UTF8ToUTF16(Junk)].Unreadable = true;
    // The one password opens L; A needs none and Junk is refused as unreadable, which alone makes
    // the run fail.
    EXPECT_EQ(Run({"--info", "--json", "--password", "pw", A, L, Junk}), cExitFailed);
    const std::vector<std::string> J = Lines(Out.Text());
    ASSERT_EQ(J.size(), 3u);
    EXPECT_EQ(J[0], "{\"file\":\"" + A + "\",\"pages\":3,\"encrypted\":false,\"error\":null}");
    EXPECT_EQ(J[1], "{\"file\":\"" + L + "\",\"pages\":2,\"encrypted\":true,\"error\":null}");
    EXPECT_EQ(J[2], "{\"file\":\"" + Junk +
                        "\",\"pages\":null,\"encrypted\":null,\"error\":{\"code\":401,"
                        "\"message\":\"not a PDF\"}}");
    // --info only opens documents: nothing is extracted and no folders appear.
    EXPECT_TRUE(Engine.Extracted.empty());
    EXPECT_FALSE(fs::exists(Scratch.Path() / "a"));

    TCapture Out2;
    TCliIO IO;
    IO.Out = Out2.File();
    IO.Err = Err.File();
    // Without --password, L cannot be opened, which is enough for a failed exit even though the
    // line is not an error.
    EXPECT_EQ(CliMain({"--info", A, L}, IO, &Engine), cExitFailed);
    EXPECT_EQ(Out2.Text(), A + ": 3 pages, not encrypted\n" + L +
                               ": encrypted, does not open without a password\n");
}

TEST_F(CliAppTest, Passwords) {
    const std::string L = Locked("l.pdf", 2, u"s3cret");
    const std::string M = Locked("m.pdf", 1, u"s3cret");
    // Not a terminal: no prompt, the file fails with 404.
    EXPECT_EQ(Run({"-o", OutDir, L}), cExitFailed);
    EXPECT_TRUE(Prompts.empty());
    EXPECT_NE(Err.Text().find("(code 404)"), std::string::npos);

    // A password file (first line only, line break dropped).
    const fs::path PwFile = Scratch.Path() / "pw.txt";
    std::ofstream(PwFile) << "s3cret\r\nsecond line\n";
    // The second line of the file is ignored and the "\r\n" after the first is stripped, so
    // "s3cret" alone is tried.
    EXPECT_EQ(Run({"-q", "-o", OutDir, "--password-file", PwFile.string(), L}), cExitOk);
    EXPECT_EQ(Entries(OutDir + "/l"), (std::set<std::string>{"1.txt", "2.txt"}));

    // At a terminal: wrong, then right; the next file that needs one is tried
    // with the typed password before anyone is asked again.
    Terminal = true;
    // "guess" fails, "s3cret" opens L, and M is then tried with "s3cret" first, so it never
    // prompts: both prompts name L.
    Answers = {"guess", "s3cret"};
    EXPECT_EQ(Run({"-o", OutDir, "--json", L, M}), cExitOk);
    EXPECT_EQ(Prompts,
              (std::vector<std::string>{"Password for " + L + ": ", "Password for " + L + ": "}));
    EXPECT_EQ(Entries(OutDir + "/m"), (std::set<std::string>{"1.txt"}));

    // Three wrong answers, and the file fails.
    Prompts.clear();
    // The tool stops after three tries, so the fourth answer, the right one, is never used.
    Answers = {"a", "b", "c", "s3cret"};
    EXPECT_EQ(Run({"-q", "-o", OutDir, L}), cExitFailed);
    EXPECT_EQ(Prompts.size(), 3u);

    // An empty answer gives up at once.
    Prompts.clear();
    Answers = {""};
    // The --password value is wrong; the empty answer to the one prompt that follows ends the
    // attempts at once.
    EXPECT_EQ(Run({"-q", "-o", OutDir, "--password", "hunter2", L}), cExitFailed);
    EXPECT_EQ(Prompts.size(), 1u);

    // The password never shows in anything the tool writes.
    for (const std::string& Text : {Out.Text(), Err.Text()}) {
        // Out and Err hold every run of this test, since Run reuses the same captures, so this
        // checks all of them together.
        for (const char* Pw : {"s3cret", "hunter2", "guess"})
            EXPECT_EQ(Text.find(Pw), std::string::npos) << Pw << " in " << Text;
    }
}

TEST_F(CliAppTest, UsageErrors) {
    const std::string A = Pdf("a.pdf", 1);
    const std::vector<std::vector<std::string>> Cases = {
        {},
        {"--bogus", A},
        {"-p", "0-2", A},
        {"-p", "3-2", A},
        {"-p", "x", A},
        {"-e", "latin1", A},
        {"-o", "", A},
        {"-o"},
        {"--stdout", "--json", A},
        {"--info", "--stdout", A},
        {"--password", "pw", "--password-file", "f", A},
        {"--password-file", (Scratch.Path() / "none.txt").string(), A},
        {"--quiet=yes", A},
        {"--no-forms=yes", A},
        {"--mode", "columns", A},
        {"--mode"},
    };
    for (const auto& Args : Cases) {
        std::string Joined;
        for (const std::string& A2 : Args) Joined += A2 + " ";
        EXPECT_EQ(Run(Args), cExitUsage) << Joined;
    }
    // No usage error gets as far as the engine, not even for the cases that name a real file.
    EXPECT_TRUE(Engine.Extracted.empty());
    // Not even a password given to a misspelt option is repeated.
    Run({"--pasword=topsecret", A});
    // The misspelt option is reported without its value.
    EXPECT_EQ(Err.Text().find("topsecret"), std::string::npos);
}

TEST(CommandLine, OptionForms) {
    TCommandLine C;
    std::string Error;
    // "-oout" gives the value attached to the option, and "--" ends the options, so "-odd.pdf" is
    // taken as a file.
    ASSERT_TRUE(ParseCommandLine(
        {"-oout", "--pages=2-5", "-e", "ANSI", "--records", "--", "-odd.pdf", "x.pdf"}, C, Error))
        << Error;
    EXPECT_EQ(C.OutputDir, "out");
    EXPECT_FALSE(C.AllPages);
    EXPECT_EQ(C.FirstPage, 2);
    EXPECT_EQ(C.LastPage, 5);
    EXPECT_EQ(C.Encoding, oeANSI);
    EXPECT_TRUE(C.Records);
    EXPECT_EQ(C.Files, (std::vector<std::string>{"-odd.pdf", "x.pdf"}));

    TCommandLine D;
    // A single page number sets both ends of the range; the other fields keep their defaults:
    // output to ".", UTF-8, forms read.
    ASSERT_TRUE(ParseCommandLine({"-p", "7", "a.pdf"}, D, Error));
    EXPECT_EQ(D.FirstPage, 7);
    EXPECT_EQ(D.LastPage, 7);
    EXPECT_EQ(D.OutputDir, ".");
    EXPECT_EQ(D.Encoding, oeUTF8);
    EXPECT_TRUE(D.ReadForms);
    TCommandLine E;
    // Options are also recognised when they come after the file names.
    ASSERT_TRUE(ParseCommandLine({"a.pdf", "--no-forms"}, E, Error));
    EXPECT_FALSE(E.ReadForms);
}

TEST(Json, StringsAreAlwaysValid) {
    EXPECT_EQ(JsonString("a\"b\\c\n\t\x01"), "\"a\\\"b\\\\c\\n\\t\\u0001\"");
    EXPECT_EQ(JsonString("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
    // A file name that is not UTF-8 still gives valid JSON.
    EXPECT_EQ(JsonString("bad\xFFname"), "\"bad\xEF\xBF\xBDname\"");
}

} // namespace
