// Asks the allocator to hand the memory it keeps free back to the system.
// Freed memory stays with the C library's allocator for reuse; after a
// drained backlog that can be megabytes of a host's memory that nothing
// uses. The allocator's settings are the host's process-wide ones and are
// never changed here.
#pragma once

namespace os {

// Gives back what the allocator's free lists hold, through the C library's
// own call for it (malloc_trim on glibc, _heapmin on Windows). Walks every
// heap of the process, each under its own lock: call it seldom, after much
// memory was freed, never per request.
void GiveBackFreeMemory();

} // namespace os
