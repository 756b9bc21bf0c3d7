// Heap memory in large pages. On a virtual machine every first touch of a 4 KiB page traps to
// the host (about 10 µs here), and a conversion touches tens of MiB of fresh heap: with two
// workers those faults were a third of the processor time. Transparent huge pages of 2 MiB
// need a five-hundredth of the faults. Both calls are hints: where the system offers no such
// pages, or the C library is not glibc, nothing changes but the speed.
#pragma once

namespace Orvane {

// For the process, once, before the work begins: heaps grow in steps large enough to hold
// whole large pages, and the main heap is advised to use them.
void UseLargeHeapPages();

// For a worker thread, first thing: the heap the C library gives this thread is advised to
// use large pages too.
void AdviseThreadHeapLargePages();

} // namespace Orvane
