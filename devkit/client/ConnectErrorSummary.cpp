#include "devkit/client/ConnectErrorSummary.h"

#include "devkit/client/ConnectionWatch.h"

namespace RurazeDevkit {

ConnectErrorSummary::ConnectErrorSummary(std::function<void(const std::string&)> report, std::string logFile)
    : m_report(std::move(report)), m_logFile(std::move(logFile))
{
}

bool ConnectErrorSummary::PassToStderr(const RurazeLog::LogRecord& record) noexcept
{
    return Take(record, Clock::now());
}

bool ConnectErrorSummary::Take(const RurazeLog::LogRecord& record, Clock::time_point now) noexcept
{
    if (!ConnectionWatch::IsConnectError(record))
        return true;
    std::lock_guard lock(m_mutex);
    if (record.text != m_shown) {
        // A new error, or the first since the connection: what was held of
        // the one before is said first, so that the count stays beside it.
        SayHeld(now);
        try {
            m_shown = record.text;
        } catch (...) {
            // Without room for the text the next error is shown too.
            m_shown.clear();
        }
        m_lastSaid = now;
        return true;
    }
    ++m_held;
    if (now - m_lastSaid >= kInterval)
        SayHeld(now);
    return false;
}

void ConnectErrorSummary::Settle(Clock::time_point now) noexcept
{
    std::lock_guard lock(m_mutex);
    SayHeld(now);
}

void ConnectErrorSummary::Connected(Clock::time_point now) noexcept
{
    std::lock_guard lock(m_mutex);
    SayHeld(now);
    m_shown.clear();
}

void ConnectErrorSummary::SayHeld(Clock::time_point now) noexcept
{
    if (m_held == 0)
        return;
    try {
        m_report(CountLine(m_held, now - m_lastSaid, m_logFile));
    } catch (...) {
        // The count is lost; the log file still has every line.
    }
    m_held = 0;
    m_lastSaid = now;
}

std::string ConnectErrorSummary::CountLine(std::size_t held, Clock::duration span, const std::string& logFile)
{
    // Whole seconds, rounded: the attempts are a second apart.
    const auto seconds = std::chrono::round<std::chrono::seconds>(span).count();
    std::string line = "the plug-in's connect error above came " + std::to_string(held) +
                       (held == 1 ? " more time" : " more times") + " in " + std::to_string(seconds) +
                       " s; not shown, ";
    if (logFile.empty())
        line += "a log file (--log-file) keeps every line";
    else
        line += "the log file '" + logFile + "' keeps every line";
    return line;
}

} // namespace RurazeDevkit
