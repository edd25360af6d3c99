// The host's logging library as the plug-in calls it, whatever compiler built
// it. A HostLog is taken for one log call or one trace scope: it holds the
// logger that the library's Log4::Instance() returned then, and is empty when
// there was none (no library, or a library that has not been set up).
//
// Nothing here throws, whatever the library does: a line that cannot be
// formatted or written is lost, and the plug-in goes on.
#pragma once

#include "framework/log/HostCover.h"
#include "framework/log/LogLevel.h"

namespace ZivovaZeruz {

namespace detail {
class LogAbi;
}

// Member functions count `this` as the first argument. mingw checks against
// the C99 functions the build formats with (__USE_MINGW_ANSI_STDIO).
#if defined(__MINGW32__)
#define ZZ_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__)
#define ZZ_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ZZ_PRINTF(fmt, args)
#endif

class HostLog
{
public:
    // The host's logger now; binds to the host's library on first use.
    static HostLog Current() noexcept;

    explicit operator bool() const noexcept { return m_logger != nullptr; }

    bool IsEnabled(LogLevel level) const noexcept;

    // Formats the line here and hands the library the finished text, so the
    // library's printf dialect never matters.
    void Write(LogLevel level, const char* unit, const char* function, int line, const char* format,
               ...) const noexcept ZZ_PRINTF(6, 7);
    // The wide form of the info line.
    void WriteWideInfo(const char* unit, const char* function, int line, const wchar_t* format,
                       ...) const noexcept;

    // Opens a trace scope into `cover`, which stays empty when the library
    // hands back an empty handle. A cover that was open is dropped first.
    void TraceBegin(const char* unit, const char* function, int line, HostCover& cover) const noexcept;

private:
    HostLog(const detail::LogAbi* abi, void* logger) : m_abi(abi), m_logger(logger) {}

    const detail::LogAbi* m_abi;
    void* m_logger;
};

// A local port number from the host's AssignPort; 0 (the system chooses the
// port at bind) when the host's library has none.
int AssignHostPort() noexcept;

// Lets go of the host's logging library: one that the plug-in loaded itself
// is unloaded, and the next log call finds the library again. Called once no
// thread of the plug-in runs any more.
void ReleaseHostLog() noexcept;

} // namespace ZivovaZeruz
