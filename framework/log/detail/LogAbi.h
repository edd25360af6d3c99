// How the plug-in calls one kind of host logging library: the calling
// conventions, the vtable slots and the handle layout of the compiler that
// built it. One implementation per C++ ABI (GnuLogAbi, MsvcLogAbi); the
// binding picks one at run time. Every member is a plain call into the host's
// library and never throws.
#pragma once

#include "framework/log/LogLevel.h"
#include "framework/log/detail/CoverStorage.h"

namespace ZivovaZeruz::detail {

class LogAbi
{
public:
    // The library's Log4::Instance(): the logger, or null.
    virtual void* Logger() const noexcept = 0;

    virtual bool IsEnabled(void* logger, LogLevel level) const noexcept = 0;
    // `text` is finished: the library prints it as it stands.
    virtual void Write(void* logger, LogLevel level, const char* unit, const char* function, int line,
                       const char* text) const noexcept = 0;
    virtual void WriteWideInfo(void* logger, const char* unit, const char* function, int line,
                               const wchar_t* text) const noexcept = 0;

    // False when the library handed back an empty handle.
    virtual bool TraceBegin(void* logger, const char* unit, const char* function, int line,
                            CoverStorage& cover) const noexcept = 0;
    virtual void SetEndMessage(CoverStorage& cover, const char* text) const noexcept = 0;
    virtual void SetEndPosition(CoverStorage& cover, const char* unit, const char* function,
                                int line) const noexcept = 0;
    virtual void Drop(CoverStorage& cover) const noexcept = 0;

protected:
    LogAbi() = default;
    ~LogAbi() = default;
    LogAbi(const LogAbi&) = default;
    LogAbi& operator=(const LogAbi&) = default;
};

} // namespace ZivovaZeruz::detail
