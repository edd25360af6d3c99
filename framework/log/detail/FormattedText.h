// A printf-style line formatted into a buffer of its own: on the stack when
// short, on the heap otherwise. Never throws: a line whose room cannot be had
// is cut at the stack buffer.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <memory>

namespace ZivovaZeruz::detail {

template <class Char> class FormattedText
{
public:
    FormattedText(const Char* format, va_list args) noexcept;
    FormattedText(const FormattedText&) = delete;
    FormattedText& operator=(const FormattedText&) = delete;

    const Char* Text() const noexcept { return m_text; }

private:
    static constexpr std::size_t kLocal = 1024;
    Char m_local[kLocal];
    std::unique_ptr<Char[]> m_heap;
    const Char* m_text = m_local;
};

extern template class FormattedText<char>;
extern template class FormattedText<wchar_t>;

} // namespace ZivovaZeruz::detail
