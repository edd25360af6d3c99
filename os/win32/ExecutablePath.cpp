#include "os/ExecutablePath.h"

#include <windows.h>

#include <vector>

namespace os {

std::string ExecutablePath()
{
    // A path longer than the buffer is cut off and reported as filling it
    // completely: grow the buffer until it fits.
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
        std::vector<char> buffer(size);
        DWORD n = ::GetModuleFileNameA(nullptr, buffer.data(), size);
        if (n == 0)
            return {};
        if (n < size)
            return std::string(buffer.data(), n);
    }
    return {};
}

} // namespace os
