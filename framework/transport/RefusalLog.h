// What a channel says of the records its send queue refuses. A router that
// stops reading and keeps sending would otherwise turn every refusal into an
// error line, hundreds a second: the first refusal is said in full, and
// those that follow are summed up, at most one line a second.
//
// Not locked: the channel keeps it under its send mutex, and writes the
// lines it asks for after letting go of the mutex.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace ZivovaZeruz {

class RefusalLog
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kWindow{1000};

    enum class Say
    {
        Nothing,
        Refusal, // the refused record's own line
        Summary  // the refusals since the last line
    };

    struct Summary
    {
        std::size_t records = 0;
        std::size_t bytes = 0;
        std::chrono::milliseconds span{0};
    };

    // A record of `bytes` was refused at `now`. The first refusal after a
    // quiet second is said in full; later ones are counted, and the count
    // is said (in `summary`) once a second has passed since the last line.
    Say Refused(std::size_t bytes, Clock::time_point now, Summary& summary);

    // A record was accepted at `now`: refusals counted and not said yet are
    // said once their second has passed.
    Say Accepted(Clock::time_point now, Summary& summary);

    // Whether refusals wait to be said; cheap, for the sending path.
    bool HasPending() const { return m_pending.records > 0; }

    // When the refusals counted are due to be said (a second after the last
    // line), so that a burst that ends is summed up all the same; nothing
    // while none wait.
    std::optional<Clock::time_point> SummaryDue() const;
    // Said once they are due: Summary with the count, or Nothing.
    Say SayDue(Clock::time_point now, Summary& summary) { return Accepted(now, summary); }
    // The refusals stop for good (the connection is lost, the plug-in
    // stops): those counted are said now, due or not.
    Say Flush(Clock::time_point now, Summary& summary);

private:
    Say SayPending(Clock::time_point now, Summary& summary);

    bool m_said = false; // a line was said within the window of m_lastLine
    Clock::time_point m_lastLine{};
    Summary m_pending;
};

} // namespace ZivovaZeruz
