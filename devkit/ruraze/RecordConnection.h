// One TCP connection that carries framed records (line feed, decimal length,
// line feed, payload) in both directions, on Asio.
//
// Reads run as one chain per connection; every complete record and every run
// of dropped bytes is handed to the handlers, on the connection's strand, one
// at a time. Writes are queued: exactly one write is in flight and the rest
// wait in order, so a slow peer never blocks the caller of Send. A peer that
// lets more than the queue limit pile up is disconnected rather than allowed
// to grow the queue without bound.
//
// Thread safety: Send, Close and the accessors may be called from any thread.
// onClosed runs exactly once, after which no handler runs again.
#pragma once

#include "framework/transport/StringBuf.h"

#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace RurazeDevkit {

class RecordConnection : public std::enable_shared_from_this<RecordConnection>
{
public:
    static constexpr std::size_t kDefaultQueueLimit = 32u * 1024u * 1024u;

    struct Handlers
    {
        std::function<void(std::string&& payload)> onRecord;       // every non-empty payload, in order
        std::function<void(const std::string& dropped)> onDiscard; // bytes that fit no record
        std::function<void(const std::string& reason)>
            onClosed; // once; empty reason: closed by us or the peer
    };

    static std::shared_ptr<RecordConnection> Make(asio::ip::tcp::socket socket,
                                                  std::size_t queueLimit = kDefaultQueueLimit);
    ~RecordConnection();
    RecordConnection(const RecordConnection&) = delete;
    RecordConnection& operator=(const RecordConnection&) = delete;

    // Starts the read chain. Call once.
    void Start(Handlers handlers);
    // Queues one framed record for writing. Does not block.
    void Send(std::string record);
    // Closes the socket; pending writes are dropped. Does not block.
    void Close();

    // "127.0.0.1:PORT" of the peer, fixed when the connection was made.
    const std::string& RemoteAddress() const { return m_remote; }
    std::uint64_t Id() const { return m_id; }

private:
    RecordConnection(asio::ip::tcp::socket socket, std::size_t queueLimit);

    void StartRead();
    void OnRead(const std::error_code& error, std::size_t bytes);
    void StartWrite();
    void OnWrite(const std::error_code& error, std::size_t bytes);
    void Finish(const std::string& reason);

    asio::ip::tcp::socket m_socket;
    asio::strand<asio::any_io_executor> m_strand;
    std::size_t m_queueLimit;
    std::string m_remote;
    std::uint64_t m_id;
    Handlers m_handlers;
    ZivovaZeruz::StringBuf m_buffer;
    std::array<char, 65536> m_readChunk{};
    std::deque<std::string> m_queue; // m_queue.front() is in flight while m_writing
    std::size_t m_queuedBytes = 0;
    bool m_writing = false;
    bool m_finished = false;
};

} // namespace RurazeDevkit
