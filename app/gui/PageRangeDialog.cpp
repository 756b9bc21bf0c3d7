/*
 * Picks one PDF file, opens it through FPDFLibrary to learn its page count, and lets the user
 * choose all pages or a From–To range. OpenPDFFile wraps LoadDocumentFile and keeps prompting for
 * a password while the load fails with a password code. LoadDocumentFile keeps the shared state:
 * page count, loaded path, and last code and message. Accepting goes through done and
 * FormCloseQuery, which reopen a path that differs from the one last loaded and refuse a From
 * above To. SetPDFRange fills the controls from a row's stored range text, and GetPDFRange turns
 * them back into text.
 */
#include "gui/PageRangeDialog.h"

#include <charconv>
#include <climits>

#include <QAction>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "core/ConvertEngine.h"
#include "core/JobList.h"
#include "gui/GuiLook.h"
#include "gui/GuiServices.h"
#include "gui/PasswordDialog.h"

namespace Orvane {

namespace {

constexpr int cLoaded = 1; // the wrapper's "it opened"
const QString cCaption = QStringLiteral("Select PDF File");

// A plain decimal that fits an int, else 1: the rule for both halves of a
// range text.
int RangePart(const QString& Text) {
    const QByteArray Ascii = Text.toLatin1();
    const char* First = Ascii.constData();
    const char* Last = First + Ascii.size();
    // from_chars rejects a leading plus, so one is skipped here; empty text or a second plus gives
    // 1. Worked cases: "+12" gives 12, "12a" gives 1 because ptr stops before the 'a', and a value
    // too large for an int gives 1. "-3" parses as -3, which the spin box then clamps to its
    // minimum.
    if (First != Last && *First == '+') ++First;
    if (First == Last || *First == '+') return 1;
    int Value = 0;
    const auto R = std::from_chars(First, Last, Value);
    if (R.ec != std::errc() || R.ptr != Last) return 1;
    return Value;
}

QString AllPagesText() {
    return QString::fromStdU16String(cAllPages);
}

} // namespace

TfrmPageRange::TfrmPageRange(TGuiServices& AServices, QWidget* Owner)
    : QDialog(Owner), FServices(AServices) {
    setWindowTitle(QStringLiteral("Select PDF file"));
    SetDialogFont(this);
    setFixedSize(401, 188);

    auto* Label1 = new QLabel(QStringLiteral("PDF File:"), this);
    Label1->move(8, 27);
    Label1->adjustSize();
    edtPdffile = new QLineEdit(this);
    edtPdffile->setGeometry(64, 24, 321, 21);
    QAction* Browse =
        edtPdffile->addAction(PictureIcon(QStringLiteral("browse")), QLineEdit::TrailingPosition);
    Browse->setToolTip(QStringLiteral("Browse"));
    connect(Browse, &QAction::triggered, this, &TfrmPageRange::edtPdffileButtonClick);

    auto* GroupBox1 = new QGroupBox(QStringLiteral("Convert Range"), this);
    GroupBox1->setGeometry(64, 51, 321, 86);
    rdAllPages = new QRadioButton(QStringLiteral("ALL Pages"), GroupBox1);
    rdAllPages->move(24, 24);
    rdAllPages->adjustSize();
    rdAllPages->setChecked(true);
    rdRange = new QRadioButton(GroupBox1);
    rdRange->setAccessibleName(QStringLiteral("Range"));
    rdRange->move(24, 50);
    rdRange->adjustSize();
    auto* Label2 = new QLabel(QStringLiteral("From"), GroupBox1);
    Label2->move(41, 51);
    Label2->adjustSize();
    auto* Label3 = new QLabel(QStringLiteral("To"), GroupBox1);
    Label3->move(129, 52);
    Label3->adjustSize();
    edtFrom = new QSpinBox(GroupBox1);
    edtFrom->setGeometry(71, 49, 52, 21);
    edtTo = new QSpinBox(GroupBox1);
    edtTo->setGeometry(147, 49, 52, 21);
    // Until a file has loaded the bounds are unknown; the boxes show 0.
    for (QSpinBox* Spin : {edtFrom, edtTo}) {
        // The wide range lets SetPDFRange store any parsed value before a file is loaded;
        // SetRangeValue narrows it later.
        Spin->setRange(0, INT_MAX);
        Spin->setSingleStep(1);
        Spin->setValue(0);
    }

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setGeometry(232, 154, 75, 25);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setGeometry(310, 154, 75, 25);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfrmPageRange::PDFFilename() const {
    return edtPdffile->text();
}

void TfrmPageRange::SetPDFFilename(const QString& Value) {
    edtPdffile->setText(Value);
}

int TfrmPageRange::RangeFrom() const {
    return rdAllPages->isChecked() ? 1 : edtFrom->value();
}

int TfrmPageRange::RangeTo() const {
    // With all pages checked, the end is FPageCount of the last file that loaded.
    return rdAllPages->isChecked() ? FPageCount : edtTo->value();
}

QString TfrmPageRange::GetPDFRange() const {
    if (rdAllPages->isChecked()) return AllPagesText();
    if (rdRange->isChecked())
        return QString::fromStdU16String(FormatPageRange(RangeFrom(), RangeTo()));
    return QString();
}

void TfrmPageRange::SetPDFRange(const QString& Range) {
    if (Range.isEmpty()) return;
    // The match ignores case. Any other text selects the range button, even with no dash, and then
    // leaves both boxes unchanged. For example, "3-7" sets From 3 and To 7, while "5" only selects
    // the range button.
    if (Range.compare(AllPagesText(), Qt::CaseInsensitive) == 0) {
        rdAllPages->setChecked(true);
        return;
    }
    rdRange->setChecked(true);
    const qsizetype Dash = Range.indexOf(u'-');
    if (Dash < 0) return;
    edtFrom->setValue(RangePart(Range.left(Dash)));
    edtTo->setValue(RangePart(Range.mid(Dash + 1)));
}

void TfrmPageRange::SetRangeValue() {
    // setRange clamps values that are already set, so From and To values from SetPDFRange survive
    // when they fit the new count.
    for (QSpinBox* Spin : {edtFrom, edtTo}) Spin->setRange(1, FPageCount);
}

void TfrmPageRange::InitRange() {
    SetRangeValue();
    edtFrom->setValue(1);
    edtTo->setValue(FPageCount);
}

bool TfrmPageRange::LoadDocumentFile(const QString& Path, const QString& Password) {
    if (!FPDFLibrary) return false;
    const TLoadResult R =
        FPDFLibrary->LoadDocument(Path.toStdU16String(), Password.toStdU16String());
    // Success clears the last message and code. Failure clears FLoadedPath, so FormCloseQuery will
    // try the path again. When the wrapper gives no message, the reason comes from DefaultReason.
    if (R.Code == cCodeNone) {
        FPageCount = R.PageCount;
        FLoadedPath = Path;
        FLastLoadMessage.clear();
        FLastCode = cCodeNone;
        return true;
    }
    FLoadedPath.clear();
    FLastLoadMessage =
        QString::fromStdString(R.Message.empty() ? DefaultReason(R.Code) : R.Message);
    FLastCode = R.Code;
    return false;
}

TfrmPageRange::TOpenResult TfrmPageRange::OpenPDFFile(const QString& Path,
                                                      const QString& FirstPassword) {
    if (LoadDocumentFile(Path, FirstPassword)) {
        FPDFPassword = FirstPassword;
        return orOpened;
    }
    // Only a password failure repeats the prompt; any other failure code ends the loop with
    // orFailed. Cancelling the prompt also empties the file field.
    while (FLastCode == cCodePassword) {
        TfrmPassword Prompt(this);
        Prompt.SetFilename(Path);
        if (FServices.ExecDialog(Prompt) != QDialog::Accepted) {
            edtPdffile->clear();
            return orCancelled;
        }
        const QString Typed = Prompt.InputPassword();
        if (LoadDocumentFile(Path, Typed)) {
            // The working password is kept so that a later reopen in FormCloseQuery starts with
            // it.
            FPDFPassword = Typed;
            return orOpened;
        }
        if (FLastCode == cCodePassword)
            FServices.ShowMessage(this, QStringLiteral("password"),
                                  QStringLiteral("Invalid password, please enter again"),
                                  QMessageBox::Information);
    }
    return orFailed;
}

void TfrmPageRange::edtPdffileButtonClick() {
    const QString Path =
        FServices.GetOpenFileName(this, QStringLiteral("PDF Document (*.pdf *.PDF)"));
    if (Path.isEmpty()) return;
    edtPdffile->setText(Path);
    // The range is reset to the whole file only after a successful open. After a failure the field
    // keeps the path, and FLoadedPath stays empty, so OK tries it again.
    if (OpenPDFFile(Path, QString()) == orOpened) InitRange();
}

bool TfrmPageRange::FormCloseQuery() {
    const QString Path = edtPdffile->text();
    if (!QFileInfo(Path).isFile()) {
        FServices.ShowMessage(this, cCaption, QStringLiteral("file path is invalid"),
                              QMessageBox::Information);
        edtPdffile->setFocus();
        return false;
    }
    // A path typed by hand, or a file that did not open when it was chosen,
    // has no page count of its own yet; without this the row would get the
    // count of whatever file opened last.
    if (Path != FLoadedPath) {
        const TOpenResult R = OpenPDFFile(Path, FPDFPassword);
        if (R == orCancelled) return false;
        if (R == orFailed) {
            FServices.ShowMessage(
                this, cCaption,
                QStringLiteral("The file cannot be opened: %1").arg(FLastLoadMessage),
                QMessageBox::Warning);
            edtPdffile->setFocus();
            return false;
        }
        // Unlike InitRange, this keeps the user's From and To values and only clamps them to the
        // new page count.
        SetRangeValue();
    }
    // For example, From 5 and To 3 is refused. Both values are read from the boxes even when all
    // pages is checked.
    if (edtFrom->value() > edtTo->value()) {
        FServices.ShowMessage(this, cCaption,
                              QStringLiteral("Set parameters value error, please reset!"),
                              QMessageBox::Warning);
        return false;
    }
    return true;
}

void TfrmPageRange::done(int Result) {
    // Only acceptance is checked, so Cancel and Escape close at once. Returning without calling
    // the base keeps the dialog open for correction.
    if (Result == QDialog::Accepted && !FormCloseQuery()) return;
    QDialog::done(Result);
}

} // namespace Orvane
