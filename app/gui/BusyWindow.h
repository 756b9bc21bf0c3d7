// The busy window: shows while a conversion runs, with an animation, the file
// and page being converted and the progress of the whole run. It has no close
// button; the run's end closes it.
#pragma once

#include <cstdint>
#include <memory>

#include <QDialog>

class QLabel;
class QMovie;
class QProgressBar;

namespace Orvane {

class TfrmAnimate : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAnimate(QWidget* Owner = nullptr);
    ~TfrmAnimate() override;

    // Page Page of FileName is being converted (pages First..Last of it);
    // Done of Total pages of the run are finished.
    void ShowProgress(const QString& FileName, int Page, int First, int Last, int64_t Done,
                      int64_t Total);
    // Lets the next close go through; only the end of the run calls it.
    void AllowClose() { FCanClose = true; }

    QLabel* ImageAnimate = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* pbProgress = nullptr;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    std::unique_ptr<QMovie> FGifimage;
    bool FCanClose = false;
};

} // namespace Orvane
