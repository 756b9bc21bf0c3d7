/*
 * Each service hands the request to Qt's own dialogs, desktop services or standard paths and keeps
 * no state; Default returns a single function-local instance, built on the first call.
 */
#include "gui/GuiServices.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QUrl>

namespace Orvane {

int TGuiServices::ExecDialog(QDialog& Dialog) {
    return Dialog.exec();
}

QString TGuiServices::GetOpenFileName(QWidget* Owner, const QString& Filter) {
    // An empty caption and an empty start folder leave both to the platform's dialog.
    return QFileDialog::getOpenFileName(Owner, QString(), QString(), Filter);
}

QString TGuiServices::SelectFolder(QWidget* Owner, const QString& Title) {
    // With ShowDirsOnly, the picker lists folders only.
    return QFileDialog::getExistingDirectory(Owner, Title, QString(), QFileDialog::ShowDirsOnly);
}

void TGuiServices::ShowMessage(QWidget* Owner, const QString& Caption, const QString& Text,
                               QMessageBox::Icon Icon, const QString& Details) {
    QMessageBox Box(Icon, Caption, Text, QMessageBox::Ok, Owner);
    // An empty Details leaves the box without its expandable part.
    if (!Details.isEmpty()) Box.setDetailedText(Details);
    Box.exec();
}

void TGuiServices::OpenFolder(const QString& Folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(Folder));
}

void TGuiServices::OpenAddress(const QString& Address) {
    QDesktopServices::openUrl(QUrl(Address));
}

QString TGuiServices::DocumentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString TGuiServices::HomeFolder() {
    return QDir::homePath();
}

TGuiServices& TGuiServices::Default() {
    static TGuiServices Services;
    return Services;
}

} // namespace Orvane
