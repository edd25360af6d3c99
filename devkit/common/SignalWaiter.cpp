#include "devkit/common/SignalWaiter.h"

#include "framework/log/Log.h"

#include <csignal>
#include <iostream>
#include <mutex>
#include <thread>

namespace RurazeDevkit {

ZZ_LOG_UNIT("SignalWaiter");

// Standard input is read on a thread of its own that cannot be woken from a
// blocking read, so it is left to end with the process; it reaches the
// waiter only through this state, which the waiter disarms when it goes.
struct SignalWaiter::InputWatch
{
    std::mutex lock;
    asio::io_context* io = nullptr; // null once the waiter is gone
    bool stopLine = false;
    std::function<void(const std::string&)> otherLine;

    void Read()
    {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line != "stop") {
                Other(line);
                continue;
            }
            std::lock_guard guard(lock);
            stopLine = true;
            if (io)
                io->stop();
            return;
        }
    }

    // Called under the lock: that is what keeps the waiter's owner, whom the
    // call may reach, from going away meanwhile.
    void Other(const std::string& line)
    {
        if (line.find_first_not_of(" \t") == std::string::npos)
            return;
        std::lock_guard guard(lock);
        if (io && otherLine)
            otherLine(line);
    }
};

SignalWaiter::SignalWaiter() : SignalWaiter(nullptr) {}

SignalWaiter::SignalWaiter(std::function<void(const std::string&)> otherLine)
    : m_signals(m_io, SIGINT, SIGTERM), m_input(std::make_shared<InputWatch>())
{
    m_input->otherLine = std::move(otherLine);
#if defined(SIGHUP)
    m_signals.add(SIGHUP);
#endif
#if defined(SIGBREAK)
    m_signals.add(SIGBREAK);
#endif
    m_input->io = &m_io;
    std::thread([input = m_input] { input->Read(); }).detach();
}

SignalWaiter::~SignalWaiter()
{
    std::lock_guard guard(m_input->lock);
    m_input->io = nullptr;
    m_input->otherLine = nullptr;
}

void SignalWaiter::Cancel()
{
    m_cancelled = true;
    m_io.stop();
}

std::string SignalWaiter::Wait()
{
    ZZ_TRACE_SCOPE("RurazeDevkit::SignalWaiter::Wait");
    int received = 0;
    m_signals.async_wait([&](const std::error_code& error, int number) {
        if (!error)
            received = number;
    });
    {
        std::lock_guard guard(m_input->lock);
        if (m_input->stopLine)
            m_io.stop();
    }
    m_io.run();
    std::string what = received != 0 ? "signal " + std::to_string(received)
                       : m_cancelled ? "cancelled"
                                     : "stop line";
    ZZ_TRACE_END("%s", what.c_str());
    return what;
}

} // namespace RurazeDevkit
