#include "core/uHeapPages.h"

// Included first: it tells whether the C library is glibc.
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
// MADV_COLLAPSE (Linux 6.1), newer than the C library's headers; older kernels refuse it.
constexpr int cCollapse = 25;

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
    // Freeing the block read the header after it, which lies in the first large page of the
    // new part: that read mapped a small page there already. Made one large page now, it
    // costs one copy instead of hundreds of faults later.
    madvise(Begin, cLargePage, cCollapse);
    // The heap hands out its lowest free bytes first: those left below the advised part (up
    // to 2 MiB of small pages) would take the first allocations of the work, a fault every
    // 4 KiB. A block that fills them is taken and kept for good: it is never touched beyond
    // its header, so it costs address space only.
    const auto Start = reinterpret_cast<uintptr_t>(static_cast<void*>(Block));
    constexpr uintptr_t cChunkHeader = 2 * sizeof(size_t);
    // Only a block that came from just below the advised part says where the gap is.
    if (Start < From && From - Start <= cLargePage && From - Start > 4 * cChunkHeader) {
        void* volatile Filler = std::malloc(From - Start - 2 * cChunkHeader);
        (void)Filler;
    }
}

void AdviseThreadHeapLargePages() {
    // The thread's first allocation makes its heap; the rest of that heap is not touched yet.
    void* volatile Probe = std::malloc(1);
    if (!Probe) return;
    const uintptr_t Reserve = reinterpret_cast<uintptr_t>(Probe) & ~(cThreadHeapReserve - 1);
    std::free(Probe);
    auto* Begin = reinterpret_cast<void*>(Reserve);
    if (madvise(Begin, cThreadHeapReserve, MADV_HUGEPAGE) != 0) return;
    // The heap's first large page was touched in small ones before the advice (the heap's own
    // header lies there): collapsed the same way.
    madvise(Begin, cLargePage, cCollapse);
}

#else

void UseLargeHeapPages() {}
void AdviseThreadHeapLargePages() {}

#endif

} // namespace Orvane
