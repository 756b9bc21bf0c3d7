// Everything the windows ask of the desktop: modal dialogs, message boxes,
// the file and folder pickers, the file browser and the web browser. The
// windows go through one TGuiServices object, so the tests can answer in the
// user's place without a display; the program uses the real thing.
#pragma once

#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

namespace Orvane {

class TGuiServices {
public:
    virtual ~TGuiServices() = default;

    // Shows Dialog modally and returns its result (QDialog::Accepted or
    // QDialog::Rejected).
    virtual int ExecDialog(QDialog& Dialog);
    // The system's open-file dialog; empty when the user cancels.
    virtual QString GetOpenFileName(QWidget* Owner, const QString& Filter);
    // The system's folder dialog with Title as its title; empty when the user
    // cancels.
    virtual QString SelectFolder(QWidget* Owner, const QString& Title);
    // A message box with one OK button. Details, when given, go into the
    // box's expandable part.
    virtual void ShowMessage(QWidget* Owner, const QString& Caption, const QString& Text,
                             QMessageBox::Icon Icon, const QString& Details = QString());
    // Opens a folder in the system's file browser. The path travels as a
    // file URL, never through a command line, so no character of it can
    // change what runs.
    virtual void OpenFolder(const QString& Folder);
    // Opens a web or mailto: address in its default program; failures are
    // ignored.
    virtual void OpenAddress(const QString& Address);
    // The user's documents folder and home folder.
    virtual QString DocumentsFolder();
    virtual QString HomeFolder();

    // The services the program uses.
    static TGuiServices& Default();
};

} // namespace Orvane
