// How the program's memory allocator treats large buffers. A save holds the history section, its
// plain archive and the new file in buffers of tens of megabytes each, and does so on every
// commit; by default each such buffer is fresh memory from the system and is given back when
// freed, so every save pays again for the system to hand over and clear every page of them.
#pragma once

namespace morvane {

// Keeps freed large buffers for the next one instead of returning them at once (up to a bound);
// call once at start, before any thread is started. The process's resident size then stays near
// its peak rather than falling back after each save.
void keepLargeBuffersForReuse();

} // namespace morvane
