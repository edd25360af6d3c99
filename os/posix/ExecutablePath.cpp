/*
 * Resolves the /proc/self/exe link; readlink cuts silently, so a result filling all 4096 bytes
 * counts as failure.
 */
#include "os/ExecutablePath.h"

#include <unistd.h>

#include <vector>

namespace os {

std::string ExecutablePath()
{
    std::vector<char> buffer(4096);
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size())
        return {};
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

} // namespace os
