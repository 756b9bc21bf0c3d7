// Where the runner gets a page's text from: straight from the engine on the caller's thread,
// or from a pool of workers, each with an engine of its own, that extract the pages of the
// job ahead of the caller in row and page order. The caller consumes the pages in that same
// order, so everything it does with them (folders, page files, standard output, observer
// calls) happens exactly as with one engine; the workers only read.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/ConvertEngine.h"
#include "core/JobList.h"

namespace Orvane {

class TPageSource {
public:
    virtual ~TPageSource() = default;
    // Pages of row Index follow, ascending within the row's range, until EndRow.
    virtual void BeginRow(int Index, const TJobRow& Row) = 0;
    // The page's text and code; raises what the engine raised.
    virtual TPageResult Page(int Index, const TJobRow& Row, int Page) = 0;
    // The row is finished, or given up early (its folder or a page file failed): no more of
    // its pages will be asked for. Called once for every row, also when BeginRow was not.
    virtual void EndRow(int Index) = 0;
};

// One engine on the caller's thread, the file kept open from BeginRow to EndRow.
class TEnginePageSource final : public TPageSource {
public:
    TEnginePageSource(TConvertEngine& AEngine, int AOptions)
        : FEngine(AEngine), FOptions(AOptions) {}
    void BeginRow(int Index, const TJobRow& Row) override;
    TPageResult Page(int Index, const TJobRow& Row, int Page) override;
    void EndRow(int Index) override;

private:
    TConvertEngine& FEngine;
    int FOptions;
    bool FFileBegun = false;
};

// Workers extracting ahead. At most a few chunks of pages per worker are held at any time,
// so a long job does not pile up its text in memory when the pages are written slowly.
class TPagePipeline final : public TPageSource {
public:
    // Starts one thread per engine; Rows must outlive the pipeline. Raises when not even one
    // thread can be started.
    TPagePipeline(const TJobList& ARows, std::vector<std::unique_ptr<TConvertEngine>> AEngines,
                  int AOptions);
    ~TPagePipeline() override;
    TPagePipeline(const TPagePipeline&) = delete;
    TPagePipeline& operator=(const TPagePipeline&) = delete;

    void BeginRow(int, const TJobRow&) override {}
    TPageResult Page(int Index, const TJobRow& Row, int Page) override;
    void EndRow(int Index) override;

private:
    struct TOutcome {
        TPageResult Result;
        bool Raised = false; // the engine raised; Error holds its message
        std::string Error;
    };
    struct TChunk {
        int Row = 0;
        int64_t First = 0, Last = -1;
        bool Done = false;
        std::vector<TOutcome> Pages; // First.. as far as extracted (fewer when the row was dropped)
    };

    // The next chunk to extract, planned under the lock; false when the job has no more.
    bool PlanChunk(TChunk& Chunk);
    void Work(TConvertEngine& Engine);
    void Extract(TConvertEngine& Engine, TChunk& Chunk, std::vector<TOutcome>& Pages);
    bool Dropped(int Row) const { return FDropped[static_cast<size_t>(Row)].load(); }

    const TJobList& FRows;
    std::vector<std::unique_ptr<TConvertEngine>> FEngines;
    int FOptions;
    size_t FWindow; // chunks planned but not yet taken by the caller

    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::unique_ptr<TChunk>> FChunks;
    std::unique_ptr<std::atomic<bool>[]> FDropped;
    bool FStop = false;
    // Planning cursor: the row being planned, its range and the next page in it.
    size_t FPlanRow = 0;
    bool FPlanRowEntered = false;
    int64_t FPlanNext = 0, FPlanLast = -1, FPlanChunkSize = 1;
    // The font records the workers share for the row planned last (chunks are planned row
    // after row, so no worker needs an earlier row's once a later one is planned).
    int FFontsRow = -1;
    std::shared_ptr<TPDFSharedFontRecords> FFonts;

    std::vector<std::thread> FThreads;
};

} // namespace Orvane
