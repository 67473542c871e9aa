// Keeps freed memory in the process instead of handing it back to the system after every
// request. On virtual machines a page fault on fresh memory costs microseconds, and a response of a
// few hundred kilobytes would otherwise fault in its pages anew each time. What a burst of requests
// (or an attack) took is given back once it is over (giveBackFreeMemory, called by the HTTP server).
#pragma once

#include <malloc.h>

namespace vantel {

// Hands the free pages of every arena back to the system (after a burst of requests let go of them).
inline void giveBackFreeMemory() { malloc_trim(0); }

inline void tuneMemoryAllocator() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // buffers below 32 MiB come from the heap
  mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);  // and are not trimmed back at once
  mallopt(M_TOP_PAD, 16 * 1024 * 1024);
}

}  // namespace vantel
