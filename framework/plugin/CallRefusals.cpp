#include "framework/plugin/CallRefusals.h"

#include "framework/log/Log.h"

#include <algorithm>
#include <utility>

namespace ZivovaZeruz {

// The lines are the calls' own: unit "Plugin", the function that sends.
ZZ_LOG_UNIT("Plugin");

bool CallRefusals::Refused(Kind kind, std::size_t bytes)
{
    RefusalLog::Summary summary;
    RefusalLog::Say say = RefusalLog::Say::Nothing;
    bool newlyWaiting = false;
    {
        std::lock_guard lock(m_mutex);
        RefusalLog& log = m_logs.at(static_cast<std::size_t>(kind));
        const bool waited = log.HasPending();
        say = log.Refused(bytes, RefusalLog::Clock::now(), summary);
        newlyWaiting = !waited && log.HasPending();
    }
    Say(kind, say, summary);
    return newlyWaiting;
}

void CallRefusals::SayDue()
{
    std::array<std::pair<RefusalLog::Say, RefusalLog::Summary>, kKinds> said{};
    {
        std::lock_guard lock(m_mutex);
        const RefusalLog::Clock::time_point now = RefusalLog::Clock::now();
        for (std::size_t i = 0; i < kKinds; ++i) {
            if (m_logs.at(i).HasPending())
                said.at(i).first = m_logs.at(i).SayDue(now, said.at(i).second);
        }
    }
    for (std::size_t i = 0; i < kKinds; ++i)
        Say(static_cast<Kind>(i), said.at(i).first, said.at(i).second);
}

void CallRefusals::Flush()
{
    std::array<std::pair<RefusalLog::Say, RefusalLog::Summary>, kKinds> said{};
    {
        std::lock_guard lock(m_mutex);
        const RefusalLog::Clock::time_point now = RefusalLog::Clock::now();
        for (std::size_t i = 0; i < kKinds; ++i)
            said.at(i).first = m_logs.at(i).Flush(now, said.at(i).second);
    }
    for (std::size_t i = 0; i < kKinds; ++i)
        Say(static_cast<Kind>(i), said.at(i).first, said.at(i).second);
}

std::optional<std::chrono::milliseconds> CallRefusals::UntilDue() const
{
    std::optional<RefusalLog::Clock::time_point> earliest;
    {
        std::lock_guard lock(m_mutex);
        for (const RefusalLog& log : m_logs) {
            if (const std::optional<RefusalLog::Clock::time_point> due = log.SummaryDue())
                earliest = earliest ? std::min(*earliest, *due) : *due;
        }
    }
    if (!earliest)
        return std::nullopt;
    const auto left = *earliest - RefusalLog::Clock::now();
    if (left <= RefusalLog::Clock::duration::zero())
        return std::chrono::milliseconds(0);
    // Rounded up, so that the look comes once it is due, not a hair before.
    return std::chrono::ceil<std::chrono::milliseconds>(left);
}

void CallRefusals::Say(Kind kind, RefusalLog::Say say, const RefusalLog::Summary& summary)
{
    if (say == RefusalLog::Say::Nothing)
        return;
    const auto records = static_cast<unsigned long>(summary.records);
    const auto bytes = static_cast<unsigned long>(summary.bytes);
    const auto span = static_cast<long>(summary.span.count());
    const bool full = say == RefusalLog::Say::Refusal;
    switch (kind) {
    case Kind::TriggerEvent:
        if (full)
            ZZ_LOG_IN(Error, "ZivovaZeruz::Plugin::GetDefaultChannel",
                      "Trigger Event not sent: the channel refused it.");
        else
            ZZ_LOG_IN(Error, "ZivovaZeruz::Plugin::GetDefaultChannel",
                      "Trigger Event not sent: %lu more calls of %lu bytes refused in the last %ld ms.",
                      records, bytes, span);
        break;
    case Kind::QueryStatus:
        if (full)
            ZZ_LOG_IN(Error, "ZivovaZeruz::Plugin::QueryStatus",
                      "Request query status not sent: the channel refused it.");
        else
            ZZ_LOG_IN(
                Error, "ZivovaZeruz::Plugin::QueryStatus",
                "Request query status not sent: %lu more calls of %lu bytes refused in the last %ld ms.",
                records, bytes, span);
        break;
    case Kind::CapabilityCall:
        if (full)
            ZZ_LOG_IN(Error, "ZivovaZeruz::Plugin::CapabilityCall",
                      "Capability Call not sent: the channel refused it.");
        else
            ZZ_LOG_IN(Error, "ZivovaZeruz::Plugin::CapabilityCall",
                      "Capability Call not sent: %lu more calls of %lu bytes refused in the last %ld ms.",
                      records, bytes, span);
        break;
    }
}

} // namespace ZivovaZeruz
