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
    // Two heaps for all threads. The others allocate little (X events, the bus), and each heap
    // of their own would keep its free pages besides the main one; but the start-up's warm-ups
    // (the font configuration, the font database) allocate as much as the main thread meanwhile,
    // and with a single heap the two threads took turns on its lock (2-3 ms of the start).
    mallopt(M_ARENA_MAX, 2);
#endif
}

void ReturnFreeHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
