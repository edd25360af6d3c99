// Log lines and trace scopes over the host's logging library.
//
// A source file names its log unit once, after its includes:
//     ZZ_LOG_UNIT("Plugin");
// An operation then opens its trace scope, which also names the function for
// the log lines that follow:
//     ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::Start");
//     ZZ_INFO("Socket=%d", socket);
//     ZZ_TRACE_END("Return: %s", "True");
// Every exit of the scope names where it closed: ZZ_TRACE_END right before a
// return, or ZZ_TRACE_CLOSE before a return or at the end of the body.
// An operation without a trace scope names its function with ZZ_FUNCTION.
// Every line checks the logger and its level before anything is formatted.
#pragma once

#include "framework/log/HostLog.h"
#include "framework/log/TraceScope.h"

#define ZZ_LOG_UNIT(name) [[maybe_unused]] static constexpr const char* kLogUnit = name

#define ZZ_FUNCTION(name) [[maybe_unused]] static constexpr const char* zzFunction = name

#define ZZ_TRACE_SCOPE(name)                                                                                 \
    ZZ_FUNCTION(name);                                                                                       \
    ::ZivovaZeruz::TraceScope zzScope(kLogUnit, zzFunction, __LINE__)

// A trace scope whose name is only known at run time (a shared
// implementation serving several named operations).
#define ZZ_TRACE_SCOPE_NAMED(name) ::ZivovaZeruz::TraceScope zzScope(kLogUnit, (name), __LINE__)

#define ZZ_TRACE_END(...) zzScope.SetEnd(__LINE__, __VA_ARGS__)
// Where the scope closes, at an exit that keeps the end message set before
// (an empty one when none was).
#define ZZ_TRACE_CLOSE() zzScope.SetEndLine(__LINE__)
#define ZZ_TRACE_END_BOOL(value) zzScope.SetEndBool(__LINE__, (value))

// Writes one line at a level, under an explicit unit and function name: for
// a line that keeps the unit of the operation it belongs to wherever the code
// that writes it lives.
#define ZZ_LOG_AT(Level, unit, function, ...)                                                                \
    do {                                                                                                     \
        if (const ::ZivovaZeruz::HostLog zzLog = ::ZivovaZeruz::HostLog::Current();                          \
            zzLog.IsEnabled(::ZivovaZeruz::LogLevel::Level))                                                 \
            zzLog.Write(::ZivovaZeruz::LogLevel::Level, unit, function, __LINE__, __VA_ARGS__);              \
    } while (0)

// Writes one line at a level, under an explicit function name.
#define ZZ_LOG_IN(Level, function, ...) ZZ_LOG_AT(Level, kLogUnit, function, __VA_ARGS__)

#define ZZ_DEBUG(...) ZZ_LOG_IN(Debug, zzFunction, __VA_ARGS__)
#define ZZ_INFO(...) ZZ_LOG_IN(Info, zzFunction, __VA_ARGS__)
#define ZZ_WARN(...) ZZ_LOG_IN(Warn, zzFunction, __VA_ARGS__)
#define ZZ_ERROR(...) ZZ_LOG_IN(Error, zzFunction, __VA_ARGS__)

// The wide-text form of the info line (format and arguments wide strings).
#define ZZ_INFO_W(...)                                                                                       \
    do {                                                                                                     \
        if (const ::ZivovaZeruz::HostLog zzLog = ::ZivovaZeruz::HostLog::Current();                          \
            zzLog.IsEnabled(::ZivovaZeruz::LogLevel::Info))                                                  \
            zzLog.WriteWideInfo(kLogUnit, zzFunction, __LINE__, __VA_ARGS__);                                \
    } while (0)

namespace ZivovaZeruz {

// True when a line at info level would be written; for lines whose arguments
// cost something to build (a package's JSON text).
inline bool InfoEnabled()
{
    return HostLog::Current().IsEnabled(LogLevel::Info);
}

} // namespace ZivovaZeruz
