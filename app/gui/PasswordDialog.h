// The password prompt: asks for the password of one encrypted file.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Orvane {

class TfrmPassword : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPassword(QWidget* Owner = nullptr);

    // The file the password is for; shown in the prompt's text.
    const QString& Filename() const { return FFilename; }
    void SetFilename(const QString& Value);
    QString InputPassword() const;

    // OK with an empty password keeps the prompt open.
    bool FormCloseQuery();
    void done(int Result) override;

    QLabel* lblpassfile = nullptr;
    QLineEdit* edtPassword = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FormShow();

    QString FFilename;
};

} // namespace Orvane
