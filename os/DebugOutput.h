// Text for an attached debugger. On POSIX it goes nowhere unless the host
// sets RURAZE_DEBUG_OUTPUT, in which case it goes to stderr.
#pragma once

namespace os {

void DebugOutput(const wchar_t* text);

} // namespace os
