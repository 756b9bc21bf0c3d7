#include "core/HeapPages.h"

// Included first: it tells whether the C library is glibc.
#include <atomic>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace Orvane {

#if defined(__linux__) && defined(__GLIBC__)

namespace {

constexpr uintptr_t cLargePage = uintptr_t(2) << 20;
// Address space a heap takes at once. Only what is touched becomes memory, in large pages.
constexpr int cHeapStep = 32 << 20;
// glibc reserves each thread's heap as 64 MiB aligned to its own size; a block allocated in
// it tells where the reservation begins.
constexpr uintptr_t cThreadHeapReserve = uintptr_t(64) << 20;
// A heap block's header: its size and the one before it.
constexpr uintptr_t cChunkHeader = 2 * sizeof(size_t);

// The blocks kept for good, chained through their first bytes: they stay reachable, so leak
// checkers do not count them as lost.
std::atomic<void*> gKept{nullptr};

void Keep(void* Block) {
    void* Head = gKept.load(std::memory_order_relaxed);
    do {
        *static_cast<void**>(Block) = Head;
    } while (!gKept.compare_exchange_weak(Head, Block, std::memory_order_release,
                                          std::memory_order_relaxed));
}

// The heap's first large page, from Start (where the heap's next block would be) to Next, was
// touched in small pages before it could be advised, so every other page of it would come in
// small ones too, a fault each; and the heap hands out its lowest free bytes first. A block
// that reaches to Next is taken and kept for good: touched only at its two ends, it costs
// address space, and the work's allocations begin in the next large page, which the first of
// them maps whole.
void SkipFirstLargePage(uintptr_t Start, uintptr_t Next) {
    if (Start >= Next || Next - Start <= 4 * cChunkHeader) return;
    if (void* Filler = std::malloc(Next - Start - 2 * cChunkHeader)) Keep(Filler);
}

} // namespace

void UseLargeHeapPages() {
    if (mallopt(M_TOP_PAD, cHeapStep) != 1) return;
    // The main heap is grown by one step now, while nothing lies in the new part, and that part
    // is advised before any of it is touched. Its blocks are freed again at once; they stay in
    // the heap for the work to come.
    void* Before = sbrk(0);
    if (Before == reinterpret_cast<void*>(-1)) return;
    // Volatile: an allocation that is freed unused would otherwise be left out altogether.
    void* volatile Block = std::malloc(cLargePage);
    if (!Block) return;
    std::free(Block);
    const auto From = (reinterpret_cast<uintptr_t>(Before) + cLargePage - 1) & ~(cLargePage - 1);
    const auto To = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(cLargePage - 1);
    if (To <= From) return;
    auto* Begin = reinterpret_cast<void*>(From);
    if (madvise(Begin, To - From, MADV_HUGEPAGE) != 0) return;
    // The block's own header and the one after it were written in small pages, below the
    // advised part and in its first large page.
    const uintptr_t Next = From + cLargePage;
    if (Next < To) SkipFirstLargePage(reinterpret_cast<uintptr_t>(static_cast<void*>(Block)), Next);
}

void AdviseThreadHeapLargePages() {
    // The thread's first allocation makes its heap; the rest of that heap is not touched yet.
    void* volatile Probe = std::malloc(1);
    if (!Probe) return;
    const auto At = reinterpret_cast<uintptr_t>(static_cast<void*>(Probe));
    const uintptr_t Reserve = At & ~(cThreadHeapReserve - 1);
    std::free(Probe);
    auto* Begin = reinterpret_cast<void*>(Reserve);
    if (madvise(Begin, cThreadHeapReserve, MADV_HUGEPAGE) != 0) return;
    // The heap's own header lies in its first large page.
    SkipFirstLargePage(At, Reserve + cLargePage);
}

#else

void UseLargeHeapPages() {}
void AdviseThreadHeapLargePages() {}

#endif

} // namespace Orvane
