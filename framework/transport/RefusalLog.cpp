#include "framework/transport/RefusalLog.h"

namespace ZivovaZeruz {

RefusalLog::Say RefusalLog::Refused(std::size_t bytes, Clock::time_point now, Summary& summary)
{
    // After a line at 0 ms, refusals at 300 and 600 ms are counted, and one at 1100 ms returns a
    // summary of 3 records with a span of 1100 ms.
    if (!m_said || (now - m_lastLine >= kWindow && m_pending.records == 0)) {
        m_said = true;
        m_lastLine = now;
        return Say::Refusal;
    }
    ++m_pending.records;
    m_pending.bytes += bytes;
    return SayPending(now, summary);
}

RefusalLog::Say RefusalLog::Accepted(Clock::time_point now, Summary& summary)
{
    if (m_pending.records == 0)
        return Say::Nothing;
    return SayPending(now, summary);
}

std::optional<RefusalLog::Clock::time_point> RefusalLog::SummaryDue() const
{
    if (m_pending.records == 0)
        return std::nullopt;
    return m_lastLine + kWindow;
}

RefusalLog::Say RefusalLog::Flush(Clock::time_point now, Summary& summary)
{
    if (m_pending.records == 0)
        return Say::Nothing;
    summary = m_pending;
    summary.span = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastLine);
    m_pending = Summary();
    m_lastLine = now;
    return Say::Summary;
}

RefusalLog::Say RefusalLog::SayPending(Clock::time_point now, Summary& summary)
{
    const auto since = now - m_lastLine;
    if (since < kWindow)
        return Say::Nothing;
    summary = m_pending;
    summary.span = std::chrono::duration_cast<std::chrono::milliseconds>(since);
    m_pending = Summary();
    m_lastLine = now;
    return Say::Summary;
}

} // namespace ZivovaZeruz
