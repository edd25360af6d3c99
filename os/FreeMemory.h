// Asks the allocator to hand the memory it keeps free back to the system.
// Freed memory stays with the C library's allocator for reuse; after a large
// record or a drained backlog that can be tens of megabytes of a host's
// address space that nothing uses. The allocator's settings are the host's
// process-wide ones and are never changed here.
#pragma once

namespace os {

// Gives back what the calling thread's own heap and every heap's free lists
// hold. An allocator with a heap per thread keeps the top of each one for
// the thread that grew it, so each thread that allocated the memory calls
// this itself. Costs a few milliseconds: call it seldom, after much memory
// was freed, never per request.
void GiveBackFreeMemory();

} // namespace os
