#include "platform/heappolicy.h"

// __GLIBC__ comes from the C library's own headers: without one included first, the policy
// below would compile to nothing.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepHeapCompact() {
#if defined(__GLIBC__)
    // Setting either turns the adjustment off; the values are glibc's own starting points
    // but for the mapping threshold, halved so that a label picture of 64 kB has its own.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    // One heap for all threads: the others allocate little (X events, the font configuration
    // at start-up), and an arena of their own would keep its free pages besides the main heap.
    mallopt(M_ARENA_MAX, 1);
#endif
}

void ReturnFreeHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
