// Shared pieces of the desktop-program tests: services that answer in the
// user's place and record what the windows asked for.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include <QDialog>
#include <QString>

#include "gui/GuiServices.h"

namespace GuiTest {

struct TMessage {
    QString Caption;
    QString Text;
    QMessageBox::Icon Icon;
    QString Details;
};

class TTestServices : public Orvane::TGuiServices {
public:
    // Plays the user's part in a modal dialog and returns its result; without
    // one every dialog is cancelled.
    std::function<int(QDialog&)> OnExec;
    std::deque<QString> OpenFileAnswers; // empty: the user cancels
    QString FolderAnswer;
    QString Documents;
    QString Home;

    std::vector<TMessage> Messages;
    std::vector<QString> OpenedFolders;
    std::vector<QString> OpenedAddresses;
    std::vector<QString> Log; // "message", "folder" in call order
    int FileDialogs = 0;

    int ExecDialog(QDialog& Dialog) override { return OnExec ? OnExec(Dialog) : QDialog::Rejected; }
    QString GetOpenFileName(QWidget*, const QString&) override {
        ++FileDialogs;
        if (OpenFileAnswers.empty()) return QString();
        QString Answer = OpenFileAnswers.front();
        OpenFileAnswers.pop_front();
        return Answer;
    }
    QString SelectFolder(QWidget*, const QString&) override { return FolderAnswer; }
    void ShowMessage(QWidget*, const QString& Caption, const QString& Text, QMessageBox::Icon Icon,
                     const QString& Details) override {
        Messages.push_back({Caption, Text, Icon, Details});
        Log.push_back(QStringLiteral("message"));
    }
    void OpenFolder(const QString& Folder) override {
        OpenedFolders.push_back(Folder);
        Log.push_back(QStringLiteral("folder"));
    }
    void OpenAddress(const QString& Address) override { OpenedAddresses.push_back(Address); }
    QString DocumentsFolder() override { return Documents; }
    QString HomeFolder() override { return Home; }
};

// Confirms a dialog as its OK button does; the dialog's own checks may keep
// it open, and the result says whether it closed with OK.
inline int Confirm(QDialog& Dialog) {
    Dialog.accept();
    return Dialog.result();
}

} // namespace GuiTest
