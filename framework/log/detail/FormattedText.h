// A printf-style line formatted into a LineBuffer.
#pragma once

#include "framework/log/detail/LineBuffer.h"

#include <cstdarg>

namespace ZivovaZeruz::detail {

template <class Char> class FormattedText final : public LineBuffer<Char>
{
public:
    FormattedText(const Char* format, va_list args) noexcept;
};

extern template class FormattedText<char>;
extern template class FormattedText<wchar_t>;

} // namespace ZivovaZeruz::detail
