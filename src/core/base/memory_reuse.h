// How the program's memory allocator treats large buffers. A save holds the history section, its
// plain archive and the new file in buffers of tens of megabytes each, and does so on every
// commit; by default each such buffer is fresh memory from the system and is given back when
// freed, so every save pays again for the system to hand over and clear every page of them.
#pragma once

#include <QFuture>

namespace morvane {

// Keeps freed large buffers for the next one instead of returning them at once (up to a bound);
// call once at start, before any thread is started. The process's resident size then stays near
// its peak rather than falling back after each save.
void keepLargeBuffersForReuse();

// Gives back to the system the memory the heap holds free, on a worker: a closed book's chapters,
// pages and buffers, hundreds of megabytes for a long one, would otherwise stay with the process
// until it ends. The idle workers' threads end first (on the calling thread), so that what each
// kept for itself is freed and goes back too. The heap is locked meanwhile (a few hundred
// milliseconds of processor time after a long book), so it is asked for when the author has left
// the program alone. Finished once it has; the next book's pages, threads and saves' buffers are
// paid for once more.
QFuture<void> giveFreedMemoryBack();

} // namespace morvane
