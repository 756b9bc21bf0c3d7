#include "gui/BusyWindow.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>

#include "gui/GuiLook.h"

namespace Orvane {

namespace {

constexpr int cAnimationWidth = 553;
constexpr int cAnimationHeight = 131;
// The progress bar counts in thousandths, so a run of any length fits its
// int range.
constexpr int cProgressSteps = 1000;

} // namespace

TfrmAnimate::TfrmAnimate(QWidget* Owner) : QDialog(Owner) {
    setWindowTitle(QStringLiteral("Please wait..."));
    // A tool window without title-bar buttons: the user cannot close it.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetDialogFont(this);
    setFixedSize(cAnimationWidth, cAnimationHeight + 50);

    ImageAnimate = new QLabel(this);
    ImageAnimate->setGeometry(0, 0, cAnimationWidth, cAnimationHeight);
    FGifimage = std::make_unique<QMovie>(QString::fromUtf8(cBusyAnimationResource));
    FGifimage->setCacheMode(QMovie::CacheAll);
    ImageAnimate->setMovie(FGifimage.get());
    FGifimage->start();

    lblStatus = new QLabel(this);
    lblStatus->setGeometry(8, cAnimationHeight + 4, cAnimationWidth - 16, 18);
    pbProgress = new QProgressBar(this);
    pbProgress->setGeometry(8, cAnimationHeight + 25, cAnimationWidth - 16, 16);
    pbProgress->setRange(0, cProgressSteps);
    pbProgress->setValue(0);
    pbProgress->setTextVisible(false);
}

TfrmAnimate::~TfrmAnimate() {
    // The label must let go of the movie before the movie goes.
    ImageAnimate->setMovie(nullptr);
}

void TfrmAnimate::ShowProgress(const QString& FileName, int Page, int First, int Last, int64_t Done,
                               int64_t Total) {
    const QString Name = QFileInfo(FileName).fileName();
    QString Text;
    if (FileName.isEmpty())
        Text = QStringLiteral("Starting...");
    else if (Last >= First)
        Text = QStringLiteral("Converting %1, page %2 (%3 of %4)")
                   .arg(Name)
                   .arg(Page)
                   .arg(static_cast<qint64>(Page) - First + 1)
                   .arg(static_cast<qint64>(Last) - First + 1);
    else
        Text = QStringLiteral("Converting %1").arg(Name);
    lblStatus->setText(
        lblStatus->fontMetrics().elidedText(Text, Qt::ElideMiddle, lblStatus->width()));
    lblStatus->setToolTip(FileName);
    const int64_t Value = Total > 0 ? Done * cProgressSteps / Total : 0;
    pbProgress->setValue(
        static_cast<int>(Value < 0 ? 0 : (Value > cProgressSteps ? cProgressSteps : Value)));
}

void TfrmAnimate::closeEvent(QCloseEvent* Event) {
    if (FCanClose)
        QDialog::closeEvent(Event);
    else
        Event->ignore();
}

void TfrmAnimate::keyPressEvent(QKeyEvent* Event) {
    // Escape would reject the dialog; the run decides when it ends.
    if (Event->key() == Qt::Key_Escape) {
        Event->ignore();
        return;
    }
    QDialog::keyPressEvent(Event);
}

} // namespace Orvane
