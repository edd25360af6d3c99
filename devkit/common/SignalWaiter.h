// Blocks the calling thread until the process is asked to stop: SIGINT or
// SIGTERM (Ctrl-C, kill), SIGHUP where there is one, Ctrl-Break on Windows,
// or a line "stop" on standard input. The line is how a script stops a
// program under Wine, where a signal ends the process at once, before it
// could stop what it runs.
// Construct it before starting anything that should be stopped this way, so
// that an early request is not lost.
#pragma once

#include <asio.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace RurazeDevkit {

class SignalWaiter
{
public:
    SignalWaiter();
    // The same, and every other line of standard input that is not blank is
    // handed to `otherLine`, on the input's own thread, never after the
    // waiter is gone.
    explicit SignalWaiter(std::function<void(const std::string&)> otherLine);
    ~SignalWaiter();
    SignalWaiter(const SignalWaiter&) = delete;
    SignalWaiter& operator=(const SignalWaiter&) = delete;

    // What asked to stop: "signal N", "stop line", or "cancelled" after
    // Cancel.
    std::string Wait();
    // Ends a Wait (now or still to come) with "cancelled"; from any thread.
    void Cancel();

private:
    struct InputWatch;

    asio::io_context m_io;
    asio::signal_set m_signals;
    std::shared_ptr<InputWatch> m_input;
    std::atomic<bool> m_cancelled{false};
};

} // namespace RurazeDevkit
