// Program start of the desktop program.
#include <QApplication>

#include "gui/GuiLook.h"
#include "gui/ProductInfo.h"
#include "gui/MainWindow.h"

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    // The name that places the settings in the user's configuration folder
    // when the program's own folder is read-only.
    QApplication::setApplicationName(QStringLiteral("pdf2text-gui"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(Orvane::cProductName));
    QApplication::setWindowIcon(Orvane::ApplicationIcon());

    Orvane::TfrmMain frmMain;
    frmMain.show();
    return App.exec();
}
