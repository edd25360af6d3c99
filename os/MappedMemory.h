// Memory mapped for one block alone, outside every heap of the C library.
// A heap keeps what is freed into it for reuse, and how much of it it hands
// back to the system is its own policy; a mapped block goes back to the
// system whole the moment it is unmapped. The plug-in keeps its buffers of
// large records here, so that a record of megabytes leaves nothing behind
// in the host's heaps.
//
// Threads: any thread; a block may be unmapped on another thread than the
// one that mapped it.
#pragma once

#include <cstddef>

namespace os {

// A block of at least `bytes` bytes, zero-filled, readable and writable, at
// a page boundary; nullptr when the system gives none (out of memory or of
// address space), as a failed allocation.
void* MapMemory(std::size_t bytes) noexcept;

// Gives back a block that MapMemory returned for `bytes`. A null block is
// ignored.
void UnmapMemory(void* block, std::size_t bytes) noexcept;

} // namespace os
