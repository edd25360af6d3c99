/*
 * Turns an asynchronous wait for a signal into a blocking call: Wait queues one handler on a
 * private io_context, whose run() returns once that handler has finished.
 */
#include "devkit/ruraze/SignalWaiter.h"

#include "framework/log/Log.h"

#include <csignal>

namespace RurazeDevkit {

ZZ_LOG_UNIT("SignalWaiter");

SignalWaiter::SignalWaiter() : m_signals(m_io, SIGINT, SIGTERM) {}

int SignalWaiter::Wait()
{
    ZZ_TRACE_SCOPE("RurazeDevkit::SignalWaiter::Wait");
    int received = 0;
    m_signals.async_wait([&](const std::error_code& error, int number) {
        if (!error)
            received = number;
    });
    m_io.run();
    ZZ_TRACE_END("signal %d", received);
    return received;
}

} // namespace RurazeDevkit
