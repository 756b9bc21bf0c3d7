#include "core/PagePipeline.h"

#include <algorithm>
#include <exception>

#include "core/ConvertRunner.h"
#include "core/HeapPages.h"
#include "facade/AppLibrary.h"

namespace Orvane {

namespace {

// Pages per chunk: enough that a worker keeps its file open over a run of pages, few enough
// that the workers share a row evenly and that a chunk's text stays small.
constexpr int64_t cMaxChunkPages = 8;
// Chunks per worker planned ahead of the caller. Pages differ in cost (a page that brings new
// fonts costs many plain ones), and with three a worker often waited for room while the
// other finished the chunk the caller needed next; eight keep both busy.
constexpr size_t cChunksAheadPerWorker = 8;

} // namespace

void TEnginePageSource::BeginRow(int, const TJobRow& Row) {
    FEngine.BeginFile(Row.FileName, Row.Password);
    FFileBegun = true;
}

TPageResult TEnginePageSource::Page(int, const TJobRow& Row, int Page) {
    return FEngine.ExtractPage(Row.FileName, Row.Password, Page, FOptions);
}

void TEnginePageSource::EndRow(int) {
    if (!FFileBegun) return;
    FFileBegun = false;
    FEngine.EndFile();
}

TPagePipeline::TPagePipeline(const TJobList& ARows,
                             std::vector<std::unique_ptr<TConvertEngine>> AEngines, int AOptions)
    : FRows(ARows), FEngines(std::move(AEngines)), FOptions(AOptions),
      FWindow(std::max<size_t>(4, FEngines.size() * cChunksAheadPerWorker)),
      FDropped(std::make_unique<std::atomic<bool>[]>(ARows.size() + 1)) {
    for (size_t I = 0; I <= ARows.size(); ++I) FDropped[I] = false;
    try {
        for (auto& Engine : FEngines) {
            TConvertEngine* E = Engine.get();
            FThreads.emplace_back([this, E] { Work(*E); });
        }
    } catch (const std::exception&) {
        // Fewer threads than engines still convert everything; none at all cannot.
        if (FThreads.empty()) throw;
    }
}

TPagePipeline::~TPagePipeline() {
    {
        std::lock_guard<std::mutex> L(FLock);
        FStop = true;
    }
    FChanged.notify_all();
    for (std::thread& T : FThreads) T.join();
}

bool TPagePipeline::PlanChunk(TChunk& Chunk) {
    while (FPlanRow < FRows.size()) {
        const int Row = static_cast<int>(FPlanRow);
        if (!FPlanRowEntered) {
            int First = 1, Last = 0;
            TConvertRunner::GetPageRange(FRows[FPlanRow], First, Last);
            FPlanNext = First;
            FPlanLast = Last;
            const int64_t Count = std::max<int64_t>(0, FPlanLast - FPlanNext + 1);
            const int64_t Share = Count / static_cast<int64_t>(FEngines.size() * 4);
            FPlanChunkSize = std::clamp<int64_t>(Share, 1, cMaxChunkPages);
            FPlanRowEntered = true;
        }
        if (!Dropped(Row) && FPlanNext <= FPlanLast) {
            Chunk.Row = Row;
            Chunk.First = FPlanNext;
            // Chunks shrink as the row's end nears, so the workers finish it together instead
            // of one converting a last full chunk while the others have nothing left to do.
            const int64_t Left = FPlanLast - FPlanNext + 1;
            const int64_t Size = std::clamp<int64_t>(
                Left / static_cast<int64_t>(FEngines.size() * 2), 1, FPlanChunkSize);
            Chunk.Last = std::min(FPlanLast, FPlanNext + Size - 1);
            FPlanNext = Chunk.Last + 1;
            return true;
        }
        ++FPlanRow;
        FPlanRowEntered = false;
    }
    return false;
}

void TPagePipeline::Work(TConvertEngine& Engine) {
    AdviseThreadHeapLargePages();
    // The file this worker's engine keeps open, so consecutive chunks of one file reuse it.
    bool Open = false;
    std::u16string OpenFile, OpenPassword;
    for (;;) {
        TChunk* Chunk = nullptr;
        std::shared_ptr<TPDFSharedFontRecords> Fonts;
        {
            std::unique_lock<std::mutex> L(FLock);
            FChanged.wait(L, [this] { return FStop || FChunks.size() < FWindow; });
            if (FStop) break;
            auto Planned = std::make_unique<TChunk>();
            if (!PlanChunk(*Planned)) break;
            Chunk = Planned.get();
            FChunks.push_back(std::move(Planned));
            if (FFontsRow != Chunk->Row) {
                FFonts = TPDFLibrary::NewSharedFontRecords();
                FFontsRow = Chunk->Row;
            }
            Fonts = FFonts;
            // The row's last chunk is planned: only its workers need the records now.
            if (FPlanNext > FPlanLast) FFonts.reset();
        }
        const TJobRow& Row = FRows[static_cast<size_t>(Chunk->Row)];
        std::vector<TOutcome> Pages;
        try {
            if (!Open || OpenFile != Row.FileName || OpenPassword != Row.Password) {
                if (Open) {
                    Open = false;
                    Engine.EndFile();
                }
                Engine.BeginSharedFile(Row.FileName, Row.Password, std::move(Fonts));
                Open = true;
                OpenFile = Row.FileName;
                OpenPassword = Row.Password;
            }
            Extract(Engine, *Chunk, Pages);
        } catch (const std::exception& E) {
            // Out of memory on the way: the caller meets the failure at the chunk's next page,
            // where one engine on its own would have met it.
            TOutcome Failed;
            Failed.Raised = true;
            Failed.Error = E.what();
            try {
                Pages.push_back(std::move(Failed));
            } catch (const std::exception&) {
                Pages.clear();
            }
        }
        {
            std::lock_guard<std::mutex> L(FLock);
            Chunk->Pages = std::move(Pages);
            Chunk->Done = true;
        }
        FChanged.notify_all();
    }
    if (Open) {
        try {
            Engine.EndFile();
        } catch (const std::exception&) {
        }
    }
}

void TPagePipeline::Extract(TConvertEngine& Engine, TChunk& Chunk, std::vector<TOutcome>& Pages) {
    const TJobRow& Row = FRows[static_cast<size_t>(Chunk.Row)];
    Pages.reserve(static_cast<size_t>(Chunk.Last - Chunk.First + 1));
    for (int64_t P = Chunk.First; P <= Chunk.Last; ++P) {
        // A row given up meanwhile needs none of its remaining pages.
        if (Dropped(Chunk.Row)) return;
        TOutcome O;
        try {
            O.Result =
                Engine.ExtractPage(Row.FileName, Row.Password, static_cast<int>(P), FOptions);
        } catch (const std::exception& E) {
            O.Raised = true;
            O.Error = E.what();
        }
        const bool Raised = O.Raised;
        Pages.push_back(std::move(O));
        // One engine on its own stops the row at an exception; nothing after it is wanted.
        if (Raised) return;
    }
}

TPageResult TPagePipeline::Page(int Index, const TJobRow&, int Page) {
    std::unique_lock<std::mutex> L(FLock);
    for (;;) {
        // Chunks wholly before the page asked for belong to rows given up or to pages taken;
        // free them once their worker is done with them.
        while (!FChunks.empty()) {
            const TChunk& Front = *FChunks.front();
            const bool Before = Front.Row < Index || (Front.Row == Index && Front.Last < Page);
            if (!Before || !Front.Done) break;
            FChunks.pop_front();
            FChanged.notify_all();
        }
        if (!FChunks.empty()) {
            TChunk& Front = *FChunks.front();
            if (Front.Done && Front.Row == Index && Front.First <= Page && Page <= Front.Last) {
                const size_t At = static_cast<size_t>(Page - Front.First);
                if (At >= Front.Pages.size()) {
                    // Only a row given up (or a worker out of memory) leaves pages out; asking
                    // for one of them anyway is a failure of this row, never a wait forever.
                    throw EConvertError("page " + std::to_string(Page) + " was not extracted");
                }
                TOutcome O = std::move(Front.Pages[At]);
                if (Page == Front.Last) {
                    FChunks.pop_front();
                    FChanged.notify_all();
                }
                L.unlock();
                if (O.Raised) throw EConvertError(O.Error);
                return std::move(O.Result);
            }
            if (Front.Row > Index || (Front.Row == Index && Front.First > Page))
                throw EConvertError("page " + std::to_string(Page) + " was not planned");
        } else if (FPlanRow >= FRows.size()) {
            throw EConvertError("page " + std::to_string(Page) + " was not planned");
        }
        FChanged.wait(L);
    }
}

void TPagePipeline::EndRow(int Index) {
    FDropped[static_cast<size_t>(Index)] = true;
    FChanged.notify_all();
}

} // namespace Orvane
