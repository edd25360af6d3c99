// Blocks the calling thread until SIGINT or SIGTERM arrives (Ctrl-C, kill).
// Construct it before starting anything that should be stopped by a signal,
// so that an early signal is not lost.
#pragma once

#include <asio.hpp>

namespace RurazeDevkit {

class SignalWaiter
{
public:
    SignalWaiter();
    // Returns the signal's number.
    int Wait();

private:
    asio::io_context m_io;
    asio::signal_set m_signals;
};

} // namespace RurazeDevkit
