#include "framework/log/detail/GnuLogAbi.h"

#include <memory>
#include <new>

namespace ZivovaZeruz::detail {

namespace {

using CoverHandle = std::shared_ptr<ClosedCover>;
// CoverStorage is aligned as a pointer is.
static_assert(sizeof(CoverHandle) <= sizeof(CoverStorage) && alignof(CoverHandle) <= alignof(void*));

CoverHandle& HandleIn(CoverStorage& cover)
{
    return *std::launder(reinterpret_cast<CoverHandle*>(cover.bytes));
}

Log4& LoggerOf(void* logger)
{
    return *static_cast<Log4*>(logger);
}

} // namespace

void* GnuLogAbi::Logger() const noexcept
{
    try {
        return m_instance();
    } catch (...) {
        return nullptr;
    }
}

bool GnuLogAbi::IsEnabled(void* logger, LogLevel level) const noexcept
{
    try {
        Log4& log = LoggerOf(logger);
        switch (level) {
        case LogLevel::Trace:
            return log.IsTraceEnabled();
        case LogLevel::Debug:
            return log.IsDebugEnabled();
        case LogLevel::Info:
            return log.IsInfoEnabled();
        case LogLevel::Warn:
            return log.IsWarnEnabled();
        case LogLevel::Error:
            return log.IsErrorEnabled();
        }
    } catch (...) {
    }
    return false;
}

void GnuLogAbi::Write(void* logger, LogLevel level, const char* unit, const char* function, int line,
                      const char* text) const noexcept
{
    try {
        Log4& log = LoggerOf(logger);
        switch (level) {
        case LogLevel::Trace:
        case LogLevel::Debug:
            log.WriteDebugLog(unit, function, line, "%s", text);
            break;
        case LogLevel::Info:
            log.WriteInfoLog(unit, function, line, "%s", text);
            break;
        case LogLevel::Warn:
            log.WriteWarnLog(unit, function, line, "%s", text);
            break;
        case LogLevel::Error:
            log.WriteErrorLog(unit, function, line, "%s", text);
            break;
        }
    } catch (...) {
    }
}

void GnuLogAbi::WriteWideInfo(void* logger, const char* unit, const char* function, int line,
                              const wchar_t* text) const noexcept
{
    try {
        LoggerOf(logger).WriteInfoLog(unit, function, line, L"%ls", text);
    } catch (...) {
    }
}

bool GnuLogAbi::TraceBegin(void* logger, const char* unit, const char* function, int line,
                           CoverStorage& cover) const noexcept
{
    try {
        CoverHandle handle = LoggerOf(logger).TraceBegin(unit, function, line);
        if (!handle)
            return false;
        new (cover.bytes) CoverHandle(std::move(handle));
        return true;
    } catch (...) {
        return false;
    }
}

void GnuLogAbi::SetEndMessage(CoverStorage& cover, const char* text) const noexcept
{
    try {
        HandleIn(cover)->SetTraceEndMsg("%s", text);
    } catch (...) {
    }
}

void GnuLogAbi::SetEndPosition(CoverStorage& cover, const char* unit, const char* function,
                               int line) const noexcept
{
    try {
        HandleIn(cover)->SetTraceEndPos(unit, function, line);
    } catch (...) {
    }
}

void GnuLogAbi::Drop(CoverStorage& cover) const noexcept
{
    // The library writes the scope's closing line when its cover goes; a
    // throwing destructor there would be std::terminate, whatever we catch.
    HandleIn(cover).~CoverHandle();
}

} // namespace ZivovaZeruz::detail
