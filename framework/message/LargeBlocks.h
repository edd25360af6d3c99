// The memory of the plug-in's own record buffers: the receive area, the
// payloads and the framed records waiting to be sent. A block over
// kMappedAbove is mapped for itself (os::MapMemory) and goes back to the
// system when it is freed; a smaller one comes from operator new. A heap
// that once held a record of megabytes keeps much of it after the record is
// freed, and the C library decides how much; a mapped block leaves nothing
// behind.
//
// Every heap block freed counts towards the freeing thread's give-back
// (ThreadGiveBack); a mapped one is back with the system when it is freed.
//
// Threads: any; a block may be freed on another thread than the one that
// took it.
#pragma once

#include <cstddef>

namespace ZivovaZeruz {

class LargeBlocks
{
public:
    // 1 MiB: a few records of the usual few hundred bytes each cost no
    // system call, and records of the largest sizes (up to 10 MB) never
    // enter a heap.
    static constexpr std::size_t kMappedAbove = 1024u * 1024u;

    // A block of `bytes` bytes aligned for any type; throws std::bad_alloc,
    // as operator new does, when the memory cannot be had.
    static void* Allocate(std::size_t bytes);
    // Frees a block Allocate returned for `bytes`.
    static void Free(void* block, std::size_t bytes) noexcept;
    // Whether a block of `bytes` is mapped for itself.
    static constexpr bool IsMapped(std::size_t bytes) { return bytes > kMappedAbove; }
};

} // namespace ZivovaZeruz
