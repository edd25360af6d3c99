// Where the host process's executable lives.
#pragma once

#include <string>

namespace os {

// The full path of the executable that started the process (not of this
// library); empty when it cannot be found.
std::string ExecutablePath();

} // namespace os
