// The file and page-range dialog: picks a PDF file, loads it through the
// engine to learn whether it opens and how many pages it has, asks for a
// password while the file refuses the one given, and lets the user choose all
// pages or a range. Add and Edit of the main window both use it.
#pragma once

#include <QDialog>
#include <QString>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace Orvane {

class TConvertEngine;
class TGuiServices;

class TfrmPageRange : public QDialog {
    Q_OBJECT
public:
    TfrmPageRange(TGuiServices& AServices, QWidget* Owner = nullptr);

    // The text of the file box.
    QString PDFFilename() const;
    void SetPDFFilename(const QString& Value);
    // First and last page: 1 and the page count for "ALL Pages", else the
    // values of the spin edits.
    int RangeFrom() const;
    int RangeTo() const;
    // The engine that loads the files; not owned.
    TConvertEngine* PDFLib() const { return FPDFLibrary; }
    void SetPDFLib(TConvertEngine* Value) { FPDFLibrary = Value; }
    // The password with which the chosen file last opened; empty when it
    // needed none. Edit starts it with the row's password.
    const QString& PDFPassword() const { return FPDFPassword; }
    void SetPDFPassword(const QString& Value) { FPDFPassword = Value; }
    // Page count of the file that last opened in this dialog; 0 before one
    // did.
    int PageCount() const { return FPageCount; }

    // "All Pages", "<from>-<to>" or, with neither choice made, empty.
    QString GetPDFRange() const;
    // Checks the choice that Range stands for and, for "<from>-<to>", sets the
    // spin edits (a part that is no plain decimal counts as 1).
    void SetPDFRange(const QString& Range);
    // Bounds of both spin edits from the page count; values untouched.
    void SetRangeValue();
    // After a successful load: bounds and values 1 and the page count.
    void InitRange();

    // Loads Path once with Password, without asking anything; true when it
    // opened. Edit uses it to learn the row's file's page count again.
    bool LoadDocumentFile(const QString& Path, const QString& Password);

    // The checks before the dialog closes with OK; false keeps it open.
    bool FormCloseQuery();
    void done(int Result) override;

    QLineEdit* edtPdffile = nullptr;
    QRadioButton* rdAllPages = nullptr;
    QRadioButton* rdRange = nullptr;
    QSpinBox* edtFrom = nullptr;
    QSpinBox* edtTo = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    // The browse button: choose a file and load it.
    void edtPdffileButtonClick();

private:
    enum TOpenResult { orOpened, orCancelled, orFailed };
    // Loads Path, first with FirstPassword, then with passwords the user
    // types for as long as the file refuses them and the user does not
    // cancel. Cancelling empties the file box.
    TOpenResult OpenPDFFile(const QString& Path, const QString& FirstPassword);

    TGuiServices& FServices;
    TConvertEngine* FPDFLibrary = nullptr;
    QString FPDFPassword;
    int FPageCount = 0;
    // The file (and its page count above) that last opened here; a path
    // typed or changed since must be loaded before the dialog can close.
    QString FLoadedPath;
    QString FLastLoadMessage;
    int FLastCode = 0;
};

} // namespace Orvane
