// Conversion of the registry's GBK descriptions into UTF-8 for display.
#pragma once

#include <string>
#include <string_view>

namespace AppDict {

// The UTF-8 form of GBK bytes (code page 936). A byte that does not start a
// valid GBK character, and a character cut off at the end, each become one
// U+FFFD; the conversion goes on after it, so the result is always valid
// UTF-8. Without a GBK converter in the C library, ASCII bytes are kept and
// every other byte becomes U+FFFD. Thread-safe: each call has its own
// converter.
std::string GbkToUtf8(std::string_view gbk);

} // namespace AppDict
