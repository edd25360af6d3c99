/*
 * Prints text to stderr; the environment is looked up once, at the first call.
 */
#include "os/DebugOutput.h"

#include <cstdio>
#include <cstdlib>

namespace os {

void DebugOutput(const wchar_t* text)
{
    static const bool enabled = std::getenv("RURAZE_DEBUG_OUTPUT") != nullptr;
    if (enabled && text)
        std::fprintf(stderr, "%ls", text);
}

} // namespace os
