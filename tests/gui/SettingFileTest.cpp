// The settings file: its exact shape, the reading rules, the rewrite that
// keeps foreign content, and the default output folder.
#include <fstream>
#include <string>

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include "core/CoreTestUtil.h"
#include "gui/ProductInfo.h"
#include "gui/SettingFile.h"

namespace {

using CoreTest::ReadBytes;
using CoreTest::TScratchDir;
using Orvane::ReadSettingFile;
using Orvane::WriteSettingFile;

// Converts a std::filesystem path to a QString through its narrow string form, so the Qt-side
// calls get the same path the std streams use.
QString Q(const std::filesystem::path& P) {
    return QString::fromStdString(P.string());
}

// Writes the bytes exactly as given, in binary mode so no newline translation happens, creating or
// truncating the file. The temporary stream is destroyed at the end of the statement, so the file
// is flushed and closed before the next call reads it.
void WriteText(const std::filesystem::path& P, const std::string& Text) {
    std::ofstream(P, std::ios::binary) << Text;
}

// A new file must come out byte for byte in the fixed layout: CRLF line ends, tab indentation,
// OutputFolder before OutFormat.
TEST(SettingFile, NewFileHasTheSevenLineShapeAndReadsBack) {
    TScratchDir Dir;
    const auto File = Dir.Path() / "Setting.xml";
    // Every character that needs an entity, and some that need UTF-8.
    const QString Folder = QString::fromUtf8("/data/R&D <\"new\"> 'ünïcødé'");
    // With three arguments, only the folder and the format are given, so the switches covered by
    // later tests stay at values that add no elements.
    ASSERT_TRUE(WriteSettingFile(Q(File), Folder, 2));
    // All five XML special characters are written as named entities, while the non-ASCII
    // characters stay raw UTF-8 bytes with no character references.
    EXPECT_EQ(ReadBytes(File),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<profile>\r\n"
              "\t<Setting>\r\n"
              "\t\t<OutputFolder>/data/R&amp;D &lt;&quot;new&quot;&gt; "
              "&apos;\xc3\xbcn\xc3\xaf\x63\xc3\xb8\x64\xc3\xa9&apos;</OutputFolder>\r\n"
              "\t\t<OutFormat>2</OutFormat>\r\n"
              "\t</Setting>\r\n"
              "</profile>\r\n");
    // The reader must undo every entity so the round trip yields the same QString it was given.
    const Orvane::TSettingValues Back = ReadSettingFile(Q(File));
    EXPECT_TRUE(Back.Found);
    EXPECT_EQ(Back.OutputFolder, Folder);
    EXPECT_EQ(Back.OutFormat, 2);

    // Both values are written every time, empty and -1 included.
    ASSERT_TRUE(WriteSettingFile(Q(File), QString(), -1));
    // An empty folder is still an open and close tag pair, never a self-closing element. The -1
    // format is written literally rather than being left out.
    EXPECT_EQ(ReadBytes(File), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                               "<profile>\r\n"
                               "\t<Setting>\r\n"
                               "\t\t<OutputFolder></OutputFolder>\r\n"
                               "\t\t<OutFormat>-1</OutFormat>\r\n"
                               "\t</Setting>\r\n"
                               "</profile>\r\n");
}

// Rewriting an existing file updates values in place and keeps everything it does not own.
TEST(SettingFile, RewriteKeepsCommentsElementsAndDeclaration) {
    TScratchDir Dir;
    const auto File = Dir.Path() / "Setting.xml";
    // The hand-written input uses single-quoted declaration attributes, a comment, a foreign
    // element, two-space indentation and bare LF line ends.
    WriteText(File, "<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n"
                    "<!-- written by hand -->\n"
                    "<profile>\n"
                    "  <Window left=\"10\" top=\"20\"/>\n"
                    "  <Setting>\n"
                    "    <OutFormat>2</OutFormat>\n"
                    "    <Recent>a &amp; b</Recent>\n"
                    "  </Setting>\n"
                    "</profile>\n");
    ASSERT_TRUE(WriteSettingFile(Q(File), QStringLiteral("/out"), 3));
    // The declaration keeps its encoding spelling and standalone attribute but gets double quotes.
    // The whole file is re-indented with tabs and CRLF. OutFormat changes where it stands, Recent
    // keeps its entity, and the missing OutputFolder is appended as the last child of Setting.
    EXPECT_EQ(ReadBytes(File), "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n"
                               "<!-- written by hand -->\r\n"
                               "<profile>\r\n"
                               "\t<Window left=\"10\" top=\"20\"/>\r\n"
                               "\t<Setting>\r\n"
                               "\t\t<OutFormat>3</OutFormat>\r\n"
                               "\t\t<Recent>a &amp; b</Recent>\r\n"
                               "\t\t<OutputFolder>/out</OutputFolder>\r\n"
                               "\t</Setting>\r\n"
                               "</profile>\r\n");

    // A file without "Setting" gains one; mixed content stays as it was.
    WriteText(File, "<profile><Note>keep <b>this</b> text</Note></profile>");
    // This input has no declaration, so none is added to the output. The new Setting goes after
    // the root's last existing child.
    ASSERT_TRUE(WriteSettingFile(Q(File), QStringLiteral("/o"), 0));
    // Note holds mixed text and elements, so it stays on a single line instead of being
    // re-indented.
    EXPECT_EQ(ReadBytes(File), "<profile>\r\n"
                               "\t<Note>keep <b>this</b> text</Note>\r\n"
                               "\t<Setting>\r\n"
                               "\t\t<OutputFolder>/o</OutputFolder>\r\n"
                               "\t\t<OutFormat>0</OutFormat>\r\n"
                               "\t</Setting>\r\n"
                               "</profile>\r\n");
}

TEST(SettingFile, ReadingRules) {
    // Each case gives its input together with the expected Found flag, folder and format.
    struct TCase {
        const char* Name;
        // A null Xml means no file is written at all.
        const char* Xml; // nullptr: no file at all
        bool Found;
        const char* Folder;
        int Format;
    };
    // Whenever no usable Setting exists, the result is Found false, an empty folder and format -1.
    // Setting is searched only below the root, depth-first, so a nested one beats a later sibling.
    // Values are taken only from direct children of Setting. OutFormat is parsed strictly: a
    // leading space, letters, or a number too large for an int give -1, but an in-integer value
    // such as 7 is passed on unchecked. CDATA is read as plain text.
    const TCase Cases[] = {
        {"no file", nullptr, false, "", -1},
        {"not XML", "this is not xml <<<", false, "", -1},
        {"empty file", "", false, "", -1},
        {"no Setting", "<profile><Other/></profile>", false, "", -1},
        {"the root does not count", "<Setting><OutFormat>1</OutFormat></Setting>", false, "", -1},
        {"plain",
         "<profile><Setting><OutputFolder>/a</OutputFolder><OutFormat>1</OutFormat>"
         "</Setting></profile>",
         true, "/a", 1},
        {"first Setting depth-first",
         "<profile><G><Setting><OutputFolder>/deep</OutputFolder></Setting></G>"
         "<Setting><OutputFolder>/late</OutputFolder></Setting></profile>",
         true, "/deep", -1},
        {"only direct children",
         "<profile><Setting><X><OutFormat>2</OutFormat></X></Setting></profile>", true, "", -1},
        {"out of range is passed on",
         "<profile><Setting><OutFormat>7</OutFormat></Setting></profile>", true, "", 7},
        {"not a number", "<profile><Setting><OutFormat>x</OutFormat></Setting></profile>", true, "",
         -1},
        {"spaces are no number", "<profile><Setting><OutFormat> 1</OutFormat></Setting></profile>",
         true, "", -1},
        {"too large", "<profile><Setting><OutFormat>99999999999</OutFormat></Setting></profile>",
         true, "", -1},
        {"empty folder", "<profile><Setting><OutputFolder></OutputFolder></Setting></profile>",
         true, "", -1},
        {"entities and CDATA",
         "<profile><Setting><OutputFolder><![CDATA[/a&b]]></OutputFolder></Setting></profile>",
         true, "/a&b", -1},
    };
    // Every case gets a fresh scratch folder, so no case can see another case's file. SCOPED_TRACE
    // names the case in any failure message.
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TScratchDir Dir;
        const auto File = Dir.Path() / "Setting.xml";
        if (C.Xml) WriteText(File, C.Xml);
        const Orvane::TSettingValues V = ReadSettingFile(Q(File));
        EXPECT_EQ(V.Found, C.Found);
        EXPECT_EQ(V.OutputFolder, QString::fromUtf8(C.Folder));
        EXPECT_EQ(V.OutFormat, C.Format);
    }
}

