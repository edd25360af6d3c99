// The Asio parts of a channel, for the channel's own source files only:
// callers of the channel see none of Asio.
#pragma once

#include "framework/transport/TransChannelPrivate.h"

#include <asio.hpp>

#include <vector>

namespace ZivovaZeruz {

struct TransChannelPrivate::AsioParts
{
    explicit AsioParts(asio::io_context& io) : strand(asio::make_strand(io)), socket(strand), timer(strand) {}

    asio::strand<asio::io_context::executor_type> strand;
    asio::ip::tcp::socket socket;                 // its handlers run on the strand
    asio::steady_timer timer;                     // the connect cycle's waits
    std::vector<asio::const_buffer> writeBuffers; // the gathered write's, over m_inFlight
    asio::ip::tcp::endpoint destination;          // of the attempt under way
};

} // namespace ZivovaZeruz
