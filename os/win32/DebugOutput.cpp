/*
 * Hands the text to OutputDebugStringW; a null text is ignored.
 */
#include "os/DebugOutput.h"

#include <windows.h>

namespace os {

void DebugOutput(const wchar_t* text)
{
    if (text)
        ::OutputDebugStringW(text);
}

} // namespace os
