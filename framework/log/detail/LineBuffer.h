// The room of one log line: on the stack when the line is short, on the heap
// otherwise. Never throws: when heap room cannot be had, the line stays in
// the stack room, cut.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace ZivovaZeruz::detail {

template <class Char> class LineBuffer
{
public:
    static constexpr std::size_t kLocal = 1024;

    LineBuffer() = default;
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    const Char* Text() const noexcept { return m_text; }

protected:
    ~LineBuffer() = default;

    Char* Local() noexcept
    {
        m_text = m_local;
        return m_local;
    }

    // Heap room of `size` characters, which then holds the text; null when
    // it cannot be had.
    Char* Heap(std::size_t size) noexcept
    {
        std::unique_ptr<Char[]> heap(new (std::nothrow) Char[size]);
        if (!heap)
            return nullptr;
        m_heap = std::move(heap);
        m_text = m_heap.get();
        return m_heap.get();
    }

private:
    Char m_local[kLocal];
    std::unique_ptr<Char[]> m_heap;
    const Char* m_text = m_local;
};

} // namespace ZivovaZeruz::detail
