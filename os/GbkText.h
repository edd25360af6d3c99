// Conversion of the registry's GBK descriptions into UTF-8 for display.
#pragma once

#include <string>
#include <string_view>

namespace os {

// The UTF-8 form of GBK bytes (code page 936). A byte that does not start a
// valid GBK character, and a character cut off at the end, each become one
// U+FFFD; the conversion goes on after it, so the result is always valid
// UTF-8. Without a GBK converter in the system, ASCII bytes are kept and
// every other byte becomes U+FFFD. Any thread.
std::string GbkToUtf8(std::string_view gbk);

} // namespace os
