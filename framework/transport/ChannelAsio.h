// The Asio parts of a channel, shared by the channel's dialer and its
// connection and seen by no caller of the channel.
//
// The socket, its timer and every handler run on the strand: Asio sockets
// are not thread safe. The one exception is the connection's direct write,
// which runs on the sending thread under the connection's send mutex while
// no write of the strand is in flight (see ChannelConnection).
#pragma once

#include <asio.hpp>

#include <vector>

namespace ZivovaZeruz {

struct ChannelAsio
{
    explicit ChannelAsio(asio::io_context& io)
        : strand(asio::make_strand(io)), socket(strand), timer(strand), refusalTimer(strand)
    {
    }

    asio::strand<asio::io_context::executor_type> strand;
    asio::ip::tcp::socket socket;                 // its handlers run on the strand
    asio::steady_timer timer;                     // the connect cycle's waits
    asio::steady_timer refusalTimer;              // when refusals counted are summed up
    std::vector<asio::const_buffer> writeBuffers; // the gathered write's
    asio::ip::tcp::endpoint destination;          // of the connect attempt under way

    bool SocketIsOpen() const { return socket.is_open(); }
    // The socket's handle as the log shows it; 0 for none.
    int SocketHandle() { return socket.is_open() ? static_cast<int>(socket.native_handle()) : 0; }
};

} // namespace ZivovaZeruz
