// A standard allocator over LargeBlocks, for the containers that hold the
// plug-in's record buffers, and the byte string such a buffer is.
#pragma once

#include "framework/message/LargeBlocks.h"

#include <cstddef>
#include <string>

namespace ZivovaZeruz {

template <class T> class LargeBlockAllocator
{
public:
    using value_type = T;

    LargeBlockAllocator() noexcept = default;
    template <class U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept // NOLINT(google-explicit-constructor)
    {
    }

    T* allocate(std::size_t count)
    {
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(LargeBlocks::Allocate(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept { LargeBlocks::Free(block, count * sizeof(T)); }

    // Every one frees what any other took.
    template <class U> bool operator==(const LargeBlockAllocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const LargeBlockAllocator<U>&) const noexcept { return false; }
};

// A payload or a framed record, in memory of its own once it is large.
using RecordBytes = std::basic_string<char, std::char_traits<char>, LargeBlockAllocator<char>>;

} // namespace ZivovaZeruz
