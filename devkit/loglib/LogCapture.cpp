/*
 * Keeps a copy of the records the logger delivers and lets tests query them or wait for them. A
 * capture registers itself with the logger when constructed and leaves it when destroyed. In
 * between, logging threads call Append, which stores the record and wakes the waiters, while the
 * queries read the same list under the same mutex.
 */
#include "devkit/loglib/LogCapture.h"

#include "devkit/loglib/DevLogger.h"

#include <algorithm>

namespace RurazeLog {

extern std::atomic<int> g_captures;

LogCapture::LogCapture(Level level) : m_level(level)
{
    // Done in the body, when all members exist, because another thread may call Append as soon as
    // the sink is added.
    DevLogger::Get().AddSink(this);
    g_captures.fetch_add(1, std::memory_order_acq_rel);
}

LogCapture::~LogCapture()
{
    g_captures.fetch_sub(1, std::memory_order_acq_rel);
    // Has to finish before the members go: after it the logger no longer calls Append on this
    // object.
    DevLogger::Get().RemoveSink(this);
}

// Returns a copy, so the caller can walk it while other threads keep logging.
std::vector<LogRecord> LogCapture::Records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

std::vector<LogRecord> LogCapture::Lines() const
{
    std::vector<LogRecord> lines;
    std::lock_guard lock(m_mutex);
    for (const auto& r : m_records) {
        if (r.kind == LogRecord::Kind::Line)
            lines.push_back(r);
    }
    return lines;
}

void LogCapture::Clear()
{
    std::lock_guard lock(m_mutex);
    m_records.clear();
}

std::size_t LogCapture::Count(Level level, std::string_view text) const
{
    std::lock_guard lock(m_mutex);
    // Compares the whole text, not a part of it, and skips trace records.
    return static_cast<std::size_t>(
        std::count_if(m_records.begin(), m_records.end(), [&](const LogRecord& r) {
            return r.kind == LogRecord::Kind::Line && r.level == level && r.text == text;
        }));
}

bool LogCapture::ContainsPrefix(Level level, std::string_view prefix) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_records.begin(), m_records.end(), [&](const LogRecord& r) {
        return r.kind == LogRecord::Kind::Line && r.level == level && r.text.starts_with(prefix);
    });
}

bool LogCapture::WaitFor(const std::function<bool(const std::vector<LogRecord>&)>& predicate,
                         std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // The predicate is tested before the first wait, so records already present count, and once
    // more at the timeout. It runs with m_mutex held and must therefore neither log nor call this
    // capture's methods.
    return m_changed.wait_for(lock, timeout, [&] { return predicate(m_records); });
}

bool LogCapture::WaitForText(Level level, std::string_view text, std::chrono::milliseconds timeout) const
{
    return WaitForCount(level, text, 1, timeout);
}

bool LogCapture::WaitForCount(Level level, std::string_view text, std::size_t count,
                              std::chrono::milliseconds timeout) const
{
    return WaitFor(
        [&](const std::vector<LogRecord>& records) {
            auto n = std::count_if(records.begin(), records.end(), [&](const LogRecord& r) {
                return r.kind == LogRecord::Kind::Line && r.level == level && r.text == text;
            });
            // At least `count` matches since construction or the last Clear are enough; a count of
            // 0 holds at once.
            return static_cast<std::size_t>(n) >= count;
        },
        timeout);
}

void LogCapture::Append(LogRecord record)
{
    {
        std::lock_guard lock(m_mutex);
        m_records.push_back(std::move(record));
    }
    // Notified after the lock is released, so that a woken waiter does not block on it straight
    // away. All are woken because each may wait for a different predicate.
    m_changed.notify_all();
}

} // namespace RurazeLog
