#include "framework/log/detail/FormattedText.h"

#include <cstdio>
#include <cwchar>

namespace ZivovaZeruz::detail {

namespace {

int Print(char* out, std::size_t room, const char* format, va_list args)
{
    return std::vsnprintf(out, room, format, args);
}

int Print(wchar_t* out, std::size_t room, const wchar_t* format, va_list args)
{
    return std::vswprintf(out, room, format, args);
}

} // namespace

template <class Char> FormattedText<Char>::FormattedText(const Char* format, va_list args) noexcept
{
    constexpr std::size_t kLocal = LineBuffer<Char>::kLocal;
    Char* local = this->Local();
    local[0] = Char(0);
    va_list attempt;
    va_copy(attempt, args);
    int length = Print(local, kLocal, format, attempt);
    va_end(attempt);
    if (length >= 0 && static_cast<std::size_t>(length) < kLocal)
        return;
    if constexpr (sizeof(Char) == 1) {
        // A narrow format that cannot be printed at all.
        if (length < 0)
            return;
    }
    // vsnprintf tells the length it needs; vswprintf only that the room was
    // short, so a wide line grows until it fits.
    std::size_t room = length >= 0 ? static_cast<std::size_t>(length) + 1 : 2 * kLocal;
    constexpr std::size_t kLargest = std::size_t{1} << 24;
    while (room <= kLargest) {
        Char* heap = this->Heap(room);
        if (!heap)
            break;
        va_copy(attempt, args);
        length = Print(heap, room, format, attempt);
        va_end(attempt);
        if (length >= 0 && static_cast<std::size_t>(length) < room)
            return;
        room = length >= 0 ? static_cast<std::size_t>(length) + 1 : 2 * room;
    }
    // What fitted on the stack, ended.
    local = this->Local();
    local[kLocal - 1] = Char(0);
}

template class FormattedText<char>;
template class FormattedText<wchar_t>;

} // namespace ZivovaZeruz::detail
