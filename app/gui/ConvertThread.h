// The conversion thread: runs the conversion core's runner on a worker
// thread of its own and reports progress back as queued signals, so every
// widget is touched on the user-interface thread only. The job (rows, folder,
// encoding, forms choice) is copied in before the start; the worker never
// reads a control.
#pragma once

#include <cstdint>
#include <string>

#include <QString>
#include <QThread>

#include "core/ConvertRunner.h"

namespace Orvane {

class TConvertThread : public QThread, private TConvertObserver {
    Q_OBJECT
public:
    // Engine must outlive the thread; while a run goes on nothing else may
    // use it.
    explicit TConvertThread(TConvertEngine& AEngine, QObject* Parent = nullptr);
    ~TConvertThread() override;

    // The run's data; ReadForms and TextMode as TConvertRunner's, OCR as TConvertRunner::SetOCR's
    // mode with the default models. Ignored while a run goes on.
    void SetJob(TJobList Rows, std::u16string OutputFolder, TOutputEncoding Encoding,
                bool ReadForms = true, int TextMode = 0, int OCR = 1);
    // Pages the job will convert, over all rows.
    int64_t TotalPages() const { return FTotalPages; }
    // What became of the last run; read it after finished().
    const TRunSummary& Summary() const { return FSummary; }
    const TJobList& Rows() const { return FRows; }

signals:
    // Row Row (its file FileName, pages First..Last) begins.
    void RowStarted(int Row, const QString& FileName, int First, int Last);
    // A page of row Row is done, written or failed; Done pages of the run are
    // finished so far.
    void PageFinished(int Row, int Page, qint64 Done);
    // Page Page of row Row was read as a scan (Problem empty), or recognition failed on it;
    // sent before its PageFinished.
    void ScanRecognized(int Row, int Page, const QString& Problem);

protected:
    void run() override;

private:
    void FileStarted(int Row, const TJobRow& Job, const std::u16string& OutputDir, int First,
                     int Last) override;
    void PageDone(int Row, int Page) override;
    void PageFailed(int Row, int Page, int Code, const std::string& Reason) override;
    void PageRecognized(int Row, int Page, const std::string& Problem) override;

    TConvertEngine& FEngine;
    TJobList FRows;
    std::u16string FOutputFolder;
    TOutputEncoding FEncoding = oeANSI;
    bool FReadForms = true;
    int FTextMode = 0;
    int FOCR = 1;
    int64_t FTotalPages = 0;
    int64_t FDone = 0; // worker thread only
    TRunSummary FSummary;
};

} // namespace Orvane
