// The built pdf2text program run on the PDF fixtures, as a user would run it.
// Conversions need the real engine; while the engine still answers "not
// implemented" those tests skip, and the ones that need no engine run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <map>

#include "core/CoreTestUtil.h"

using namespace CoreTest;

namespace {

// PDF_FIXTURES_DIR is a build-time macro; the trailing slash lets names be appended straight on.
const std::string cFixtures = PDF_FIXTURES_DIR "/cli/";

struct TRun {
    // Stays -1 when the program did not exit normally, for example on a signal.
    int Status = -1;
    std::string Out, Err;
};

// Wraps S in single quotes for a POSIX shell, so spaces and other specials are passed literally.
std::string Quoted(const std::string& S) {
    std::string Q = "'";
    // An embedded quote closes the quoting, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char C : S) Q += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Q + "'";
}

// Runs the program with standard input from /dev/null (so never a terminal).
TRun RunTool(const TScratchDir& Dir, const std::vector<std::string>& Args) {
    // Appended piece by piece: GCC 12 misjudges a literal added to a temporary string.
    std::string Cmd = "cd ";
    // The cd makes relative paths such as "-o out" or the default "." land inside the scratch
    // folder.
    Cmd.append(Quoted(Dir.Path().string())).append(" && ").append(Quoted(PDF2TEXT_BIN));
    for (const std::string& A : Args) Cmd.append(" ").append(Quoted(A));
    const fs::path Out = Dir.Path() / ".stdout", Err = Dir.Path() / ".stderr";
    // Output goes to files, not pipes, which keeps this a single std::system call; /dev/null on
    // input means no password prompt can ever wait.
    Cmd += " >" + Quoted(Out.string()) + " 2>" + Quoted(Err.string()) + " </dev/null";
    TRun R;
    const int Raw = std::system(Cmd.c_str());
    // std::system returns a wait status, so the exit code is taken out with the wait macros.
    R.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
    R.Out = ReadBytes(Out);
    R.Err = ReadBytes(Err);
    // The capture files are deleted afterwards so that checks on the folder's entries see only
    // what the tool itself wrote.
    fs::remove(Out);
    fs::remove(Err);
    return R;
}

bool Contains(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
}

TEST(CliEndToEnd, UsageHelpAndVersion) {
    TScratchDir Dir;
    const TRun None = RunTool(Dir, {});
    // Status 2 is the usage-error exit, as for a missing file list.
    EXPECT_EQ(None.Status, 2);
    EXPECT_TRUE(Contains(None.Err, "no PDF file given"));
    const TRun Bad = RunTool(Dir, {"--encoding", "latin1", cFixtures + "three-pages.pdf"});
    EXPECT_EQ(Bad.Status, 2);
    // A rejected option must stop the run before any output folder is made.
    EXPECT_TRUE(Entries(Dir.Path()).empty());
    const TRun Help = RunTool(Dir, {"--help"});
    EXPECT_EQ(Help.Status, 0);
    for (const char* Word :
         {"--output-dir", "--pages", "--encoding", "--password-file", "--stdout", "--records",
          "--no-forms", "--ocr", "--ocr-lang", "--info", "--json", "--quiet", "Exit status"})
        EXPECT_TRUE(Contains(Help.Out, Word)) << Word;
    const TRun Version = RunTool(Dir, {"--version"});
    EXPECT_EQ(Version.Status, 0);
    // rfind with position 0 only matches at the start, so this checks the output begins with
    // "pdf2text ".
    EXPECT_EQ(Version.Out.rfind("pdf2text ", 0), 0u);
}

TEST(CliEndToEnd, WhatIsNoDocumentFailsAndTheOthersGoOn) {
    TScratchDir Dir;
    // A folder named like a PDF has to fail with its own message, not pass as a document.
    fs::create_directory(Dir.Path() / "folder.pdf");
    const TRun R = RunTool(Dir, {"--json", "nothere.pdf", "folder.pdf", "also-missing.pdf"});
    // Exit 1 for failed files, and all three are still reported in order: one failure does not
    // stop the rest.
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Out,
              "{\"file\":\"nothere.pdf\",\"output_dir\":null,\"pages_written\":0,"
              "\"failed_pages\":[],\"error\":{\"code\":401,\"message\":\"no such file\"}}\n"
              "{\"file\":\"folder.pdf\",\"output_dir\":null,\"pages_written\":0,"
              "\"failed_pages\":[],\"error\":{\"code\":401,\"message\":\"a folder, not a "
              "file\"}}\n"
              "{\"file\":\"also-missing.pdf\",\"output_dir\":null,\"pages_written\":0,"
              "\"failed_pages\":[],\"error\":{\"code\":401,\"message\":\"no such file\"}}\n");
    EXPECT_TRUE(Contains(R.Err, "pdf2text: nothere.pdf: no such file (code 401)"));
    EXPECT_TRUE(Contains(R.Err, "pdf2text: folder.pdf: a folder, not a file (code 401)"));
    // --info reports the same cause, in its own wording, on standard output.
    const TRun Info = RunTool(Dir, {"--info", "folder.pdf"});
    EXPECT_EQ(Info.Status, 1);
    EXPECT_TRUE(Contains(Info.Out, "folder.pdf: cannot be read: a folder, not a file")) << Info.Out;
}

