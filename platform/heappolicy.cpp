#include "platform/heappolicy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepHeapCompact() {
#if defined(__GLIBC__)
    // Setting either turns the adjustment off; the values are glibc's own starting points
    // but for the mapping threshold, halved so that a label picture of 64 kB has its own.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
}

void ReturnFreeHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