// A file written for output folder "/o" and format 3, around the elements the switches add.
constexpr char cSevenLineHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                  "<profile>\r\n"
                                  "\t<Setting>\r\n"
                                  "\t\t<OutputFolder>/o</OutputFolder>\r\n"
                                  "\t\t<OutFormat>3</OutFormat>\r\n";
// Tests place the optional switch elements between the head and this tail; the tail closes Setting
// and profile.
constexpr char cSevenLineTail[] = "\t</Setting>\r\n"
                                  "</profile>\r\n";

TEST(SettingFile, ReadFormsIsAddedWhenSwitchedOffAndKeptOnceThere) {
    TScratchDir Dir;
    const auto File = Dir.Path() / "Setting.xml";
    const std::string Head = cSevenLineHead;
    const std::string Tail = cSevenLineTail;
    // Left at the default, a new file has the seven lines it always had.
    ASSERT_TRUE(WriteSettingFile(Q(File), QStringLiteral("/o"), 3, true));
    EXPECT_EQ(ReadBytes(File), Head + Tail);
    // A file with no ReadForms element reads as forms on.
    EXPECT_TRUE(ReadSettingFile(Q(File)).ReadForms);

    // Switched off: one more element after the others, which keep their lines.
    ASSERT_TRUE(WriteSettingFile(Q(File), QStringLiteral("/o"), 3, false));
    // Switching ReadForms off appends it after OutFormat, and the earlier lines are unchanged.
    EXPECT_EQ(ReadBytes(File), Head + "\t\t<ReadForms>0</ReadForms>\r\n" + Tail);
    Orvane::TSettingValues Back = ReadSettingFile(Q(File));
    EXPECT_FALSE(Back.ReadForms);
    EXPECT_EQ(Back.OutputFolder, QStringLiteral("/o"));
    EXPECT_EQ(Back.OutFormat, 3);

    // Switched on again, the element stays and says so.
    ASSERT_TRUE(WriteSettingFile(Q(File), QStringLiteral("/o"), 3, true));
    // Once the element exists, switching back on rewrites it to 1 rather than removing it.
    EXPECT_EQ(ReadBytes(File), Head + "\t\t<ReadForms>1</ReadForms>\r\n" + Tail);
    EXPECT_TRUE(ReadSettingFile(Q(File)).ReadForms);

    // An element a user moved stays where it is.
    WriteText(File, "<profile><Setting><ReadForms>1</ReadForms><OutFormat>1</OutFormat>"
                    "</Setting></profile>");
    // The existing ReadForms is updated where the user put it and OutFormat is changed from 1 to
    // 2. Only the missing OutputFolder is appended at the end.
    ASSERT_TRUE(WriteSettingFile(Q(File), QStringLiteral("/p"), 2, false));
    EXPECT_EQ(ReadBytes(File), "<profile>\r\n"
                               "\t<Setting>\r\n"
                               "\t\t<ReadForms>0</ReadForms>\r\n"
                               "\t\t<OutFormat>2</OutFormat>\r\n"
                               "\t\t<OutputFolder>/p</OutputFolder>\r\n"
                               "\t</Setting>\r\n"
                               "</profile>\r\n");
}

