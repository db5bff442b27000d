#pragma once

// How the C library's allocator keeps the program's memory over a long run. By default glibc
// raises its threshold for mapping large blocks whenever such a block is freed, and with it the
// amount of free memory it keeps at the top of the heap; after that, the label's pictures and a
// snapshot's buffers (tens to hundreds of kilobytes, made and freed every second) are carved out
// of the heap, and what they leave free stays resident in a varying amount (a few hundred
// kilobytes up and down over an hour). Fixed thresholds keep large blocks in mappings of their
// own, returned to the system when freed, and the heap trimmed, so the program's memory stays
// where it settled. Call it first in main(), before the first large block.
void KeepHeapCompact();

/// Hands the free memory inside the heap back to the system. For after a burst of large
/// transient work (a snapshot's encoding), whose blocks would otherwise stay resident in the
/// holes they leave.
void ReturnFreeHeap();
