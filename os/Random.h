// The operating system's cryptographic random source.
#pragma once

#include <cstdint>

namespace os {

// Fills `value` with four random bytes; false when the source is unusable
// (`value` is then left as it was).
bool RandomUInt32(std::uint32_t& value);

} // namespace os
