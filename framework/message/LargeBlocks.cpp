#include "framework/message/LargeBlocks.h"

#include "framework/message/ThreadGiveBack.h"
#include "os/MappedMemory.h"

#include <new>

namespace ZivovaZeruz {

void* LargeBlocks::Allocate(std::size_t bytes)
{
    if (!IsMapped(bytes))
        return ::operator new(bytes);
    if (void* block = os::MapMemory(bytes))
        return block;
    throw std::bad_alloc();
}

void LargeBlocks::Free(void* block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    if (IsMapped(bytes)) {
        // Back with the system already: nothing for a give-back to do.
        os::UnmapMemory(block, bytes);
        return;
    }
    ::operator delete(block);
    ThreadGiveBack::ThisThread().Freed(bytes);
}

} // namespace ZivovaZeruz
