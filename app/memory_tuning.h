// Keeps freed memory in the process instead of handing it back to the system after every
// request. On virtual machines a page fault on fresh memory costs microseconds, and a response of a
// few hundred kilobytes would otherwise fault in its pages anew each time. What a burst of requests
// (or an attack) took is given back once it is over: free memory inside the heaps by
// giveBackFreeMemory, called by the HTTP server, and the free top of each heap as soon as it grows
// past the trim threshold. That threshold stays low: request bodies that an I/O thread read among
// small blocks that outlive them leave memory in that thread's own heap (arena) that a trim on
// request does not reach, and only trimming as it is freed gives it back.
#pragma once

#include <malloc.h>

namespace vantel {

// Hands the free pages of every arena back to the system (after a burst of requests let go of them).
inline void giveBackFreeMemory() { malloc_trim(0); }

inline void tuneMemoryAllocator() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // buffers below 32 MiB come from the heap
  mallopt(M_TRIM_THRESHOLD, 2 * 1024 * 1024);   // a heap's free top over 2 MiB goes back
  mallopt(M_TOP_PAD, 512 * 1024);               // down to 512 KiB, kept for the next requests
}

}  // namespace vantel