TEST(SettingFile, TextOrderIsAddedOnceChangedAndReadBack) {
    TScratchDir Dir;
    const auto File = Dir.Path() / "Setting.xml";
    const std::string Head = cSevenLineHead;
    const std::string Tail = cSevenLineTail;
    // Content order, the default, leaves the file as it always was.
    ASSERT_TRUE(WriteSettingFile(Q(File), QStringLiteral("/o"), 3, true, 0));
    EXPECT_EQ(ReadBytes(File), Head + Tail);
    EXPECT_EQ(ReadSettingFile(Q(File)).TextOrder, 0);

    // When both values differ from their defaults, the two elements are appended in argument
    // order: ReadForms, then TextOrder.
    ASSERT_TRUE(WriteSettingFile(Q(File), QStringLiteral("/o"), 3, false, 1));
    EXPECT_EQ(ReadBytes(File),
              Head + "\t\t<ReadForms>0</ReadForms>\r\n\t\t<TextOrder>1</TextOrder>\r\n" + Tail);
    EXPECT_EQ(ReadSettingFile(Q(File)).TextOrder, 1);

    // Back to content order, the element stays and says so.
    ASSERT_TRUE(WriteSettingFile(Q(File), QStringLiteral("/o"), 3, false, 0));
    EXPECT_EQ(ReadBytes(File),
              Head + "\t\t<ReadForms>0</ReadForms>\r\n\t\t<TextOrder>0</TextOrder>\r\n" + Tail);

    // A value nobody wrote is content order.
    for (const char* Value : {"3", "-1", "reading", " 1"}) {
        WriteText(File, std::string("<profile><Setting><TextOrder>") + Value +
                            "</TextOrder></Setting></profile>");
        EXPECT_EQ(ReadSettingFile(Q(File)).TextOrder, 0) << Value;
    }
    WriteText(File, "<profile><Setting><TextOrder>2</TextOrder></Setting></profile>");
    EXPECT_EQ(ReadSettingFile(Q(File)).TextOrder, 2);
}

