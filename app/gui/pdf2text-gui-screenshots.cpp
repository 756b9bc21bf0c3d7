// Renders the program's windows to PNG files, so their look can be reviewed
// without a desktop (scripts/screenshots runs it on the offscreen platform).
// The job list is filled with made-up rows; no PDF file is read.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "core/ConvertEngine.h"
#include "gui/aboutForm.h"
#include "gui/GuiLook.h"
#include "gui/GuiServices.h"
#include "gui/PageRangeDialog.h"
#include "gui/ProductInfo.h"
#include "gui/BusyWindow.h"
#include "gui/MainWindow.h"
#include "gui/PasswordDialog.h"

namespace {

// Every file has twelve pages and opens with any password.
class TPictureEngine : public Orvane::TConvertEngine {
public:
    // Both arguments are ignored; only the page count is set, and every other field keeps
    // TLoadResult's defaults.
    Orvane::TLoadResult LoadDocument(const std::u16string&, const std::u16string&) override {
        Orvane::TLoadResult R;
        R.PageCount = 12;
        return R;
    }
    // Nothing is converted while the pictures are taken, so an empty page result is enough.
    Orvane::TPageResult ExtractPage(const std::u16string&, const std::u16string&, int,
                                    int) override {
        return {};
    }
};

// Keeps the windows away from the real desktop folders.
class TPictureServices : public Orvane::TGuiServices {
public:
    explicit TPictureServices(const QString& AHome) : FHome(AHome) {}
    // Both folders lie under the temporary home, so anything the windows create there stays out of
    // the user's real folders.
    QString DocumentsFolder() override { return FHome + QStringLiteral("/Documents"); }
    QString HomeFolder() override { return FHome; }

private:
    QString FHome;
};

// Shows W and lets pending layout and paint events run, so the grab sees the finished window. It
// then saves the picture as PNG under Name and prints the path. When the save fails, the window
// stays shown and false is returned.
bool Shoot(QWidget& W, const QDir& Dir, const char* Name) {
    W.show();
    QApplication::processEvents();
    const QString Path = Dir.filePath(QString::fromUtf8(Name));
    if (!W.grab().save(Path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(Path));
        return false;
    }
    std::printf("%s\n", qUtf8Printable(Path));
    W.hide();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Constructed first because QApplication removes the options it recognises, such as -platform,
    // from argc and argv; the check below then counts only the program's own argument.
    QApplication App(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8(Orvane::cProductName));
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        // Exit code 2 means wrong usage, 1 means at least one picture failed, and 0 means all were
        // written.
        return 2;
    }
    const QDir Dir(QString::fromLocal8Bit(argv[1]));
    // The output folder may not exist yet.
    QDir().mkpath(Dir.path());
    // Removed with everything in it when main returns.
    QTemporaryDir Home;
    TPictureServices Services(Home.path());

    Orvane::TfrmMain Main(std::make_unique<TPictureEngine>(), &Services);
    // Settings go to the temporary home, so no real Setting.xml is read or changed.
    Main.SetSettingFileName(Home.filePath(QStringLiteral("Setting.xml")));
    Main.show();
    Main.SetRow(nullptr, QStringLiteral("/home/user/Documents/Annual report 2023.pdf"), 12,
                QStringLiteral("All Pages"), QString());
    Main.SetRow(nullptr, QStringLiteral("/home/user/Documents/Contract (signed).pdf"), 4,
                QStringLiteral("2-3"), QStringLiteral("secret"));
    Main.listPdf->setCurrentItem(Main.listPdf->topLevelItem(0));
    // Ok collects failures with &=, so every later window is still shot after one fails.
    bool Ok = Shoot(Main, Dir, "main-window.png");

    Orvane::TfrmPageRange Range(Services, &Main);
    // Loads go through the main window's engine, the TPictureEngine above, so the file need not
    // exist.
    Range.SetPDFLib(&Main.Engine());
    Range.SetPDFFilename(QStringLiteral("/home/user/Documents/Annual report 2023.pdf"));
    Range.LoadDocumentFile(Range.PDFFilename(), QString());
    // InitRange sets the spin edits to 1 and 12, so the range 3-5 has to be set after it.
    Range.InitRange();
    Range.rdRange->setChecked(true);
    Range.edtFrom->setValue(3);
    Range.edtTo->setValue(5);
    Ok &= Shoot(Range, Dir, "range-dialog.png");

    Orvane::TfrmPassword Password(&Main);
    Password.SetFilename(QStringLiteral("/home/user/Documents/Contract (signed).pdf"));
    Password.edtPassword->setText(QStringLiteral("secret"));
    Ok &= Shoot(Password, Dir, "password-prompt.png");

    Orvane::TfrmAnimate Busy(&Main);
    Busy.ShowProgress(QStringLiteral("/home/user/Documents/Annual report 2023.pdf"), 5, 1, 12, 4,
                      16);
    Ok &= Shoot(Busy, Dir, "busy-window.png");

    // The about box the main window owns, shot like the other windows.
    Ok &= Shoot(*Main.frmAbout(), Dir, "about-box.png");
    return Ok ? 0 : 1;
}
