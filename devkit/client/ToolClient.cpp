/*
 * Gives the tools a blocking client on top of asynchronous socket calls. The event loop runs only
 * inside Connect and Receive, on the caller's thread, so completion handlers run there and nowhere
 * else. Connect comes first; Send then writes framed records directly, while Receive hands out
 * payloads from a queue that the read handler fills. A read left pending by a timeout is taken up
 * by the next Receive.
 */
#include "devkit/client/ToolClient.h"

#include "framework/log/Log.h"
#include "framework/message/RecordFrame.h"
#include "framework/transport/ReceivingPass.h"

#include <csignal>

namespace RurazeDevkit {

ZZ_LOG_UNIT("ToolClient");

ToolClient::ToolClient() : m_socket(m_io), m_signals(m_io) {}

ToolClient::~ToolClient()
{
    std::error_code ignored;
    m_socket.close(ignored);
}

bool ToolClient::Connect(const RouterAddress& address, std::chrono::milliseconds timeout, std::string* error)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::ToolClient::Connect");
    std::error_code ec;
    // This parses a numeric address and does no name lookup, so a host name is refused here.
    auto ip = asio::ip::make_address(address.Host(), ec);
    if (ec) {
        *error = "bad router host '" + address.Host() + "'";
        return false;
    }
    bool done = false;
    std::error_code result;
    m_socket.async_connect(asio::ip::tcp::endpoint(ip, address.Port()), [&](const std::error_code& e) {
        done = true;
        result = e;
    });
    m_io.restart();
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done && m_io.run_one_until(deadline) > 0) {
    }
    if (!done) {
        // The pending handler writes to this function's local variables, so it should run before
        // they go out of scope; closing the socket makes it finish with an error.
        std::error_code ignored;
        m_socket.close(ignored);
        m_io.restart();
        m_io.run_for(std::chrono::milliseconds(100)); // let the aborted connect complete
        *error = "no router answered at " + address.ToString() + " within " +
                 std::to_string(timeout.count()) + " ms";
        return false;
    }
    if (result) {
        *error = "no router at " + address.ToString() + ": " + result.message();
        return false;
    }
    // Small records go out at once instead of being held back to be joined. The result is not
    // looked at, so a failure here does not fail the connect.
    m_socket.set_option(asio::ip::tcp::no_delay(true), ec);
    ZZ_TRACE_END_BOOL(true);
    return true;
}

bool ToolClient::Send(const std::string& payload, std::string* error)
{
    auto record = ZivovaZeruz::RecordFrame::Checked(payload, error);
    if (!record)
        return false;
    std::error_code ec;
    asio::write(m_socket, asio::buffer(*record), ec);
    if (ec) {
        if (error)
            *error = "sending to the router failed: " + ec.message();
        return false;
    }
    return true;
}

void ToolClient::StartRead()
{
    // The flag keeps a second read from being started into the same chunk while one is pending.
    m_reading = true;
    m_socket.async_read_some(asio::buffer(m_chunk), [this](const std::error_code& error, std::size_t bytes) {
        m_reading = false;
        // Any read error counts as closed, a reset as much as an orderly end, and the flag is not
        // cleared again here.
        if (error) {
            m_closed = true;
            return;
        }
        ZivovaZeruz::ReceivingPassSinks sinks;
        sinks.onPayload = [this](std::string&& payload) { m_payloads.push_back(std::move(payload)); };
        sinks.onDiscard = [](const std::string&) {};
        ZivovaZeruz::RunReceivingPass(m_buffer, m_chunk.data(), bytes, sinks);
    });
}

ToolClient::Received ToolClient::Receive(std::string& payload, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    m_io.restart();
    for (;;) {
        // The queue is looked at before the flags and the deadline, so records that came in before
        // a close or an interrupt are still delivered, even with a timeout of zero.
        if (!m_payloads.empty()) {
            payload = std::move(m_payloads.front());
            m_payloads.pop_front();
            return Received::Record;
        }
        if (m_interrupted)
            return Received::Interrupted;
        if (m_closed)
            return Received::Closed;
        if (!m_reading)
            StartRead();
        if (m_io.run_one_until(deadline) == 0) {
            // A loop that ran out of work stays stopped even after StartRead adds a read, and
            // returns 0 at once. Restarting it lets the wait go on until the deadline.
            if (m_io.stopped())
                m_io.restart();
            if (std::chrono::steady_clock::now() >= deadline)
                return Received::TimedOut;
        }
    }
}

void ToolClient::InterruptOnSignals()
{
    m_signals.add(SIGINT);
    m_signals.add(SIGTERM);
    // The handler runs only while the loop does, so a signal that arrives between calls is noticed
    // in the next Receive.
    m_signals.async_wait([this](const std::error_code& error, int) {
        if (!error)
            m_interrupted = true;
    });
}

} // namespace RurazeDevkit
