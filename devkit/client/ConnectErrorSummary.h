// What `ruraze host` shows on its standard error of the plug-in's connect
// errors while it waits for its router: the first of them, then every few
// seconds one line of its own that counts the ones held back, instead of the
// same error every second. It filters the console only (a standard error
// filter of the logging stand-in): the log file and the captures still get
// every line.
//
// Threads: Take runs inside the plug-in's log calls, under the logger's
// lock; Connected on the connection watch's thread; Settle on the host's.
// The report is called under the summary's own lock, one line at a time, and
// must not log.
#pragma once

#include "devkit/loglib/StderrFilter.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace RurazeDevkit {

class ConnectErrorSummary final : public RurazeLog::StderrFilter
{
public:
    using Clock = std::chrono::steady_clock;
    // How long errors are held back before a line counts them.
    static constexpr std::chrono::seconds kInterval{5};

    // `logFile`: where every line is kept (empty: no log file), named in the
    // counting lines.
    ConnectErrorSummary(std::function<void(const std::string&)> report, std::string logFile);

    bool PassToStderr(const RurazeLog::LogRecord& record) noexcept override;
    // Whether `record`, logged at `now`, goes to the console. A connect error
    // passes when it is the first one since the plug-in was connected or its
    // text differs from the one shown last; the others are held back and
    // counted, and the one that comes kInterval or more after the last line
    // said also says the count.
    bool Take(const RurazeLog::LogRecord& record, Clock::time_point now) noexcept;
    // Says the count of what is held back, if anything is: before the host
    // stops.
    void Settle(Clock::time_point now) noexcept;
    // The plug-in is connected: says the count, and the next connect error
    // is shown again.
    void Connected(Clock::time_point now) noexcept;

    // The counting line (pure, for tests).
    static std::string CountLine(std::size_t held, Clock::duration span, const std::string& logFile);

private:
    // Under m_mutex.
    void SayHeld(Clock::time_point now) noexcept;

    std::function<void(const std::string&)> m_report;
    std::string m_logFile;
    std::mutex m_mutex;
    std::string m_shown; // the text of the connect error shown last; empty: none since connected
    std::size_t m_held = 0;
    Clock::time_point m_lastSaid; // when the shown error or the last count was said
};

} // namespace RurazeDevkit