class CliWithEngine : public ::testing::Test {
protected:
    TScratchDir Dir;

    // A probe run decides whether the engine can read documents yet; if its JSON says "not
    // implemented", every test of this fixture is skipped.
    void SetUp() override {
        const TRun Probe = RunTool(Dir, {"--info", "--json", cFixtures + "three-pages.pdf"});
        if (Contains(Probe.Out, "not implemented"))
            GTEST_SKIP() << "the engine cannot read documents yet";
    }
    // Reads page N's file from the folder the tool created for a document under the scratch
    // folder.
    std::string Page(const std::string& Folder, int N) {
        return ReadBytes(Dir.Path() / Folder / (std::to_string(N) + ".txt"));
    }
};

TEST_F(CliWithEngine, ConvertsIntoNewFoldersOfPageFiles) {
    const std::string Three = cFixtures + "three-pages.pdf";
    // The same document twice must give two folders, the second with the "_1" suffix, as in the
    // in-process test.
    const TRun R = RunTool(Dir, {"-o", "out", Three, Three});
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(Entries(Dir.Path() / "out"), (std::set<std::string>{"three-pages", "three-pages_1"}));
    EXPECT_EQ(Entries(Dir.Path() / "out/three-pages"),
              (std::set<std::string>{"1.txt", "2.txt", "3.txt"}));
    const std::string Two = Page("out/three-pages_1", 2);
    // Page files start with the UTF-8 byte-order mark, the default encoding's output.
    EXPECT_EQ(Two.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_TRUE(Contains(Two, "Second page")) << Two;
    // The paths shown are relative to the scratch folder, as given on the command line.
    EXPECT_TRUE(Contains(R.Out, "3 pages -> out/three-pages_1"));

    // A range: only those pages.
    const TRun Range = RunTool(Dir, {"-p", "2-3", "-o", "ranged", Three});
    EXPECT_EQ(Range.Status, 0);
    EXPECT_EQ(Entries(Dir.Path() / "ranged/three-pages"),
              (std::set<std::string>{"2.txt", "3.txt"}));

    // Beyond the document: the pages that exist are converted, exit 1.
    const TRun Beyond = RunTool(Dir, {"-p", "3-5", "-o", "beyond", Three});
    // Pages 4 and 5 do not exist in a three-page file: page 3 is still converted, and the missing
    // ones fail the run.
    EXPECT_EQ(Beyond.Status, 1);
    EXPECT_EQ(Entries(Dir.Path() / "beyond/three-pages"), (std::set<std::string>{"3.txt"}));
    EXPECT_TRUE(Contains(Beyond.Err, "pages 4-5 beyond the document"));
}

TEST_F(CliWithEngine, EncodingsAndAPageWithoutText) {
    const std::string Accents = cFixtures + "accents.pdf";
    ASSERT_EQ(RunTool(Dir, {"-q", "-e", "ansi", "-o", "ansi", Accents}).Status, 0);
    const std::string Ansi = Page("ansi/accents", 1);
    // With the ANSI encoding the accented sample comes out as this plain text.
    EXPECT_TRUE(Contains(Ansi, "Cafe - \"naive\" resume")) << Ansi;
    // The page without text still gets a file, and in ANSI it is empty, with no mark at all.
    EXPECT_EQ(Page("ansi/accents", 2), "");
    EXPECT_TRUE(fs::exists(Dir.Path() / "ansi/accents/2.txt"));

    ASSERT_EQ(RunTool(Dir, {"-q", "-e", "utf8", "-o", "utf8", Accents}).Status, 0);
    EXPECT_TRUE(Contains(Page("utf8/accents", 1),
                         "Caf\xC3\xA9 \xE2\x80\x93 \xE2\x80\x9Cna\xC3\xAFve\xE2\x80\x9D"));
    // In UTF-8 the empty page holds only the three-byte mark; the Unicode encodings below hold
    // only their two-byte marks.
    EXPECT_EQ(Page("utf8/accents", 2), "\xEF\xBB\xBF");

    ASSERT_EQ(RunTool(Dir, {"-q", "-e", "unicode", "-o", "le", Accents}).Status, 0);
    const std::string Le = Page("le/accents", 1);
    EXPECT_EQ(Le.rfind("\xFF\xFE", 0), 0u);
    // The length is given explicitly because the literal contains NUL bytes; in little-endian
    // UTF-16 each character is followed by its zero high byte, é being E9 00.
    EXPECT_TRUE(Contains(Le, std::string("C\0a\0f\0\xE9\0", 8)));
    EXPECT_EQ(Page("le/accents", 2), "\xFF\xFE");

    ASSERT_EQ(RunTool(Dir, {"-q", "-e", "unicode-be", "-o", "be", Accents}).Status, 0);
    const std::string Be = Page("be/accents", 1);
    EXPECT_EQ(Be.rfind("\xFE\xFF", 0), 0u);
    // Big-endian puts the zero byte first, so the same text reads 00 43 ... 00 E9.
    EXPECT_TRUE(Contains(Be, std::string("\0C\0a\0f\0\xE9", 8)));
    EXPECT_EQ(Page("be/accents", 2), "\xFE\xFF");
}

TEST_F(CliWithEngine, Stdout) {
    const TRun R =
        RunTool(Dir, {"--stdout", cFixtures + "three-pages.pdf", cFixtures + "accents.pdf"});
    EXPECT_EQ(R.Status, 0) << R.Err;
    // Five form feeds: one after each of the three pages and each of the two accent pages.
    EXPECT_EQ(std::count(R.Out.begin(), R.Out.end(), '\f'), 5);
    // Standard output carries no byte-order mark, not even at the start.
    EXPECT_EQ(R.Out.rfind("\xEF\xBB\xBF", 0), std::string::npos);
    const size_t First = R.Out.find("First page"), Third = R.Out.find("Third page");
    EXPECT_TRUE(First != std::string::npos && Third != std::string::npos && First < Third);
    EXPECT_TRUE(Contains(R.Out, "Caf\xC3\xA9"));
    // The page without text is an empty page between two form feeds.
    EXPECT_EQ(R.Out.substr(R.Out.size() - 2), "\f\f");
    // --stdout writes no folders or files to disk.
    EXPECT_TRUE(Entries(Dir.Path()).empty());
}

TEST_F(CliWithEngine, JsonAndFailures) {
    const TRun R = RunTool(Dir, {"--json", "-o", "out", cFixtures + "three-pages.pdf",
                                 cFixtures + "not-a-pdf.pdf", cFixtures + "encrypted.pdf"});
    EXPECT_EQ(R.Status, 1);
    std::vector<std::string> Lines;
    // Splits into lines ended by '\n'; a last line without one is left out.
    for (size_t S = 0, N; (N = R.Out.find('\n', S)) != std::string::npos; S = N + 1)
        Lines.push_back(R.Out.substr(S, N - S));
    ASSERT_EQ(Lines.size(), 3u) << R.Out;
    EXPECT_EQ(Lines[0], "{\"file\":\"" + cFixtures +
                            "three-pages.pdf\",\"output_dir\":\"out/three-pages\","
                            "\"pages_written\":3,\"failed_pages\":[],\"error\":null}");
    // The JSON message for a non-PDF here reads "not a PDF file".
    EXPECT_TRUE(Contains(Lines[1], "\"error\":{\"code\":401,\"message\":\"not a PDF file\"}"))
        << Lines[1];
    // The encrypted fixture fails with 404 because no password was given and standard input is not
    // a terminal.
    EXPECT_TRUE(Contains(Lines[2], "\"error\":{\"code\":404,")) << Lines[2];
    EXPECT_TRUE(Contains(R.Err, "not-a-pdf.pdf: not a PDF file (code 401)")) << R.Err;
    EXPECT_TRUE(Contains(R.Err, "encrypted.pdf: "));
    // Only the document that converted leaves a folder; failed files leave none.
    EXPECT_EQ(Entries(Dir.Path() / "out"), (std::set<std::string>{"three-pages"}));
}

TEST_F(CliWithEngine, Passwords) {
    const std::string Locked = cFixtures + "encrypted.pdf";
    const TRun Wrong = RunTool(Dir, {"-o", "out", "--password", "not-it", Locked});
    EXPECT_EQ(Wrong.Status, 1);
    EXPECT_TRUE(Contains(Wrong.Err, "(code 404)")) << Wrong.Err;

    // The user password opens the document.
    const TRun User = RunTool(Dir, {"-o", "out", "--password", "user-pw", Locked});
    EXPECT_EQ(User.Status, 0) << User.Err;
    EXPECT_TRUE(Contains(Page("out/encrypted", 1), "First page"));

    std::ofstream(Dir.Path() / "pw") << "owner-pw\n";
    const TRun Owner = RunTool(Dir, {"-o", "out", "--password-file", "pw", Locked});
    EXPECT_EQ(Owner.Status, 0) << Owner.Err;
    // The owner password read from the file opens it too; out/encrypted already exists from the
    // previous run, so this lands in encrypted_1.
    EXPECT_TRUE(Contains(Page("out/encrypted_1", 3), "Third page"));

    const TRun Info = RunTool(
        Dir, {"--info", "--json", "--password", "user-pw", Locked, cFixtures + "three-pages.pdf"});
    // With the right password --info succeeds for both files, so the exit status is 0.
    EXPECT_EQ(Info.Status, 0);
    EXPECT_EQ(Info.Out, "{\"file\":\"" + Locked +
                            "\",\"pages\":3,\"encrypted\":true,\"error\":null}\n"
                            "{\"file\":\"" +
                            cFixtures +
                            "three-pages.pdf\",\"pages\":3,\"encrypted\":false,\"error\":null}\n");

    const TRun Missing = RunTool(Dir, {"--info", Locked});
    // Without a password the encrypted file cannot be described fully, and the run exits 1.
    EXPECT_EQ(Missing.Status, 1);
    EXPECT_TRUE(Contains(Missing.Out, "encrypted, does not open without a password"));

    // None of the passwords may appear in the output of any run that was given one.
    for (const TRun* Run : {&Wrong, &User, &Owner, &Info})
        for (const char* Pw : {"not-it", "user-pw", "owner-pw"}) {
            EXPECT_FALSE(Contains(Run->Out, Pw)) << Pw;
            EXPECT_FALSE(Contains(Run->Err, Pw)) << Pw;
        }
}

TEST_F(CliWithEngine, Records) {
    const TRun Plain = RunTool(Dir, {"--stdout", "-p", "1", cFixtures + "three-pages.pdf"});
    const TRun Records =
        RunTool(Dir, {"--stdout", "--records", "-p", "1", cFixtures + "three-pages.pdf"});
    EXPECT_EQ(Records.Status, 0) << Records.Err;
    EXPECT_TRUE(Contains(Records.Out, "First page"));
    // Records mode must change the output for the same page, while the page text still appears in
    // it.
    EXPECT_NE(Records.Out, Plain.Out);
}

TEST_F(CliWithEngine, NoFormsKeepsThePageContent) {
    // A document without forms or annotations reads the same with them switched off.
    const TRun Default = RunTool(Dir, {"--stdout", cFixtures + "three-pages.pdf"});
    const TRun NoForms = RunTool(Dir, {"--stdout", "--no-forms", cFixtures + "three-pages.pdf"});
    EXPECT_EQ(NoForms.Status, 0) << NoForms.Err;
    EXPECT_TRUE(Contains(NoForms.Out, "Second page"));
    // For a document without forms, --no-forms must not change a single byte.
    EXPECT_EQ(NoForms.Out, Default.Out);

    // A page with forms and annotations: their text by default, the page's own without.
    const std::string Forms = std::string(PDF_FIXTURES_DIR) + "/forms/forms-annotations.pdf";
    const TRun WithForms = RunTool(Dir, {"--stdout", Forms});
    const TRun Without = RunTool(Dir, {"--stdout", "--no-forms", Forms});
    EXPECT_EQ(WithForms.Status, 0) << WithForms.Err;
    EXPECT_TRUE(Contains(WithForms.Out, "Form text")) << WithForms.Out;
    EXPECT_TRUE(Contains(WithForms.Out, "Field value")) << WithForms.Out;
    // The default includes form text, field values and the escaped-key sample; --no-forms drops
    // the first two but keeps the page's own text.
    EXPECT_TRUE(Contains(WithForms.Out, "Escaped key")) << WithForms.Out;
    EXPECT_TRUE(Contains(Without.Out, "Page text")) << Without.Out;
    EXPECT_FALSE(Contains(Without.Out, "Form text")) << Without.Out;
    EXPECT_FALSE(Contains(Without.Out, "Field value")) << Without.Out;
}

TEST_F(CliWithEngine, ScannedPagesAreReadUnlessSwitchedOff) {
    const std::string Scans = std::string(PDF_FIXTURES_DIR) + "/ocr/scans.pdf";
    // Page 1 is a scan, page 10 has a text layer.
    const TRun Off = RunTool(Dir, {"--stdout", "-q", "--ocr", "off", "-p", "1", Scans});
    EXPECT_EQ(Off.Status, 0) << Off.Err;
    // With OCR off, the scanned page has no text: only the form feed that ends it.
    EXPECT_EQ(Off.Out, "\f");
    const TRun Layer = RunTool(Dir, {"--stdout", "-q", "--ocr", "off", "-p", "10", Scans});
    const TRun LayerAuto = RunTool(Dir, {"--stdout", "-q", "-p", "10", Scans});
    EXPECT_TRUE(Contains(Layer.Out, "committee"));
    // A page with a text layer reads the same whether OCR is off or left at its default.
    EXPECT_EQ(LayerAuto.Out, Layer.Out);

    const TRun Json = RunTool(Dir, {"--json", "-p", "1", Scans});
    EXPECT_EQ(Json.Status, 0) << Json.Err;
    // JSON lists which pages were read by OCR, and the page file holds the recognised text.
    EXPECT_TRUE(Contains(Json.Out, "\"ocr_pages\":[1]")) << Json.Out;
    EXPECT_TRUE(Contains(Page("scans", 1), "quarterly")) << Page("scans", 1);
    const TRun Summary = RunTool(Dir, {"-p", "1-2", Scans});
    EXPECT_TRUE(Contains(Summary.Out, "pages 1-2 read by OCR")) << Summary.Out;
    // Each worker has an engine of its own; the text comes out the same.
    const TRun One = RunTool(Dir, {"--stdout", "-q", "-j", "1", "-p", "5-7", Scans});
    const TRun Two = RunTool(Dir, {"--stdout", "-q", "-j", "2", "-p", "5-7", Scans});
    EXPECT_TRUE(Contains(One.Out, "bridge")) << One.Out;
    // Several workers must give the same recognised text as one.
    EXPECT_EQ(Two.Out, One.Out);

    // A missing model: a warning for each scanned page, the run and its exit status go on.
    const TRun Missing = RunTool(Dir, {"--stdout", "--ocr-lang", "zzq", "-p", "9-10", Scans});
    // A missing language model is only a warning: the exit stays 0.
    EXPECT_EQ(Missing.Status, 0);
    EXPECT_TRUE(Contains(Missing.Err, "page 9: warning: text recognition: language model "
                                      "\"zzq\" is not installed"))
        << Missing.Err;
    // Only scanned pages get the warning; page 10 has its own text layer and needs no model.
    EXPECT_FALSE(Contains(Missing.Err, "page 10"));
    EXPECT_TRUE(Contains(Missing.Out, "committee"));

    for (const std::vector<std::string>& Bad :
         {std::vector<std::string>{"--ocr", "sometimes", Scans},
          {"--ocr-lang", "eng+../x", Scans},
          {"--ocr-lang", "", Scans},
          {"--ocr-lang", "eng+", Scans}}) {
        const TRun R = RunTool(Dir, Bad);
        // Each bad OCR setting is a usage error whose message names the option, Bad[0].
        EXPECT_EQ(R.Status, 2) << Bad[1];
        EXPECT_TRUE(Contains(R.Err, Bad[0])) << R.Err;
    }
}

TEST_F(CliWithEngine, RightToLeftLinesInReadingOrder) {
    // Arabic (presentation forms, a ligature glyph of two letters) and Hebrew drawn left to
    // right as they stand on the page, with numbers and Latin words between them.
    const std::string Rtl = std::string(PDF_FIXTURES_DIR) + "/rtl/";
    const TRun R = RunTool(Dir, {"--stdout", "-q", Rtl + "rtl-lines.pdf"});
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Out, ReadBytes(Rtl + "rtl-lines.txt"));
    // Records keep the glyphs as drawn, the ligature's letters as its font maps them.
    const TRun Records =
        RunTool(Dir, {"--stdout", "-q", "--records", "-p", "3", Rtl + "rtl-lines.pdf"});
    // In records mode the glyphs keep the order they were drawn in, which differs from the logical
    // order of the plain text file.
    EXPECT_TRUE(Contains(Records.Out, "\"\uFEFC\uFEDB \uFEFB \u0645\u0644\u0627\u0633\""))
        << Records.Out;

    // Reading order and layout build their lines from the placed glyphs, left to right as
    // the page shows them; each line comes out in logical order as in content order, points
    // after their letters also where the glyphs were drawn leftwards; blank lines and the
    // layout's spacing aside.
    auto PageLines = [](const std::string& Text) {
        // The result starts with one page, and every form feed opens the next one, so text ending
        // in "\f" leaves an empty last page.
        std::vector<std::vector<std::string>> Pages(1);
        size_t Start = 0;
        while (Start < Text.size()) {
            // "\r" and "\n" each end a line, so a "\r\n" pair yields an extra empty line, which is
            // dropped below.
            size_t End = Text.find_first_of("\r\n\f", Start);
            if (End == std::string::npos) End = Text.size();
            std::string Line = Text.substr(Start, End - Start);
            Line.erase(0, Line.find_first_not_of(' '));
            // Runs of spaces become single spaces, after the leading spaces are removed: "  a  b"
            // becomes "a b"; trailing spaces stay.
            Line.erase(std::unique(Line.begin(), Line.end(),
                                   [](char A, char B) { return A == ' ' && B == ' '; }),
                       Line.end());
            if (!Line.empty()) Pages.back().push_back(Line);
            if (End < Text.size() && Text[End] == '\f') Pages.emplace_back();
            Start = End + 1;
        }
        return Pages;
    };
    // The expected text file is normalised the same way, so layout spacing and blank lines do not
    // cause differences.
    const auto Want = PageLines(ReadBytes(Rtl + "rtl-lines.txt"));
    ASSERT_GE(Want.size(), 5u);
    for (const char* Mode : {"reading", "layout"}) {
        const TRun M = RunTool(Dir, {"--stdout", "-q", "--mode", Mode, Rtl + "rtl-lines.pdf"});
        EXPECT_EQ(M.Status, 0) << M.Err;
        const auto Got = PageLines(M.Out);
        ASSERT_GE(Got.size(), 5u) << Mode;
        // Only the first five pages are compared, the count both sides were checked to have.
        for (size_t Page = 0; Page < 5; ++Page)
            EXPECT_EQ(Got[Page], Want[Page]) << Mode << Page + 1;
    }
}

