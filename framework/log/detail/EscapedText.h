// A finished text made fit to be a printf format: every '%' doubled.
#pragma once

#include "framework/log/detail/LineBuffer.h"

namespace ZivovaZeruz::detail {

template <class Char> class EscapedText final : public LineBuffer<Char>
{
public:
    explicit EscapedText(const Char* text) noexcept
    {
        std::size_t needed = 1;
        for (const Char* c = text; *c; ++c)
            needed += *c == Char('%') ? 2 : 1;
        Char* out = this->Local();
        std::size_t room = LineBuffer<Char>::kLocal;
        if (needed > room) {
            if (Char* heap = this->Heap(needed)) {
                out = heap;
                room = needed;
            }
        }
        std::size_t used = 0;
        for (const Char* c = text; *c; ++c) {
            const std::size_t width = *c == Char('%') ? 2 : 1;
            if (used + width >= room)
                break;
            out[used++] = *c;
            if (width == 2)
                out[used++] = Char('%');
        }
        out[used] = Char(0);
    }
};

} // namespace ZivovaZeruz::detail
