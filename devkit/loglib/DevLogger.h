// The development logger behind Log4::Instance(): spdlog outputs plus the
// sinks (the captures that tests install). No log call throws: nothing of
// its caller may depend on a line being written, so a line that cannot be
// had (memory for its text, room in a sink) is lost, and a scope whose
// handle cannot be made gets an empty one.
#pragma once

#include "devkit/loglib/LogConfig.h"
#include "devkit/loglib/LogRecord.h"
#include "devkit/loglib/LogSink.h"
#include "devkit/loglib/StderrFilter.h"
#include "host/LogLibrary.h"

#include <atomic>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace spdlog {
// The forward declaration is enough for the shared_ptr member and spares users of this header the
// spdlog headers.
class logger;
}

namespace RurazeLog {

class DevLogger final : public Log4
{
public:
    static DevLogger& Get();

    void Apply(const LogConfig& config);
    void Flush();
    void AddSink(LogSink* sink);
    void RemoveSink(LogSink* sink);
    void SetStderrFilter(StderrFilter* filter);

    bool IsTraceEnabled() const override { return Enabled(Level::Trace); }
    bool IsDebugEnabled() const override { return Enabled(Level::Debug); }
    bool IsInfoEnabled() const override { return Enabled(Level::Info); }
    bool IsWarnEnabled() const override { return Enabled(Level::Warn); }
    bool IsErrorEnabled() const override { return Enabled(Level::Error); }

    // The implicit `this` counts as argument 1, which makes the format the fifth and its first
    // value the sixth.
    void WriteDebugLog(const char* unit, const char* function, int line, const char* format, ...) override
        LOGLIBRARY_PRINTF(5, 6);
    void WriteInfoLog(const char* unit, const char* function, int line, const char* format, ...) override
        LOGLIBRARY_PRINTF(5, 6);
    void WriteInfoLog(const char* unit, const char* function, int line, const wchar_t* format, ...) override;
    void WriteWarnLog(const char* unit, const char* function, int line, const char* format, ...) override
        LOGLIBRARY_PRINTF(5, 6);
    void WriteErrorLog(const char* unit, const char* function, int line, const char* format, ...) override
        LOGLIBRARY_PRINTF(5, 6);

    std::shared_ptr<ClosedCover> TraceBegin(const char* unit, const char* function, int line) override;

    // Writes one record to every output and capture.
    void Emit(LogRecord record);

private:
    DevLogger() = default;
    bool Enabled(Level level) const;
    // Never throws: a line that cannot be formatted or stored is lost.
    void EmitFormatted(Level level, const char* unit, const char* function, int line, const char* format,
                       va_list args) noexcept;

    std::atomic<int> m_level{static_cast<int>(Level::Info)};
    std::atomic<int> m_captureLevel{static_cast<int>(Level::Off)};
    mutable std::mutex m_mutex;                // outputs, captures and the standard error filter
    std::shared_ptr<spdlog::logger> m_console; // standard error
    std::shared_ptr<spdlog::logger> m_file;
    StderrFilter* m_stderrFilter = nullptr;
    std::vector<LogSink*> m_sinks;
};

// Formats printf-style arguments into a string.
std::string FormatV(const char* format, va_list args);
// The same for a wide format; the result is UTF-8.
std::string FormatWideV(const wchar_t* format, va_list args);

} // namespace RurazeLog