// Pages extracted on several workers come out byte for byte as on one: every PDF fixture
// (the hostile ones have suites of their own) and, when the public corpus is beside the
// project, documents of many pages with object streams, encryption, composite fonts and a
// damaged cross-reference table.
TEST_F(CliWithEngine, WorkersGiveTheSameOutputAsOne) {
    // Collects every fixture except the hostile and the OCR ones as input for one long run.
    std::vector<std::string> Files;
    for (const auto& E : fs::recursive_directory_iterator(PDF_FIXTURES_DIR))
        // Scans take seconds a page to recognise; their own test compares workers on a few.
        if (E.path().extension() == ".pdf" &&
            E.path().string().find("/hostile/") == std::string::npos &&
            E.path().string().find("/ocr/") == std::string::npos)
            Files.push_back(E.path().string());
    // Sorted because directory iteration order is unspecified, and the two runs must be given
    // files in the same order.
    std::sort(Files.begin(), Files.end());
    for (const char* Id :
         {"deb-tl-lang-japanese-pxrubrica", "pdfplumber-chelsea-pdta", "opf-303226",
          "pdfminer-dmca", "pymupdf-test-3820", "qpdf-v4", "pdfjs-tamreview"}) {
        const fs::path Corpus =
            fs::path(PDF_SHARED_DIR) / "corpus/files" / (std::string(Id) + ".pdf");
        // Corpus documents are added only when the shared folder exists, so the test runs without
        // it.
        if (fs::exists(Corpus)) Files.push_back(Corpus.string());
    }

    // Builds the argument list: the given options, then "-j" and the job count, then every
    // collected file.
    auto With = [&](std::vector<std::string> Args, const char* Jobs) {
        Args.insert(Args.end(), {"-j", Jobs});
        Args.insert(Args.end(), Files.begin(), Files.end());
        return Args;
    };
    const TRun One = RunTool(Dir, With({"-q", "--stdout"}, "1"));
    const TRun Three = RunTool(Dir, With({"-q", "--stdout"}, "3"));
    EXPECT_EQ(Three.Status, One.Status);
    // Compared with == so that a failure prints the two sizes, not both whole outputs.
    EXPECT_TRUE(Three.Out == One.Out) << Three.Out.size() << " bytes vs " << One.Out.size();
    EXPECT_EQ(Three.Err, One.Err);

    TScratchDir Other;
    const TRun JsonOne = RunTool(Dir, With({"--json", "-e", "unicode", "-o", "out"}, "1"));
    // Each JSON run gets its own scratch folder, so both "out" trees start empty and can be
    // compared as wholes.
    const TRun JsonTwo = RunTool(Other, With({"--json", "-e", "unicode", "-o", "out"}, "2"));
    EXPECT_EQ(JsonTwo.Out, JsonOne.Out);
    EXPECT_EQ(JsonTwo.Err, JsonOne.Err);
    EXPECT_TRUE(Tree(Other.Path() / "out") == Tree(Dir.Path() / "out"));
}

} // namespace

