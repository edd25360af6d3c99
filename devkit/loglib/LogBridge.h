// The development logger's plain C face, for a front library built with
// another C++ ABI (the tests' Visual C++-ABI LogLibrary.dll): it speaks that
// ABI to the plug-in and hands each call on here, so its records reach the
// same outputs and captures as the logger's own. Texts are finished (no
// format); levels are RurazeLog::Level's numbers.
#pragma once

#include "host/LogLibrary.h"

extern "C" {

// 1 when Log4::Instance() is non-null, 0 otherwise.
LOGLIBRARY_API int RurazeLogActive();
// 1 when a record of `level` would be written now.
LOGLIBRARY_API int RurazeLogEnabled(int level);
LOGLIBRARY_API void RurazeLogWrite(int level, const char* unit, const char* function, int line,
                                   const char* text);
// An info line of wide text.
LOGLIBRARY_API void RurazeLogWriteWide(const char* unit, const char* function, int line, const wchar_t* text);

// A trace scope: opened here, closed (its end record written) by
// RurazeLogScopeClose. Null when the logger hands out an empty handle.
LOGLIBRARY_API void* RurazeLogScopeOpen(const char* unit, const char* function, int line);
LOGLIBRARY_API void RurazeLogScopeEndMessage(void* scope, const char* text);
LOGLIBRARY_API void RurazeLogScopeEndPosition(void* scope, const char* unit, const char* function, int line);
LOGLIBRARY_API void RurazeLogScopeClose(void* scope);
}