TEST(SettingFile, RecogniseScansFollowsTheSameRule) {
    TScratchDir Dir;
    const auto File = Dir.Path() / "Setting.xml";
    const std::string Head = cSevenLineHead;
    const std::string Tail = cSevenLineTail;
    // Here the fifth argument is a bool literal, so overload resolution picks the RecogniseScans
    // overload rather than the int TextOrder one. That is why true adds no TextOrder element.
    ASSERT_TRUE(WriteSettingFile(Q(File), QStringLiteral("/o"), 3, true, true));
    EXPECT_EQ(ReadBytes(File), Head + Tail);
    EXPECT_TRUE(ReadSettingFile(Q(File)).RecogniseScans);
    ASSERT_TRUE(WriteSettingFile(Q(File), QStringLiteral("/o"), 3, true, false));
    // Turning RecogniseScans off appends it. ReadForms is still absent and reads as on.
    EXPECT_EQ(ReadBytes(File), Head + "\t\t<RecogniseScans>0</RecogniseScans>\r\n" + Tail);
    EXPECT_FALSE(ReadSettingFile(Q(File)).RecogniseScans);
    EXPECT_TRUE(ReadSettingFile(Q(File)).ReadForms);
    // Once there it stays, and the other switch is added after it.
    ASSERT_TRUE(WriteSettingFile(Q(File), QStringLiteral("/o"), 3, false, true));
    // RecogniseScans keeps its place and the newly needed ReadForms is appended after it.
    EXPECT_EQ(ReadBytes(File), Head + "\t\t<RecogniseScans>1</RecogniseScans>\r\n" +
                                   "\t\t<ReadForms>0</ReadForms>\r\n" + Tail);
    const Orvane::TSettingValues Back = ReadSettingFile(Q(File));
    EXPECT_TRUE(Back.RecogniseScans);
    EXPECT_FALSE(Back.ReadForms);
    // The overload without the switch takes it as on.
    WriteText(File, "<profile><Setting><RecogniseScans>0</RecogniseScans></Setting></profile>");
    // This four-argument call has no RecogniseScans parameter and treats it as on, so an existing
    // 0 no longer reads as off.
    ASSERT_TRUE(WriteSettingFile(Q(File), QStringLiteral("/o"), 3, true));
    EXPECT_TRUE(ReadSettingFile(Q(File)).RecogniseScans);
}

