// The desktop program driven through its windows, with a scripted engine and
// the user's answers given through test services: the enabling rules, Add and
// Edit with the file dialog and password prompt, the range checks, a
// conversion on the worker thread, and the settings.
#include <fstream>
#include <memory>
#include <mutex>
#include <set>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "core/CoreTestUtil.h"
#include "gui/GuiTestUtil.h"
#include "gui/aboutForm.h"
#include "gui/PageRangeDialog.h"
#include "gui/ProductInfo.h"
#include "gui/SettingFile.h"
#include "gui/BusyWindow.h"
#include "gui/MainWindow.h"
#include "gui/PasswordDialog.h"

namespace {

using CoreTest::ReadBytes;
using CoreTest::TFakeDoc;
using CoreTest::TScratchDir;
using GuiTest::Confirm;
using GuiTest::TTestServices;
using Orvane::TfrmMain;
using Orvane::TfrmPageRange;
using Orvane::TfrmPassword;

// The engine speaks UTF-16 std strings and the widgets speak QString; this converts one to the
// other for comparison.
QString Q(const std::u16string& S) {
    return QString::fromStdU16String(S);
}

// The scripted engine, noting which threads extract pages.
class TThreadNotingEngine : public CoreTest::TFakeEngine {
public:
    // The conversion calls ExtractPage off the GUI thread, so the set is filled under the mutex.
    // The call then goes to the scripted engine unchanged.
    Orvane::TPageResult ExtractPage(const std::u16string& FileName, const std::u16string& Password,
                                    int Page, int Options) override {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            Threads.insert(QThread::currentThread());
        }
        return TFakeEngine::ExtractPage(FileName, Password, Page, Options);
    }
    // Read only after ConversionFinished has been received, when the worker no longer adds to it.
    // It holds distinct threads, so one worker extracting many pages counts once.
    std::set<QThread*> Threads;

private:
    std::mutex FMutex;
};

class MainWindow : public ::testing::Test {
protected:
    // Documents and Home point into the scratch folder, so default folders are made there. Engine
    // keeps a raw pointer before the window takes ownership, so tests can still script files. That
    // pointer is valid only while Main lives.
    void SetUp() override {
        Services.Documents = Q(Scratch.U16("Documents"));
        Services.Home = Q(Scratch.U16());
        auto Owned = std::make_unique<TThreadNotingEngine>();
        Engine = Owned.get();
        Main = std::make_unique<TfrmMain>(std::move(Owned), &Services);
        // Set before any Show(), because the window reads the settings when it is shown. This
        // keeps the tests away from any real settings file.
        Main->SetSettingFileName(SettingFile());
    }

    QString SettingFile() const { return Q(Scratch.U16("Setting.xml")); }

    // A file the engine knows, with Pages pages ("Page 1", ...).
    std::u16string Doc(const std::string& Name, int Pages,
                       const std::u16string& UserPassword = {}) {
        // The file is created on disk so that the dialogs' existence checks pass. The engine
        // answers for it by exact path. The file counts as encrypted only when a user password is
        // given.
        const std::u16string Path = Scratch.Touch(Name);
        TFakeDoc D;
        D.Pages = CoreTest::NumberedPages(Pages);
        D.Encrypted = !UserPassword.empty();
        D.UserPassword = UserPassword;
        Engine->Docs[Path] = D;
        return Path;
    }

