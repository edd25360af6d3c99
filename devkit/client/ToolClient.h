// The tools' side of a router connection: connect, send framed records,
// receive records with a deadline. Single-threaded: every call runs the
// client's own io_context on the calling thread, so the client owns no
// thread. Not thread safe (one caller).
#pragma once

#include "devkit/router/RouterAddress.h"
#include "framework/transport/StringBuf.h"

#include <asio.hpp>

#include <array>
#include <chrono>
#include <deque>
#include <string>

namespace RurazeDevkit {

class ToolClient
{
public:
    enum class Received
    {
        Record,
        TimedOut,
        Closed,
        Interrupted
    };

    ToolClient();
    ~ToolClient();
    ToolClient(const ToolClient&) = delete;
    ToolClient& operator=(const ToolClient&) = delete;

    // Fails fast when nothing listens (a refused loopback connect returns at
    // once); gives up after `timeout` otherwise.
    bool Connect(const RouterAddress& address, std::chrono::milliseconds timeout, std::string* error);
    // Frames one payload (RecordFrame::Checked) and writes the record whole; blocks
    // until written.
    bool Send(const std::string& payload, std::string* error);
    // The next record's payload, waiting at most `timeout`.
    Received Receive(std::string& payload, std::chrono::milliseconds timeout);
    // From now on SIGINT and SIGTERM end a Receive with Interrupted.
    void InterruptOnSignals();

private:
    void StartRead();

    asio::io_context m_io;
    asio::ip::tcp::socket m_socket;
    asio::signal_set m_signals;
    ZivovaZeruz::StringBuf m_buffer;
    std::array<char, 65536> m_chunk{};
    std::deque<std::string> m_payloads;
    bool m_reading = false;
    bool m_closed = false;
    bool m_interrupted = false;
};

} // namespace RurazeDevkit