TEST(SettingFile, ReadFormsReadingRules) {
    // Only a plain 0 switches the forms off; a file from before the setting, or a value
    // nobody wrote, reads them.
    const struct {
        const char* Xml;
        bool ReadForms;
    } Cases[] = {
        {"<profile><Setting><OutFormat>1</OutFormat></Setting></profile>", true},
        {"<profile><Setting><ReadForms>0</ReadForms></Setting></profile>", false},
        {"<profile><Setting><ReadForms>1</ReadForms></Setting></profile>", true},
        {"<profile><Setting><ReadForms>false</ReadForms></Setting></profile>", true},
        {"<profile><Setting><ReadForms> 0</ReadForms></Setting></profile>", true},
        {"<profile><Setting><ReadForms></ReadForms></Setting></profile>", true},
        {"<profile><Setting><X><ReadForms>0</ReadForms></X></Setting></profile>", true},
        {"<profile><ReadForms>0</ReadForms></profile>", true},
        {"not xml", true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Xml);
        TScratchDir Dir;
        const auto File = Dir.Path() / "Setting.xml";
        WriteText(File, C.Xml);
        EXPECT_EQ(ReadSettingFile(Q(File)).ReadForms, C.ReadForms);
    }
}

TEST(SettingFile, DamagedFileIsReplacedAndUnwritablePlaceReported) {
    TScratchDir Dir;
    const auto File = Dir.Path() / "Setting.xml";
    // The Setting element is left unclosed, so the file cannot be parsed.
    WriteText(File, "<profile><Setting>");
    // The unreadable content is not preserved; the write produces a fresh file whose values read
    // back.
    ASSERT_TRUE(WriteSettingFile(Q(File), QStringLiteral("/x"), 1));
    const Orvane::TSettingValues V = ReadSettingFile(Q(File));
    EXPECT_TRUE(V.Found);
    EXPECT_EQ(V.OutputFolder, QStringLiteral("/x"));

    // A plain file stands where the folder would have to be.
    WriteText(Dir.Path() / "blocker", "x");
    // Error is filled only on failure, through the overload that takes a QString pointer.
    QString Error;
    // The parent of the target path is a regular file, so no folder can be created there. The call
    // must return false with a message.
    EXPECT_FALSE(WriteSettingFile(Q(Dir.Path() / "blocker" / "Setting.xml"), QString(), 0, &Error));
    EXPECT_FALSE(Error.isEmpty());
}

TEST(SettingFile, DefaultOutputFolder) {
    const QString Name = QString::fromUtf8(Orvane::cProductName);
    TScratchDir Dir;
    const QString Docs = Q(Dir.Path() / "Documents");
    const QString Home = Q(Dir.Path());

    // Made under the documents folder, with its missing parents.
    EXPECT_EQ(Orvane::GetDefaultOutputFolder(Docs, Home), QDir(Docs).filePath(Name));
    EXPECT_TRUE(QFileInfo(QDir(Docs).filePath(Name)).isDir());

    // No documents folder known, or none that can be made: the home folder.
    TScratchDir Other;
    // Documents exists as a regular file, so the folder cannot be made there, and the product
    // folder is created under the home path instead.
    WriteText(Other.Path() / "Documents", "a file, not a folder");
    EXPECT_EQ(Orvane::GetDefaultOutputFolder(Q(Other.Path() / "Documents"), Q(Other.Path())),
              QDir(Q(Other.Path())).filePath(Name));
    EXPECT_TRUE(QFileInfo(QDir(Q(Other.Path())).filePath(Name)).isDir());
    // An empty documents path also falls back to the home path.
    EXPECT_EQ(Orvane::GetDefaultOutputFolder(QString(), Home), QDir(Home).filePath(Name));
}

} // namespace
