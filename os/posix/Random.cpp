/*
 * Draws four bytes with getrandom, which with flags 0 waits until the kernel's source is ready;
 * only an interrupted call is repeated.
 */
#include "os/Random.h"

#include <sys/random.h>

#include <cerrno>

namespace os {

bool RandomUInt32(std::uint32_t& value)
{
    std::uint32_t drawn = 0;
    for (;;) {
        ssize_t n = ::getrandom(&drawn, sizeof drawn, 0);
        if (n == static_cast<ssize_t>(sizeof drawn)) {
            value = drawn;
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

} // namespace os
