// What the transport calls for the framed register record of each new
// connection.
#pragma once

#include <functional>
#include <string>

namespace ZivovaZeruz {

// Returns the framed register record; the name may be null (the processor's
// own name is used then).
using RegisterPackageMaker = std::function<std::string(const char* name)>;

} // namespace ZivovaZeruz