TEST(CliEndToEnd, DamagedFilesConvertAndSaySo) {
    // Damaged copies of a good file, as mail gateways, download scripts and cut transfers
    // leave them: each converts to the good file's text, exit 0, and the user is told.
    TScratchDir Dir;
    const std::string Good = ReadBytes(cFixtures + "three-pages.pdf");
    // Position just after the first line, the file header, where extra bytes are inserted below.
    const size_t Line = Good.find('\n') + 1;
    // Junk prepended, five bytes inserted after the header, and the tail cut from the last "xref"
    // on: each moves or breaks the byte offsets the file records.
    const std::map<std::string, std::string> Damaged = {
        {"junk.pdf", "From: gateway\r\nX-Scanned: clean\r\n\r\n" + Good},
        {"shifted.pdf", Good.substr(0, Line) + "%%%%\n" + Good.substr(Line)},
        {"cut.pdf", Good.substr(0, Good.rfind("xref"))},
    };
    const TRun Intact = RunTool(Dir, {"--stdout", "-q", cFixtures + "three-pages.pdf"});
    ASSERT_EQ(Intact.Status, 0);
    // The undamaged original must not trigger the warning, or the checks below would prove
    // nothing.
    EXPECT_FALSE(Contains(Intact.Err, "damaged"));
    for (const auto& [Name, Bytes] : Damaged) {
        SCOPED_TRACE(Name);
        {
            // The stream is closed at the end of this block, so the file is complete on disk
            // before the tool reads it.
            std::ofstream F(Dir.Path() / Name, std::ios::binary);
            F << Bytes;
        }
        const TRun Text = RunTool(Dir, {"--stdout", Name});
        EXPECT_EQ(Text.Status, 0);
        // The repaired file must give exactly the text of the intact one.
        EXPECT_EQ(Text.Out, Intact.Out);
        EXPECT_TRUE(Contains(Text.Err, Name + ": warning: damaged file")) << Text.Err;
        const TRun Json = RunTool(Dir, {"--json", "-o", "out", Name});
        EXPECT_EQ(Json.Status, 0);
        EXPECT_TRUE(Contains(Json.Out, "\"pages_written\":3,\"failed_pages\":[],\"error\":null,"
                                       "\"repaired\":true}"))
            << Json.Out;
        // --info reports the repair too, together with the full page count.
        const TRun Info = RunTool(Dir, {"--info", "--json", Name});
        EXPECT_TRUE(Contains(Info.Out, "\"pages\":3,") && Contains(Info.Out, "\"repaired\":true"))
            << Info.Out;
    }
}
