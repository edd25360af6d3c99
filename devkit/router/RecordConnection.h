// One TCP connection that carries framed records (line feed, decimal length,
// line feed, payload) in both directions, on Asio.
//
// Reading runs as one chain per connection; every complete record and every
// run of dropped bytes is handed to the handlers, on the connection's strand,
// one at a time. A read that fills the space it was given is followed at once
// by the next, without a trip through the engine, until one comes back short
// (the peer's bytes are all in) or a bound is reached.
//
// The read side can be bounded: whoever takes a record on charges its bytes
// to the connection (Hold) until it is done with them, and while the charged
// bytes of a stage exceed that stage's bound no read is issued, so that TCP
// holds the peer back instead of its bytes piling up here.
//
// Writes are queued: exactly one write is in flight, gathering the records
// queued when it started, and the rest wait in order, so a slow peer never
// blocks the caller of Send. The queue is counted when Send is called, not
// when the write chain gets to the record: a record that would take it past
// the queue limit is not queued, and the peer, which does not read, is
// disconnected rather than allowed to grow it.
//
// Thread safety: Send, Close, Hold and the accessors may be called from any
// thread. onClosed runs exactly once, after which no handler runs again.
#pragma once

#include "devkit/router/RecordSlicer.h"

#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace RurazeDevkit {

class RecordConnection : public std::enable_shared_from_this<RecordConnection>
{
public:
    static constexpr std::size_t kDefaultQueueLimit = 32u * 1024u * 1024u;
    // Bytes one read takes at most, but for the rest of a long record, which
    // is read into a block of its own.
    static constexpr std::size_t kReadChunk = RecordSlicer::kAreaSize;
    // Records gathered into one write at most (Asio's own limit per call).
    static constexpr std::size_t kMaxGather = 64;
    static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

    // Where the bytes of records read from this connection still are.
    enum class Stage
    {
        Unrouted,   // handed on, not yet dealt with
        Undelivered // not yet written to every connection they go to
    };

    struct Limits
    {
        std::size_t queue = kDefaultQueueLimit; // bytes waiting to be written to the peer
        std::size_t unrouted = kUnbounded;      // read bound on Stage::Unrouted charges
        std::size_t undelivered = kUnbounded;   // read bound on Stage::Undelivered charges
    };

    // Bytes queued for writing and bytes charged per stage.
    struct Counts
    {
        std::size_t queued = 0;
        std::size_t unrouted = 0;
        std::size_t undelivered = 0;
    };

    struct Handlers
    {
        std::function<void(std::string&& payload)> onRecord; // every non-empty payload, in order
        // When set, takes every record instead of onRecord, as its framed
        // bytes, which can be written on without a copy.
        std::function<void(RecordSlicer::Record&& record)> onFramedRecord;
        std::function<void(const std::string& dropped)> onDiscard; // bytes that fit no record
        std::function<void(const std::string& reason)>
            onClosed;                             // once; empty reason: closed by us or the peer
        std::function<void(bool paused)> onPause; // reading stopped for a bound, or went on again
    };

    // Keeps bytes charged until the last copy is gone; may be released on any thread.
    using Charge = std::shared_ptr<const void>;

    static std::shared_ptr<RecordConnection> Make(asio::ip::tcp::socket socket);
    static std::shared_ptr<RecordConnection> Make(asio::ip::tcp::socket socket, Limits limits);
    ~RecordConnection();
    RecordConnection(const RecordConnection&) = delete;
    RecordConnection& operator=(const RecordConnection&) = delete;

    // Starts the read chain. Call once.
    void Start(Handlers handlers);
    // Queues one framed record for writing. Does not block.
    void Send(std::string record);
    // The same for a record that several connections share; this connection
    // lets go of it once it is written or dropped.
    void Send(std::shared_ptr<const std::string> record);
    // The same for framed bytes that `owner` keeps alive.
    void Send(std::string_view record, std::shared_ptr<const void> owner);
    // Closes the socket; pending writes are dropped. Does not block.
    void Close();

    // Counts `bytes` against `stage` until the returned charge is released.
    // Charges taken in a handler are counted before the next read is issued.
    Charge Hold(Stage stage, std::size_t bytes);

    Counts Now() const;
    // The highest value each count has had.
    Counts Peak() const;
    // How often reading stopped because a bound was exceeded.
    std::uint64_t ReadPauses() const { return m_readPauses.load(); }

    // "127.0.0.1:PORT" of the peer, fixed when the connection was made.
    const std::string& RemoteAddress() const { return m_remote; }
    std::uint64_t Id() const { return m_id; }

private:
    struct Meter
    {
        std::atomic<std::size_t> now{0};
        std::atomic<std::size_t> peak{0};

        void Add(std::size_t bytes);
        // Adds unless the count would pass `limit`.
        bool AddWithin(std::size_t bytes, std::size_t limit);
        // Returns the count from before.
        std::size_t Subtract(std::size_t bytes) { return now.fetch_sub(bytes); }
    };
    class Held;
    struct Outgoing
    {
        asio::const_buffer bytes;
        std::shared_ptr<const void> owner;
    };

    RecordConnection(asio::ip::tcp::socket socket, Limits limits);

    void StartRead();
    void OnRead(const std::error_code& error, std::size_t bytes, std::size_t asked);
    // Hands on what `bytes` completed; false when the connection is done.
    bool Deliver(const std::error_code& error, std::size_t bytes, std::size_t asked);
    void FinishOnReadError(const std::error_code& error);
    void ReadOnIfWithinBounds();
    bool OverBound() const;
    void Release(Stage stage, std::size_t bytes);
    Meter& MeterOf(Stage stage);

    void Queue(Outgoing record);
    void StartWrite();
    void OnWrite(const std::error_code& error, std::size_t bytes);
    void Finish(const std::string& reason);

    asio::ip::tcp::socket m_socket;
    asio::strand<asio::any_io_executor> m_strand;
    Limits m_limits;
    std::string m_remote;
    std::uint64_t m_id;
    Handlers m_handlers;
    RecordSlicer m_slicer;
    RecordSlicer::Sinks m_sinks;
    bool m_readFilled = false;    // the last read filled the space it was given
    std::deque<Outgoing> m_queue; // the first m_inFlight are being written
    std::size_t m_inFlight = 0;
    std::vector<asio::const_buffer> m_gather; // the buffers of the write in flight
    Meter m_queued;
    Meter m_unrouted;
    Meter m_undelivered;
    std::atomic<std::uint64_t> m_readPauses{0};
    std::atomic<bool> m_overflowed{false};
    bool m_paused = false; // on the strand: no read in flight because of a bound
    bool m_writing = false;
    bool m_finished = false;
};

} // namespace RurazeDevkit
