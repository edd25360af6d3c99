#include "os/MappedMemory.h"

#include <windows.h>

namespace os {

void* MapMemory(std::size_t bytes) noexcept
{
    if (bytes == 0)
        return nullptr;
    return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void UnmapMemory(void* block, std::size_t) noexcept
{
    // A release names the whole reservation by its base and a size of 0.
    if (block)
        ::VirtualFree(block, 0, MEM_RELEASE);
}

} // namespace os
