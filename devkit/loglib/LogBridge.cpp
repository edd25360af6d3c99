/*
 * Turns plain C calls into calls on the C++ logger. Queries, writes and scope openings ask
 * Log4::Instance() for the logger afresh each time, and a null one makes them report 0 or null or
 * do nothing. An open scope instead travels as an untyped pointer to a heap-held shared_ptr, which
 * the later scope calls cast back and RurazeLogScopeClose deletes, so a handle must be closed once
 * and not used afterwards.
 */
#include "devkit/loglib/LogBridge.h"

#include "devkit/loglib/LogConfig.h"

#include <memory>
#include <new>

namespace {

using Scope = std::shared_ptr<ClosedCover>;

bool Enabled(Log4& log, int level)
{
    // A number outside the enum, such as 7, matches no case and ends at the false below, like Off.
    switch (static_cast<RurazeLog::Level>(level)) {
    case RurazeLog::Level::Trace:
        return log.IsTraceEnabled();
    case RurazeLog::Level::Debug:
        return log.IsDebugEnabled();
    case RurazeLog::Level::Info:
        return log.IsInfoEnabled();
    case RurazeLog::Level::Warn:
        return log.IsWarnEnabled();
    case RurazeLog::Level::Error:
        return log.IsErrorEnabled();
    case RurazeLog::Level::Off:
        break;
    }
    return false;
}

} // namespace

// No exception may leave for the front library's frames.
extern "C" {

int RurazeLogActive()
{
    try {
        return Log4::Instance() ? 1 : 0;
    } catch (...) {
    }
    return 0;
}

int RurazeLogEnabled(int level)
{
    try {
        Log4* log = Log4::Instance();
        return log && Enabled(*log, level) ? 1 : 0;
    } catch (...) {
    }
    return 0;
}

void RurazeLogWrite(int level, const char* unit, const char* function, int line, const char* text)
{
    try {
        Log4* log = Log4::Instance();
        if (!log)
            return;
        switch (static_cast<RurazeLog::Level>(level)) {
        // Trace text goes out as a debug line, so levels 0 and 1 make the same call.
        case RurazeLog::Level::Trace:
        case RurazeLog::Level::Debug:
            // The text is an argument, not the format, so a percent sign in it stays literal.
            log->WriteDebugLog(unit, function, line, "%s", text);
            break;
        case RurazeLog::Level::Info:
            log->WriteInfoLog(unit, function, line, "%s", text);
            break;
        case RurazeLog::Level::Warn:
            log->WriteWarnLog(unit, function, line, "%s", text);
            break;
        case RurazeLog::Level::Error:
            log->WriteErrorLog(unit, function, line, "%s", text);
            break;
        case RurazeLog::Level::Off:
            break;
        }
    } catch (...) {
    }
}

void RurazeLogWriteWide(const char* unit, const char* function, int line, const wchar_t* text)
{
    try {
        if (Log4* log = Log4::Instance())
            log->WriteInfoLog(unit, function, line, L"%ls", text);
    } catch (...) {
    }
}

void* RurazeLogScopeOpen(const char* unit, const char* function, int line)
{
    try {
        Log4* log = Log4::Instance();
        if (!log)
            return nullptr;
        Scope scope = log->TraceBegin(unit, function, line);
        if (!scope)
            return nullptr;
        // If this allocation fails, the move never runs: the local scope still owns the handle and
        // releases it on return.
        return new (std::nothrow) Scope(std::move(scope));
    } catch (...) {
    }
    return nullptr;
}

void RurazeLogScopeEndMessage(void* scope, const char* text)
{
    try {
        if (scope)
            (*static_cast<Scope*>(scope))->SetTraceEndMsg("%s", text);
    } catch (...) {
    }
}

void RurazeLogScopeEndPosition(void* scope, const char* unit, const char* function, int line)
{
    try {
        if (scope)
            (*static_cast<Scope*>(scope))->SetTraceEndPos(unit, function, line);
    } catch (...) {
    }
}

void RurazeLogScopeClose(void* scope)
{
    try {
        // Deleting null does nothing, so the result of a failed open may be passed here.
        delete static_cast<Scope*>(scope);
    } catch (...) {
    }
}
}
