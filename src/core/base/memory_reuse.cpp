#include "core/base/memory_reuse.h"

#include <malloc.h>

namespace morvane {

void keepLargeBuffersForReuse()
{
    // Buffers below 512 MiB come from the heap rather than from a mapping of their own...
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    // ...and up to 256 MiB freed at the heap's top stays there for the next save.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // ...which must be the one heap every thread shares: a thread's own heaps are at most 64 MiB,
    // too small to keep a history's buffers, and are handed back whole.
    mallopt(M_ARENA_MAX, 1);
}

} // namespace morvane
