// What the plug-in says of its own calls whose records the channel refused.
// A router that stops reading while the plug-in keeps calling would turn
// every refusal into an error line: the first refusal of each kind of call
// is said in full ("Capability Call not sent: the channel refused it."),
// those that follow are summed up at most once a second, and a burst that
// ends is summed up when its second is over (the transfer thread looks
// when one is due) or when the plug-in stops.
//
// Threads: any thread refuses (the calling one); the transfer thread says
// what is due; the stopping thread flushes. The lines are written after the
// lock is let go.
#pragma once

#include "framework/transport/RefusalLog.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>

namespace ZivovaZeruz {

class CallRefusals
{
public:
    enum class Kind
    {
        TriggerEvent,
        QueryStatus,
        CapabilityCall,
    };

    // A call of `kind` whose record of `bytes` the channel refused. True
    // when a summary now waits that was not waiting before: the caller
    // wakes the thread that says it when due.
    bool Refused(Kind kind, std::size_t bytes);
    // Says the summaries that are due.
    void SayDue();
    // Says every summary now (the plug-in stops).
    void Flush();
    // How long until the next summary is due; nothing while none waits.
    std::optional<std::chrono::milliseconds> UntilDue() const;

private:
    static constexpr std::size_t kKinds = 3;
    static void Say(Kind kind, RefusalLog::Say say, const RefusalLog::Summary& summary);

    mutable std::mutex m_mutex;
    std::array<RefusalLog, kKinds> m_logs;
};

} // namespace ZivovaZeruz
