// A sink that keeps every log record while it lives, so that tests can assert
// on exact lines. Installing a capture makes Log4::Instance() non-null (with
// stderr output off unless the logger was already configured).
#pragma once

#include "devkit/loglib/LogRecord.h"
#include "devkit/loglib/LogSetup.h"
#include "devkit/loglib/LogSink.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace RurazeLog {

class LOGLIBRARY_API LogCapture final : public LogSink
{
public:
    // Records everything at `level` and above; the logger's own level is
    // lowered to it while the capture lives.
    explicit LogCapture(Level level = Level::Trace);
    ~LogCapture() override;
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> Records() const;
    // Plain log lines only (no trace records).
    std::vector<LogRecord> Lines() const;
    void Clear();

    std::size_t Count(Level level, std::string_view text) const;
    bool Contains(Level level, std::string_view text) const { return Count(level, text) > 0; }
    // Any line whose text starts with `prefix`.
    bool ContainsPrefix(Level level, std::string_view prefix) const;

    // Blocks until the predicate holds over the records or the time passes.
    bool WaitFor(const std::function<bool(const std::vector<LogRecord>&)>& predicate,
                 std::chrono::milliseconds timeout) const;
    bool WaitForText(Level level, std::string_view text, std::chrono::milliseconds timeout) const;
    bool WaitForCount(Level level, std::string_view text, std::size_t count,
                      std::chrono::milliseconds timeout) const;

    void Append(LogRecord record) override;
    Level SinkLevel() const override { return m_level; }

private:
    Level m_level;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<LogRecord> m_records;
};

} // namespace RurazeLog