    void Show() {
        Main->show();
        // A failure here returns only from Show, not from the calling test.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    }

    QTreeWidgetItem* Row(int I) const { return Main->listPdf->topLevelItem(I); }
    // The real password lives in the row's UserRole data for the password column, apart from the
    // text the list shows.
    QString StoredPassword(int I) const {
        return Row(I)->data(Orvane::jcPassword, Qt::UserRole).toString();
    }

    // Answers the password prompts from Passwords in turn, cancelling when
    // they run out; the dialog script handles the range dialog.
    void Script(std::function<int(TfrmPageRange&)> OnRange, std::deque<QString> Passwords = {}) {
        // The lambda takes Passwords by value and is mutable, so each prompt consumes the next
        // answer across the dialog's repeated prompts. Any dialog that is neither a password
        // prompt nor a range dialog is rejected.
        Prompts = 0;
        Services.OnExec = [this, OnRange, Passwords](QDialog& D) mutable -> int {
            if (auto* P = qobject_cast<TfrmPassword*>(&D)) {
                ++Prompts;
                EXPECT_EQ(P->edtPassword->echoMode(), QLineEdit::Password);
                if (Passwords.empty()) return QDialog::Rejected;
                // An empty password is refused without a word.
                P->edtPassword->clear();
                // Before each real answer, the prompt is confirmed empty and must stay open. The
                // message count in later tests shows this refusal adds no message.
                EXPECT_EQ(Confirm(*P), QDialog::Rejected);
                P->edtPassword->setText(Passwords.front());
                Passwords.pop_front();
                return Confirm(*P);
            }
            if (auto* R = qobject_cast<TfrmPageRange*>(&D)) return OnRange(*R);
            return QDialog::Rejected;
        };
    }

    TScratchDir Scratch;
    TTestServices Services;
    TThreadNotingEngine* Engine = nullptr;
    std::unique_ptr<TfrmMain> Main;
    int Prompts = 0;
};

TEST_F(MainWindow, EnablingRulesFollowListSelectionAndEncoding) {
    Show();
    // The flags are in the order Add, Edit, Remove, Clear, Convert.
    auto State = [this] {
        return std::vector<bool>{Main->actAddPDF->isEnabled(), Main->actEdit->isEnabled(),
                                 Main->actRemove->isEnabled(), Main->actClear->isEnabled(),
                                 Main->actConvert->isEnabled()};
    };
    using V = std::vector<bool>;
    EXPECT_EQ(State(), (V{true, false, false, false, false}));
    // Buttons bound to a disabled action are disabled with it.
    EXPECT_FALSE(Main->AdvGlowButton1->isEnabled());
    EXPECT_FALSE(Main->RzBitBtn1->isEnabled());

    // A null item makes SetRow append a new row with path, page count, range text and password.
    Main->SetRow(nullptr, QStringLiteral("/a.pdf"), 2, QStringLiteral("All Pages"), QString());
    Main->SetRow(nullptr, QStringLiteral("/b.pdf"), 3, QStringLiteral("All Pages"), QString());
    // Rows but no current row: Clear and Convert are on. Edit and Remove need a selected row.
    EXPECT_EQ(State(), (V{true, false, false, true, true}));
    EXPECT_TRUE(Main->RzBitBtn1->isEnabled());

    Main->listPdf->setCurrentItem(Row(1));
    EXPECT_EQ(State(), (V{true, true, true, true, true}));
    EXPECT_TRUE(Main->AdvGlowButton2->isEnabled());

    // With no output encoding selected, only Convert goes off. Index 3 is restored so the later
    // steps see Convert allowed again.
    Main->cmbImgeformat->setCurrentIndex(-1);
    EXPECT_EQ(State(), (V{true, true, true, true, false}));
    Main->cmbImgeformat->setCurrentIndex(3);

    // Remove acts on the current row, row 1 (b.pdf), so only a.pdf remains.
    Main->actRemove->trigger();
    ASSERT_EQ(Main->listPdf->topLevelItemCount(), 1);
    EXPECT_EQ(Row(0)->text(0), QStringLiteral("/a.pdf"));

    Main->actClear->trigger();
    EXPECT_EQ(Main->listPdf->topLevelItemCount(), 0);
    EXPECT_EQ(State(), (V{true, false, false, false, false}));
}

TEST_F(MainWindow, AddPlainFileAsksNoPassword) {
    const std::u16string Path = Doc("plain.pdf", 3);
    Show();
    Services.OpenFileAnswers = {Q(Path)};
    // The dialog's browse button takes the queued file answer. The range fields are then filled
    // from the file: 1 to its 3 pages, with All Pages chosen.
    Script([&](TfrmPageRange& R) {
        R.edtPdffileButtonClick();
        EXPECT_EQ(R.edtFrom->value(), 1);
        EXPECT_EQ(R.edtTo->value(), 3);
        EXPECT_TRUE(R.rdAllPages->isChecked());
        return Confirm(R);
    });
    Main->actAddPDF->trigger();
    EXPECT_EQ(Prompts, 0);
    EXPECT_TRUE(Services.Messages.empty());
    ASSERT_EQ(Main->listPdf->topLevelItemCount(), 1);
    EXPECT_EQ(Row(0)->text(0), Q(Path));
    // The columns are path, page count, range text and the password indicator. A file without a
    // password leaves the last one empty.
    EXPECT_EQ(Row(0)->text(1), QStringLiteral("3"));
    EXPECT_EQ(Row(0)->text(2), QStringLiteral("All Pages"));
    EXPECT_EQ(Row(0)->text(3), QString());
    EXPECT_EQ(StoredPassword(0), QString());
}

TEST_F(MainWindow, AddPasswordFileAfterThreeWrongPasswords) {
    const std::u16string Path = Doc("locked.pdf", 4, u"right");
    Show();
    Services.OpenFileAnswers = {Q(Path)};
    Script(
        [&](TfrmPageRange& R) {
            R.edtPdffileButtonClick();
            R.rdRange->setChecked(true);
            R.edtFrom->setValue(2);
            R.edtTo->setValue(4);
            return Confirm(R);
        },
        {QStringLiteral("w1"), QStringLiteral("w2"), QStringLiteral("w3"),
         QStringLiteral("right")});
    Main->actAddPDF->trigger();

    // Four prompts: three wrong answers and the right one. Each wrong answer brings exactly one
    // information message before the next prompt.
    EXPECT_EQ(Prompts, 4);
    ASSERT_EQ(Services.Messages.size(), 3u);
    for (const GuiTest::TMessage& M : Services.Messages) {
        EXPECT_EQ(M.Caption, QStringLiteral("password"));
        EXPECT_EQ(M.Text, QStringLiteral("Invalid password, please enter again"));
        EXPECT_EQ(M.Icon, QMessageBox::Information);
    }
    ASSERT_EQ(Main->listPdf->topLevelItemCount(), 1);
    EXPECT_EQ(Row(0)->text(1), QStringLiteral("4"));
    EXPECT_EQ(Row(0)->text(2), QStringLiteral("2-4"));
    EXPECT_EQ(StoredPassword(0), QStringLiteral("right"));
    // The list shows that there is a password, never the password.
    EXPECT_FALSE(Row(0)->text(3).isEmpty());
    EXPECT_FALSE(Row(0)->text(3).contains(QStringLiteral("right")));
    // JobRows is what a conversion would receive, and it carries the real password rather than the
    // list's indicator.
    EXPECT_EQ(Q(Main->JobRows()[0].Password), QStringLiteral("right"));
}

TEST_F(MainWindow, CancelledPromptEmptiesTheFileBox) {
    const std::u16string Path = Doc("locked.pdf", 2, u"right");
    Show();
    Services.OpenFileAnswers = {Q(Path)};
    Script([&](TfrmPageRange& R) {
        // With no answers queued, the first prompt is cancelled. The file box is then emptied
        // rather than keeping a file that cannot be read.
        R.edtPdffileButtonClick();
        EXPECT_TRUE(R.PDFFilename().isEmpty());
        return Confirm(R);
    });
    Main->actAddPDF->trigger();
    // The OK press on the emptied box is refused with the invalid-path message, so nothing is
    // added.
    EXPECT_EQ(Prompts, 1);
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_EQ(Services.Messages[0].Text, QStringLiteral("file path is invalid"));
    EXPECT_EQ(Main->listPdf->topLevelItemCount(), 0);
}

TEST_F(MainWindow, EditByDoubleClickKeepsPathPasswordAndRange) {
    const std::u16string Path = Doc("locked.pdf", 5, u"right");
    Show();
    // The row starts with a stored range of 2-3 and a password. Raising the engine's page count to
    // 6 afterwards shows whether Edit reads the file again.
    Main->SetRow(nullptr, Q(Path), 5, QStringLiteral("2-3"), QStringLiteral("right"));
    // The file has grown since it was added; Edit reads its page count again.
    Engine->Docs[Path].Pages = CoreTest::NumberedPages(6);
    bool Seen = false;
    Script([&](TfrmPageRange& R) {
        Seen = true;
        EXPECT_EQ(R.PDFFilename(), Q(Path));
        EXPECT_EQ(R.PDFPassword(), QStringLiteral("right"));
        EXPECT_TRUE(R.rdRange->isChecked());
        EXPECT_EQ(R.edtFrom->value(), 2);
        EXPECT_EQ(R.edtTo->value(), 3);
        // The To field's maximum follows the six pages read now, not the five stored in the row.
        EXPECT_EQ(R.edtTo->maximum(), 6);
        return Confirm(R);
    });
    const QRect Cell = Main->listPdf->visualItemRect(Row(0));
    // A real double click starts with a press that selects the row; the
    // test's double click event alone does not carry one.
    QTest::mouseClick(Main->listPdf->viewport(), Qt::LeftButton, {}, Cell.center());
    QTest::mouseDClick(Main->listPdf->viewport(), Qt::LeftButton, {}, Cell.center());
    ASSERT_TRUE(Seen);
    // No prompt: Edit opens the file with the row's stored password.
    EXPECT_EQ(Prompts, 0);
    EXPECT_TRUE(Services.Messages.empty());
    ASSERT_EQ(Main->listPdf->topLevelItemCount(), 1);
    EXPECT_EQ(Row(0)->text(0), Q(Path));
    EXPECT_EQ(Row(0)->text(1), QStringLiteral("6"));
    EXPECT_EQ(Row(0)->text(2), QStringLiteral("2-3"));
    EXPECT_EQ(StoredPassword(0), QStringLiteral("right"));

    // A double click with no row selected does nothing.
    Main->listPdf->clearSelection();
    Seen = false;
    // Called directly with no row selected. The dialog script's flag must stay false.
    Main->listPdfDblClick();
    EXPECT_FALSE(Seen);
}

TEST_F(MainWindow, RangeDialogCloseChecks) {
    const std::u16string Path = Doc("ten.pdf", 10);
    struct TCase {
        const char* Name;
        QString File;
        bool Range;
        int From, To;
        int Result;
        const char* Message; // nullptr: none
        const char* RangeText;
    };
    const TCase Cases[] = {
        {"all pages", Q(Path), false, 0, 0, QDialog::Accepted, nullptr, "All Pages"},
        {"3 to 5", Q(Path), true, 3, 5, QDialog::Accepted, nullptr, "3-5"},
        {"from above to", Q(Path), true, 5, 3, QDialog::Rejected,
         "Set parameters value error, please reset!", nullptr},
        {"missing file", Q(Scratch.U16("nowhere.pdf")), false, 0, 0, QDialog::Rejected,
         "file path is invalid", nullptr},
        {"a folder is no file", Q(Scratch.U16()), false, 0, 0, QDialog::Rejected,
         "file path is invalid", nullptr},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Services.Messages.clear();
        // A fresh dialog for each case so no state carries over. Loading the ten-page file first
        // sets up the From and To fields. The file box is then overwritten with the case's path,
        // so the close check sees a file that may never have been loaded.
        TfrmPageRange R(Services);
        R.SetPDFLib(Engine);
        Services.OpenFileAnswers = {Q(Path)};
        R.edtPdffileButtonClick();
        R.SetPDFFilename(C.File);
        R.rdRange->setChecked(C.Range);
        R.rdAllPages->setChecked(!C.Range);
        if (C.Range) {
            R.edtFrom->setValue(C.From);
            R.edtTo->setValue(C.To);
        }
        // Each refused close gives exactly one message under the dialog's own caption. An accepted
        // close yields the range text, All Pages or From-To.
        EXPECT_EQ(Confirm(R), C.Result);
        if (C.Message) {
            ASSERT_EQ(Services.Messages.size(), 1u);
            EXPECT_EQ(Services.Messages[0].Text, QString::fromUtf8(C.Message));
            EXPECT_EQ(Services.Messages[0].Caption, QStringLiteral("Select PDF File"));
        } else {
            EXPECT_TRUE(Services.Messages.empty());
            EXPECT_EQ(R.GetPDFRange(), QString::fromUtf8(C.RangeText));
        }
    }
}

// Regression: a file that did not open, or a path typed by hand, used to be
// accepted with the page count of whichever file had opened before.
TEST_F(MainWindow, RowNeverGetsAnotherFilesPageCount) {
    const std::u16string Ten = Doc("ten.pdf", 10);
    const std::u16string Three = Doc("three.pdf", 3);
    const std::u16string Broken = Doc("broken.pdf", 1);
    // The file exists on disk, but the engine refuses to open it.
    Engine->Docs[Broken].Unreadable = true;
    Show();

    Services.OpenFileAnswers = {Q(Ten), Q(Broken)};
    // The failed browse stays silent and leaves nothing usable, so the first OK is refused with
    // the cannot-open message. That is the only message. A readable path typed by hand is then
    // loaded at OK, so the row gets its own 3 pages, not the 10 from before.
    Script([&](TfrmPageRange& R) {
        R.edtPdffileButtonClick(); // ten.pdf opens
        R.edtPdffileButtonClick(); // broken.pdf does not, silently
        EXPECT_TRUE(Services.Messages.empty());
        EXPECT_EQ(Confirm(R), QDialog::Rejected);
        // A file that opens, typed by hand, is loaded when OK is pressed.
        R.SetPDFFilename(Q(Three));
        return Confirm(R);
    });
    Main->actAddPDF->trigger();
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_EQ(Services.Messages[0].Text, QStringLiteral("The file cannot be opened: not a PDF"));
    ASSERT_EQ(Main->listPdf->topLevelItemCount(), 1);
    EXPECT_EQ(Row(0)->text(0), Q(Three));
    EXPECT_EQ(Row(0)->text(1), QStringLiteral("3"));
}

TEST_F(MainWindow, ConvertRunsOnWorkerAndWritesThePageFiles) {
    const std::u16string A = Doc("alpha.pdf", 2);
    const std::u16string B = Doc("beta.pdf", 3, u"pw");
    // The first page holds a non-ASCII character and the second is empty, to show how the encoding
    // writes both.
    Engine->Docs[A].Pages = {u"caf\u00e9", u""};
    const auto Out = Scratch.Path() / "out";
    std::filesystem::create_directories(Out);
    Show();
    Main->edtFolder->setText(QString::fromStdString(Out.string()));
    Main->cmbImgeformat->setCurrentIndex(3); // UTF8
    Main->SetRow(nullptr, Q(A), 2, QStringLiteral("All Pages"), QString());
    Main->SetRow(nullptr, Q(B), 3, QStringLiteral("2-3"), QStringLiteral("pw"));
    // The same file twice, once with all pages and once with only page 2, to see where the second
    // output goes.
    Main->SetRow(nullptr, Q(A), 2, QStringLiteral("2-2"), QString());

    // The spy exists before the click, so a conversion that finishes quickly is still caught. wait
    // runs the event loop, which the finish step needs.
    QSignalSpy Finished(Main.get(), &TfrmMain::ConversionFinished);
    Main->RzBitBtn1->click();
    // Until the finish step has run, the window is disabled behind the busy
    // window.
    EXPECT_TRUE(Main->Running());
    EXPECT_FALSE(Main->isEnabled());
    ASSERT_NE(Main->frmAnimate(), nullptr);
    EXPECT_TRUE(Main->frmAnimate()->isVisible());
    EXPECT_TRUE(Main->frmAnimate()->isEnabled());
    ASSERT_TRUE(Finished.wait(60000));

    EXPECT_FALSE(Main->Running());
    EXPECT_TRUE(Main->isEnabled());
    EXPECT_EQ(Main->frmAnimate(), nullptr);
    // Every page was extracted on one thread, and that thread is not the test's (GUI) thread.
    EXPECT_EQ(Engine->Threads.size(), 1u);
    EXPECT_EQ(Engine->Threads.count(QThread::currentThread()), 0u);

    const std::string Bom = "\xEF\xBB\xBF";
    // UTF8 output starts each page file with the byte order mark. An empty page is the mark alone.
    // Pages go to a sub-folder named after the file, one file per page number.
    EXPECT_EQ(ReadBytes(Out / "alpha" / "1.txt"), Bom + "caf\xC3\xA9");
    EXPECT_EQ(ReadBytes(Out / "alpha" / "2.txt"), Bom);
    EXPECT_EQ(CoreTest::Entries(Out / "beta"), (std::set<std::string>{"2.txt", "3.txt"}));
    EXPECT_EQ(ReadBytes(Out / "beta" / "3.txt"), Bom + "Page 3");
    // The same file again goes to a new sub-folder.
    EXPECT_EQ(CoreTest::Entries(Out / "alpha_1"), (std::set<std::string>{"2.txt"}));

    EXPECT_TRUE(Services.Messages.empty());
    // After an error-free run, the output folder is opened once and no message is shown.
    EXPECT_EQ(Services.OpenedFolders, (std::vector<QString>{QString::fromStdString(Out.string())}));
}

TEST_F(MainWindow, ConvertReportsFailedFilesAndPagesBeforeOpeningTheFolder) {
    const std::u16string Locked = Doc("locked.pdf", 2, u"right");
    const auto Out = Scratch.Path() / "out";
    std::filesystem::create_directories(Out);
    Show();
    Main->edtFolder->setText(QString::fromStdString(Out.string()));
    Main->SetRow(nullptr, Q(Scratch.U16("gone.pdf")), 1, QStringLiteral("All Pages"), QString());
    // One row names a file that does not exist. The other has a wrong password, which must not
    // leak into the report.
    Main->SetRow(nullptr, Q(Locked), 2, QStringLiteral("All Pages"), QStringLiteral("zebra42"));

    QSignalSpy Finished(Main.get(), &TfrmMain::ConversionFinished);
    Main->actConvert->trigger();
    ASSERT_TRUE(Finished.wait(60000));

    // All failures are gathered into one warning: one line per missing file and one per failed
    // page.
    ASSERT_EQ(Services.Messages.size(), 1u);
    const GuiTest::TMessage& M = Services.Messages[0];
    EXPECT_EQ(M.Icon, QMessageBox::Warning);
    EXPECT_TRUE(M.Text.contains(QStringLiteral("gone.pdf: no such file")));
    EXPECT_TRUE(M.Text.contains(QStringLiteral("locked.pdf, page 1: wrong password")));
    EXPECT_TRUE(M.Text.contains(QStringLiteral("locked.pdf, page 2: wrong password")));
    EXPECT_FALSE(M.Text.contains(QStringLiteral("zebra42")));
    EXPECT_FALSE(M.Details.contains(QStringLiteral("zebra42")));
    // The log proves the report is shown before the output folder is opened.
    EXPECT_EQ(Services.Log,
              (std::vector<QString>{QStringLiteral("message"), QStringLiteral("folder")}));
    // The page files are there all the same, holding only what ANSI gives
    // for no text: nothing.
    EXPECT_EQ(ReadBytes(Out / "locked" / "2.txt"), "");
}

// Regression: with an empty folder box the sub-folders used to be made at
// the root of the file system.
TEST_F(MainWindow, ConvertWithoutOutputFolderAsksForOne) {
    const std::u16string A = Doc("alpha.pdf", 1);
    Show();
    Main->SetRow(nullptr, Q(A), 1, QStringLiteral("All Pages"), QString());
    // Blanks only count as no folder.
    Main->edtFolder->setText(QStringLiteral("   "));
    Main->actConvert->trigger();
    EXPECT_FALSE(Main->Running());
    EXPECT_TRUE(Main->isEnabled());
    EXPECT_EQ(Main->frmAnimate(), nullptr);
    ASSERT_EQ(Services.Messages.size(), 1u);
    EXPECT_TRUE(Services.Messages[0].Text.contains(QStringLiteral("output folder")));
    // Lets any queued work run, so that an empty extraction list shows no conversion started at
    // all.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Engine->Extracted.empty());
}

TEST_F(MainWindow, SettingsAreReadOnShowAndWrittenOnDestroy) {
    // Overwrites the settings file with exactly the given text.
    const auto Write = [this](const std::string& Text) {
        std::ofstream(SettingFile().toStdString(), std::ios::binary) << Text;
    };
    // OutFormat 7 selects nothing, so ANSI is chosen; the folder comes back
    // with its ampersand.
    Write("<profile><Extra a=\"1\"/><Setting><OutputFolder>/data/R&amp;D</OutputFolder>"
          "<OutFormat>7</OutFormat></Setting></profile>");
    Show();
    // The XML entity is decoded when read. An OutFormat with no matching entry falls back to index
    // 0.
    EXPECT_EQ(Main->edtFolder->text(), QStringLiteral("/data/R&D"));
    EXPECT_EQ(Main->cmbImgeformat->currentIndex(), 0);
    EXPECT_EQ(Main->cmbImgeformat->currentText(), QStringLiteral("ANSI"));

    Main->edtFolder->setText(QStringLiteral("/out & more"));
    Main->cmbImgeformat->setCurrentIndex(2);
    Main->SetRow(nullptr, QStringLiteral("/a.pdf"), 1, QStringLiteral("All Pages"), QString());
    // Destroying the window writes the settings. The unknown Extra element is kept, and the file
    // list is not written out.
    Main.reset();
    const Orvane::TSettingValues Saved = Orvane::ReadSettingFile(SettingFile());
    EXPECT_EQ(Saved.OutputFolder, QStringLiteral("/out & more"));
    EXPECT_EQ(Saved.OutFormat, 2);
    const std::string Text = ReadBytes(SettingFile().toStdString());
    EXPECT_NE(Text.find("<Extra a=\"1\"/>"), std::string::npos);
    EXPECT_EQ(Text.find("a.pdf"), std::string::npos); // the list is not kept

    // An empty folder gives the default under the documents folder.
    Write("<profile><Setting><OutputFolder></OutputFolder><OutFormat>1</OutFormat></Setting>"
          "</profile>");
    // A new window reads the rewritten file on Show. An empty folder setting becomes the product
    // folder under Documents, and that folder is also created.
    Main = std::make_unique<TfrmMain>(std::make_unique<CoreTest::TFakeEngine>(), &Services);
    Main->SetSettingFileName(SettingFile());
    Show();
    const QString Default =
        QDir(Services.Documents).filePath(QString::fromUtf8(Orvane::cProductName));
    EXPECT_EQ(Main->edtFolder->text(), Default);
    EXPECT_TRUE(QFileInfo(Default).isDir());
    EXPECT_EQ(Main->cmbImgeformat->currentIndex(), 1);

    // A window that was never shown never read the settings and leaves them
    // alone.
    Main.reset();
    // Bytes before and after a window that was built and destroyed without Show must match, since
    // that window never read the settings.
    const std::string Before = ReadBytes(SettingFile().toStdString());
    Main = std::make_unique<TfrmMain>(std::make_unique<CoreTest::TFakeEngine>(), &Services);
    Main->SetSettingFileName(SettingFile());
    Main.reset();
    EXPECT_EQ(ReadBytes(SettingFile().toStdString()), Before);
}

TEST_F(MainWindow, FormsCheckBoxDecidesTheNextConversion) {
    // The engine starts with forms off, as the facade does; checked by default, the box turns
    // them on for the run, on every worker.
    const std::u16string A = Doc("alpha.pdf", 3);
    // The scripted engine adds FormText to a page only when forms are read. With MakesWorkers set,
    // each conversion gets its own worker engines, so the check box must reach those too.
    Engine->Docs[A].FormText = u" [field]";
    Engine->MakesWorkers = true;
    const auto Out = Scratch.Path() / "out";
    std::filesystem::create_directories(Out);
    Show();
    ASSERT_NE(Main->chkReadForms, nullptr);
    EXPECT_TRUE(Main->chkReadForms->isChecked());
    EXPECT_TRUE(Main->chkReadForms->isVisible());
    Main->edtFolder->setText(QString::fromStdString(Out.string()));
    Main->cmbImgeformat->setCurrentIndex(3); // UTF8
    Main->SetRow(nullptr, Q(A), 3, QStringLiteral("All Pages"), QString());

    const std::string Bom = "\xEF\xBB\xBF";
    // Each run writes to a new sub-folder (alpha, alpha_1, alpha_2). Going on, off and on again
    // shows the box is read anew for every run, not only the first.
    const struct {
        bool Checked;
        const char* Folder;
        const char* Extra;
    } Runs[] = {{true, "alpha", " [field]"}, {false, "alpha_1", ""}, {true, "alpha_2", " [field]"}};
    for (const auto& R : Runs) {
        Main->chkReadForms->setChecked(R.Checked);
        QSignalSpy Finished(Main.get(), &TfrmMain::ConversionFinished);
        Main->RzBitBtn1->click();
        ASSERT_TRUE(Finished.wait(60000));
        for (int P = 1; P <= 3; ++P)
            EXPECT_EQ(ReadBytes(Out / R.Folder / (std::to_string(P) + ".txt")),
                      Bom + "Page " + std::to_string(P) + R.Extra)
                << R.Folder << " page " << P;
    }
    EXPECT_TRUE(Services.Messages.empty());
}

TEST_F(MainWindow, TextOrderDecidesTheNextConversionAndIsKept) {
    const std::u16string A = Doc("alpha.pdf", 1);
    Engine->MakesWorkers = true;
    const auto Out = Scratch.Path() / "out";
    std::filesystem::create_directories(Out);
    Show();
    ASSERT_NE(Main->cmbTextOrder, nullptr);
    EXPECT_TRUE(Main->cmbTextOrder->isVisible());
    // Three orders, starting at 0. The scripted engine tags pages extracted with orders 1 and 2,
    // so the text shows which order reached the worker.
    ASSERT_EQ(Main->cmbTextOrder->count(), 3);
    EXPECT_EQ(Main->cmbTextOrder->currentIndex(), 0);
    Main->edtFolder->setText(QString::fromStdString(Out.string()));
    Main->cmbImgeformat->setCurrentIndex(3); // UTF8
    Main->SetRow(nullptr, Q(A), 1, QStringLiteral("All Pages"), QString());
    const std::string Bom = "\xEF\xBB\xBF";
    const struct {
        int Order;
        const char* Folder;
        const char* Text;
    } Runs[] = {{1, "alpha", "Page 1 (order 1)"},
                {0, "alpha_1", "Page 1"},
                {2, "alpha_2", "Page 1 (order 2)"}};
    for (const auto& R : Runs) {
        Main->cmbTextOrder->setCurrentIndex(R.Order);
        QSignalSpy Finished(Main.get(), &TfrmMain::ConversionFinished);
        Main->RzBitBtn1->click();
        ASSERT_TRUE(Finished.wait(60000));
        EXPECT_EQ(ReadBytes(Out / R.Folder / "1.txt"), Bom + R.Text) << R.Folder;
    }
    // Layout was chosen last: it comes back after a restart.
    Main.reset();
    EXPECT_EQ(Orvane::ReadSettingFile(SettingFile()).TextOrder, 2);
    Main = std::make_unique<TfrmMain>(std::make_unique<CoreTest::TFakeEngine>(), &Services);
    Main->SetSettingFileName(SettingFile());
    Show();
    EXPECT_EQ(Main->cmbTextOrder->currentIndex(), 2);
}

TEST_F(MainWindow, FormsChoiceGoesThroughTheSettingsFile) {
    // A file from before the check boxes existed reads as checked, and leaves it alone.
    const std::string Old = "<profile><Setting><OutputFolder>/data</OutputFolder>"
                            "<OutFormat>1</OutFormat></Setting></profile>";
    // An old-style file without the check box elements.
    std::ofstream(SettingFile().toStdString(), std::ios::binary) << Old;
    Show();
    EXPECT_TRUE(Main->chkReadForms->isChecked());
    EXPECT_TRUE(Main->chkRecogniseScans->isChecked());
    Main.reset();
    // On destroy, the file is written out in this exact layout: CRLF line ends and tab indents. No
    // elements are added for the two boxes, which were left at their checked default.
    EXPECT_EQ(ReadBytes(SettingFile().toStdString()),
              "<profile>\r\n\t<Setting>\r\n\t\t<OutputFolder>/data</OutputFolder>\r\n"
              "\t\t<OutFormat>1</OutFormat>\r\n\t</Setting>\r\n</profile>\r\n");

    // Unchecked, then checked again: each choice survives a restart.
    for (bool Checked : {false, true, false}) {
        Main = std::make_unique<TfrmMain>(std::make_unique<CoreTest::TFakeEngine>(), &Services);
        Main->SetSettingFileName(SettingFile());
        Show();
        // The scans box goes the other way, so that each is seen on its own.
        Main->chkReadForms->setChecked(Checked);
        Main->chkRecogniseScans->setChecked(!Checked);
        Main.reset();
        EXPECT_EQ(Orvane::ReadSettingFile(SettingFile()).ReadForms, Checked);
        EXPECT_EQ(Orvane::ReadSettingFile(SettingFile()).RecogniseScans, !Checked);

        Main = std::make_unique<TfrmMain>(std::make_unique<CoreTest::TFakeEngine>(), &Services);
        Main->SetSettingFileName(SettingFile());
        Show();
        EXPECT_EQ(Main->chkReadForms->isChecked(), Checked);
        EXPECT_EQ(Main->chkRecogniseScans->isChecked(), !Checked);
        // The other settings came back too.
        EXPECT_EQ(Main->edtFolder->text(), QStringLiteral("/data"));
        EXPECT_EQ(Main->cmbImgeformat->currentIndex(), 1);
    }
}

TEST_F(MainWindow, MenusLinksAndAboutBox) {
    Show();
    // Fifteen products in three groups, one of them hidden.
    int Entries = 0, Separators = 0, Hidden = 0;
    // Separators are counted apart from entries. Only entries can count as hidden.
    for (QAction* A : Main->mnuSoftware->actions()) {
        if (A->isSeparator()) {
            ++Separators;
            continue;
        }
        ++Entries;
        if (!A->isVisible()) ++Hidden;
    }
    EXPECT_EQ(Entries, 15);
    EXPECT_EQ(Separators, 2);
    EXPECT_EQ(Hidden, 1);
    // The first product entry opens an address under the maker's site, but not the site itself.
    // The website button opens the bare site.
    Main->mnuSoftware->actions().front()->trigger();
    Main->btnWebsite->click();
    ASSERT_EQ(Services.OpenedAddresses.size(), 2u);
    const QString Site = QString::fromUtf8(Orvane::cMakerWebSite);
    EXPECT_TRUE(Services.OpenedAddresses[0].startsWith(Site));
    EXPECT_NE(Services.OpenedAddresses[0], Site);
    EXPECT_EQ(Services.OpenedAddresses[1], Site);

    // The about box, opened twice, says the same each time.
    int Shown = 0;
    // Answers each About dialog: checks its texts, clicks the e-mail label (one address per
    // opening), then closes it.
    Services.OnExec = [&](QDialog& D) {
        auto* About = qobject_cast<Orvane::TfrmAbout*>(&D);
        EXPECT_NE(About, nullptr);
        if (!About) return int(QDialog::Rejected);
        About->show();
        EXPECT_EQ(About->lblProductName->text(), QString::fromUtf8(Orvane::cProductName));
        EXPECT_EQ(About->windowTitle(), QStringLiteral("About"));
        About->RzURLLabel2Click();
        ++Shown;
        About->btnClose->click();
        return About->result();
    };
    Main->About1->trigger();
    Main->btnAbout->click();
    EXPECT_EQ(Shown, 2);
    // Two openings add two addresses, and the first of them, index 2, is the mail link.
    ASSERT_EQ(Services.OpenedAddresses.size(), 4u);
    EXPECT_EQ(Services.OpenedAddresses[2],
              QStringLiteral("mailto:") + QString::fromUtf8(Orvane::cMakerEmail));

    // Exit closes the window.
    Main->mnuSave->trigger();
    EXPECT_FALSE(Main->isVisible());
}

} // namespace
