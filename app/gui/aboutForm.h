// The about box: product name, version, the maker's notice and addresses.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace Orvane {

class TGuiServices;

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    TfrmAbout(TGuiServices& AServices, QWidget* Owner = nullptr);

    QLabel* lblProductName = nullptr;
    QLabel* RzURLLabel1 = nullptr; // web address
    QLabel* RzURLLabel2 = nullptr; // e-mail address
    QPushButton* btnClose = nullptr;

public slots:
    void RzURLLabel1Click();
    void RzURLLabel2Click();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FormShow();

    TGuiServices& FServices;
};

} // namespace Orvane
