#include "gui/ConvertThread.h"

#include <algorithm>
#include <exception>
#include <thread>

namespace Orvane {

TConvertThread::TConvertThread(TConvertEngine& AEngine, QObject* Parent)
    : QThread(Parent), FEngine(AEngine) {}

TConvertThread::~TConvertThread() {
    // Destroying a running QThread aborts the program; let the run finish.
    wait();
}

void TConvertThread::SetJob(TJobList Rows, std::u16string OutputFolder, TOutputEncoding Encoding,
                            bool ReadForms, int TextMode, int OCR) {
    if (isRunning()) return;
    FRows = std::move(Rows);
    FOutputFolder = std::move(OutputFolder);
    FEncoding = Encoding;
    FReadForms = ReadForms;
    FTextMode = TextMode;
    FOCR = OCR;
    FTotalPages = TConvertRunner::PagesInJob(FRows);
}

void TConvertThread::run() {
    FDone = 0;
    FSummary = TRunSummary();
    TConvertRunner Runner(FEngine);
    Runner.SetOutputFolder(FOutputFolder);
    Runner.SetOutputEncoding(FEncoding);
    Runner.SetReadForms(FReadForms);
    Runner.SetTextMode(FTextMode);
    Runner.SetOCR(FOCR, std::string());
    Runner.SetObserver(this);
    // Pages are extracted on one worker per processor; the pages are still written, and the
    // progress signals sent, in order from this thread.
    Runner.SetWorkers(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    try {
        FSummary = Runner.CreatePDFDocument(FRows);
    } catch (const std::exception& E) {
        // The runner reports failures itself; only running out of memory on
        // the way out could land here. An exception must not leave run().
        TFileResult Lost;
        Lost.Code = cCodeWriteFailed;
        Lost.Reason = E.what();
        FSummary.Files.assign(1, Lost);
        FSummary.FilesFailed = 1;
    }
}

void TConvertThread::FileStarted(int Row, const TJobRow& Job, const std::u16string& /*OutputDir*/,
                                 int First, int Last) {
    emit RowStarted(Row, QString::fromStdU16String(Job.FileName), First, Last);
}

void TConvertThread::PageDone(int Row, int Page) {
    emit PageFinished(Row, Page, ++FDone);
}

void TConvertThread::PageRecognized(int Row, int Page, const std::string& Problem) {
    emit ScanRecognized(Row, Page, QString::fromStdString(Problem));
}

void TConvertThread::PageFailed(int Row, int Page, int /*Code*/, const std::string& /*Reason*/) {
    emit PageFinished(Row, Page, ++FDone);
}

} // namespace Orvane
