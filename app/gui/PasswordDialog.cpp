#include "gui/PasswordDialog.h"

#include <algorithm>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/GuiLook.h"

namespace Orvane {

TfrmPassword::TfrmPassword(QWidget* Owner) : QDialog(Owner) {
    setWindowTitle(QStringLiteral("Password"));
    SetDialogFont(this);
    setFixedSize(442, 140);

    auto* Icon = new QLabel(this);
    Icon->setGeometry(4, 8, 50, 58);
    Icon->setAlignment(Qt::AlignCenter);
    Icon->setPixmap(Picture(QStringLiteral("password")));

    lblpassfile = new QLabel(this);
    lblpassfile->setGeometry(64, 16, 361, 41);
    lblpassfile->setWordWrap(true);
    lblpassfile->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* Prompt = new QLabel(QStringLiteral("Please input password:"), this);
    Prompt->adjustSize();
    // Ends just before the edit box whatever the font's width.
    Prompt->move(std::max(8, 187 - Prompt->width()), 80);

    // Typed characters are masked: the prompt is often used with someone
    // looking over the user's shoulder, and the password is not shown anywhere
    // else either.
    edtPassword = new QLineEdit(this);
    edtPassword->setGeometry(191, 77, 217, 21);
    edtPassword->setEchoMode(QLineEdit::Password);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setGeometry(280, 107, 75, 25);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setGeometry(359, 107, 75, 25);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate: the prompt starts empty.
    edtPassword->clear();
    edtPassword->setFocus();
}

void TfrmPassword::SetFilename(const QString& Value) {
    FFilename = Value;
    FormShow();
}

QString TfrmPassword::InputPassword() const {
    return edtPassword->text();
}

void TfrmPassword::FormShow() {
    // A long path would not wrap inside the fixed label; shorten it in the
    // middle, where the folders are, and keep it whole in the tooltip.
    const QString Shown = lblpassfile->fontMetrics().elidedText(FFilename, Qt::ElideMiddle,
                                                                lblpassfile->width() - 40);
    lblpassfile->setText(
        QStringLiteral("the file \"%1\" has encrypted files, \nplease enter the password")
            .arg(Shown));
    lblpassfile->setToolTip(FFilename);
}

void TfrmPassword::showEvent(QShowEvent* Event) {
    FormShow();
    QDialog::showEvent(Event);
}

bool TfrmPassword::FormCloseQuery() {
    if (!edtPassword->text().isEmpty()) return true;
    edtPassword->setFocus();
    return false;
}

void TfrmPassword::done(int Result) {
    if (Result == QDialog::Accepted && !FormCloseQuery()) return;
    QDialog::done(Result);
}

} // namespace Orvane
