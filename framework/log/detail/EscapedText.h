// A finished text made fit to be a printf format: every '%' doubled. Kept on
// the stack when short; a text that does not fit and whose room cannot be had
// is cut at the stack buffer, never thrown over.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace ZivovaZeruz::detail {

template <class Char> class EscapedText
{
public:
    explicit EscapedText(const Char* text) noexcept
    {
        std::size_t length = 0;
        std::size_t percents = 0;
        for (const Char* c = text; *c; ++c, ++length)
            percents += *c == Char('%') ? 1 : 0;
        std::size_t needed = length + percents + 1;
        Char* out = m_local;
        std::size_t room = kLocal;
        if (needed > kLocal) {
            m_heap.reset(new (std::nothrow) Char[needed]);
            if (m_heap) {
                out = m_heap.get();
                room = needed;
            }
        }
        std::size_t used = 0;
        for (const Char* c = text; *c; ++c) {
            std::size_t width = *c == Char('%') ? 2 : 1;
            if (used + width >= room)
                break;
            out[used++] = *c;
            if (width == 2)
                out[used++] = Char('%');
        }
        out[used] = Char(0);
        m_text = out;
    }
    EscapedText(const EscapedText&) = delete;
    EscapedText& operator=(const EscapedText&) = delete;

    const Char* Text() const noexcept { return m_text; }

private:
    static constexpr std::size_t kLocal = 1024;
    Char m_local[kLocal];
    std::unique_ptr<Char[]> m_heap;
    const Char* m_text = m_local;
};

} // namespace ZivovaZeruz::detail
