#include "devkit/router/RecordConnection.h"

#include "framework/log/Log.h"

#include <algorithm>

namespace RurazeDevkit {

ZZ_LOG_UNIT("RecordConnection");

namespace {

std::atomic<std::uint64_t> g_nextId{1};

// Reads taken one after the other before the connection goes back through
// the engine, so that one fast sender cannot keep the others waiting.
constexpr int kReadsPerTurn = 16;

std::string Describe(const asio::ip::tcp::socket& socket)
{
    std::error_code error;
    auto endpoint = socket.remote_endpoint(error);
    if (error)
        return "?";
    return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

void RaisePeak(std::atomic<std::size_t>& peak, std::size_t value)
{
    std::size_t seen = peak.load();
    while (value > seen && !peak.compare_exchange_weak(seen, value)) {
    }
}

} // namespace

// One charge: gives its bytes back to the connection, if it is still there,
// when the last copy goes.
class RecordConnection::Held
{
public:
    Held(std::weak_ptr<RecordConnection> owner, Stage stage, std::size_t bytes)
        : m_owner(std::move(owner)), m_stage(stage), m_bytes(bytes)
    {
    }
    ~Held()
    {
        if (auto owner = m_owner.lock())
            owner->Release(m_stage, m_bytes);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    std::weak_ptr<RecordConnection> m_owner;
    Stage m_stage;
    std::size_t m_bytes;
};

void RecordConnection::Meter::Add(std::size_t bytes)
{
    RaisePeak(peak, now.fetch_add(bytes) + bytes);
}

bool RecordConnection::Meter::AddWithin(std::size_t bytes, std::size_t limit)
{
    std::size_t seen = now.load();
    do {
        if (bytes > limit || seen > limit - bytes)
            return false;
    } while (!now.compare_exchange_weak(seen, seen + bytes));
    RaisePeak(peak, seen + bytes);
    return true;
}

std::shared_ptr<RecordConnection> RecordConnection::Make(asio::ip::tcp::socket socket)
{
    return Make(std::move(socket), Limits{});
}

std::shared_ptr<RecordConnection> RecordConnection::Make(asio::ip::tcp::socket socket, Limits limits)
{
    return std::shared_ptr<RecordConnection>(new RecordConnection(std::move(socket), limits));
}

RecordConnection::RecordConnection(asio::ip::tcp::socket socket, Limits limits)
    : m_socket(std::move(socket)), m_strand(asio::make_strand(m_socket.get_executor())), m_limits(limits),
      m_remote(Describe(m_socket)), m_id(g_nextId.fetch_add(1))
{
    m_gather.reserve(kMaxGather);
}

RecordConnection::~RecordConnection() = default;

void RecordConnection::Start(Handlers handlers)
{
    asio::post(m_strand, [self = shared_from_this(), handlers = std::move(handlers)]() mutable {
        self->m_handlers = std::move(handlers);
        self->m_sinks.onRecord = [raw = self.get()](RecordSlicer::Record&& record) {
            if (raw->m_finished)
                return;
            if (raw->m_handlers.onFramedRecord)
                raw->m_handlers.onFramedRecord(std::move(record));
            else if (raw->m_handlers.onRecord)
                raw->m_handlers.onRecord(std::string(record.Payload()));
        };
        self->m_sinks.onDiscard = [raw = self.get()](const std::string& dropped) {
            if (raw->m_handlers.onDiscard && !raw->m_finished)
                raw->m_handlers.onDiscard(dropped);
        };
        // A read that follows a full one on the strand must find out, not
        // wait, when nothing more is there.
        std::error_code ignored;
        self->m_socket.non_blocking(true, ignored);
        self->StartRead();
    });
}

void RecordConnection::StartRead()
{
    const std::span<char> space = m_slicer.Space();
    m_socket.async_read_some(
        asio::buffer(space.data(), space.size()),
        asio::bind_executor(m_strand, [self = shared_from_this(), asked = space.size()](
                                          const std::error_code& error, std::size_t bytes) {
            self->OnRead(error, bytes, asked);
        }));
}

void RecordConnection::OnRead(const std::error_code& error, std::size_t bytes, std::size_t asked)
{
    if (!Deliver(error, bytes, asked))
        return;
    for (int reads = 1; m_readFilled && reads < kReadsPerTurn && !OverBound(); ++reads) {
        const std::span<char> space = m_slicer.Space();
        std::error_code readError;
        const std::size_t got = m_socket.read_some(asio::buffer(space.data(), space.size()), readError);
        if (readError == asio::error::would_block || readError == asio::error::try_again)
            break;
        if (!Deliver(readError, got, space.size()))
            return;
    }
    ReadOnIfWithinBounds();
}

bool RecordConnection::Deliver(const std::error_code& error, std::size_t bytes, std::size_t asked)
{
    if (m_finished)
        return false;
    if (error) {
        FinishOnReadError(error);
        return false;
    }
    m_readFilled = bytes == asked;
    m_slicer.Commit(bytes, m_sinks);
    return !m_finished;
}

void RecordConnection::FinishOnReadError(const std::error_code& error)
{
    const bool normal = error == asio::error::eof || error == asio::error::operation_aborted ||
                        error == asio::error::connection_reset;
    Finish(normal ? std::string() : error.message());
}

// On the strand, with no read in flight: reads on, or waits for the charges
// to come back (Release posts here again when a bound is no longer exceeded).
void RecordConnection::ReadOnIfWithinBounds()
{
    if (m_finished)
        return;
    if (OverBound()) {
        if (!m_paused) {
            m_paused = true;
            ++m_readPauses;
            if (m_handlers.onPause)
                m_handlers.onPause(true);
        }
        return;
    }
    if (m_paused) {
        m_paused = false;
        if (m_handlers.onPause)
            m_handlers.onPause(false);
    }
    StartRead();
}

bool RecordConnection::OverBound() const
{
    return m_unrouted.now.load() > m_limits.unrouted || m_undelivered.now.load() > m_limits.undelivered;
}

RecordConnection::Charge RecordConnection::Hold(Stage stage, std::size_t bytes)
{
    MeterOf(stage).Add(bytes);
    return std::make_shared<const Held>(weak_from_this(), stage, bytes);
}

// Only the release that brings a stage back within its bound wakes the
// strand; the strand looks at both stages again before it reads.
void RecordConnection::Release(Stage stage, std::size_t bytes)
{
    const std::size_t bound = stage == Stage::Unrouted ? m_limits.unrouted : m_limits.undelivered;
    const std::size_t before = MeterOf(stage).Subtract(bytes);
    if (before > bound && before - bytes <= bound) {
        asio::post(m_strand, [self = shared_from_this()] {
            if (self->m_paused)
                self->ReadOnIfWithinBounds();
        });
    }
}

RecordConnection::Meter& RecordConnection::MeterOf(Stage stage)
{
    return stage == Stage::Unrouted ? m_unrouted : m_undelivered;
}

RecordConnection::Counts RecordConnection::Now() const
{
    return {m_queued.now.load(), m_unrouted.now.load(), m_undelivered.now.load()};
}

RecordConnection::Counts RecordConnection::Peak() const
{
    return {m_queued.peak.load(), m_unrouted.peak.load(), m_undelivered.peak.load()};
}

void RecordConnection::Send(std::string record)
{
    Send(std::make_shared<const std::string>(std::move(record)));
}

void RecordConnection::Send(std::shared_ptr<const std::string> record)
{
    const std::string_view bytes(*record);
    Send(bytes, std::move(record));
}

void RecordConnection::Send(std::string_view record, std::shared_ptr<const void> owner)
{
    const std::size_t size = record.size();
    if (!m_queued.AddWithin(size, m_limits.queue)) {
        if (!m_overflowed.exchange(true)) {
            asio::post(m_strand, [self = shared_from_this(), size] {
                ZZ_FUNCTION("RurazeDevkit::RecordConnection::Send");
                ZZ_WARN("%s: %zu bytes wait to be written and %zu more came; disconnecting the slow peer",
                        self->m_remote.c_str(), self->m_queued.now.load(), size);
                self->Finish("the peer does not read: more than " + std::to_string(self->m_limits.queue) +
                             " bytes queued");
            });
        }
        return;
    }
    auto queue = [self = shared_from_this(),
                  out = Outgoing{asio::buffer(record.data(), record.size()), std::move(owner)}]() mutable {
        self->Queue(std::move(out));
    };
    // From another strand the record is queued at once when this strand is
    // idle (its write starts before the caller goes on), and otherwise waits
    // behind what is queued here. From this strand itself (a record routed
    // back to its sender while the sender's bytes are being cut) it is posted,
    // so that it does not pass records queued before it.
    if (m_strand.running_in_this_thread())
        asio::post(m_strand, std::move(queue));
    else
        asio::dispatch(m_strand, std::move(queue));
}

void RecordConnection::Queue(Outgoing record)
{
    if (m_finished) {
        m_queued.Subtract(record.bytes.size());
        return;
    }
    m_queue.push_back(std::move(record));
    if (!m_writing)
        StartWrite();
}

// Everything queued goes in one gathered write (up to kMaxGather records):
// a receiver that many senders write to gets one system call per batch, not
// one per record.
void RecordConnection::StartWrite()
{
    m_writing = true;
    m_inFlight = std::min(m_queue.size(), kMaxGather);
    m_gather.clear();
    for (std::size_t i = 0; i < m_inFlight; ++i)
        m_gather.push_back(m_queue[i].bytes);
    asio::async_write(m_socket, std::span<const asio::const_buffer>(m_gather),
                      asio::bind_executor(m_strand, [self = shared_from_this()](const std::error_code& error,
                                                                                std::size_t bytes) {
                          self->OnWrite(error, bytes);
                      }));
}

void RecordConnection::OnWrite(const std::error_code& error, std::size_t /*bytes*/)
{
    m_writing = false;
    for (; m_inFlight > 0; --m_inFlight) {
        m_queued.Subtract(m_queue.front().bytes.size());
        m_queue.pop_front();
    }
    if (m_finished)
        return;
    if (error) {
        Finish(error == asio::error::operation_aborted ? std::string() : error.message());
        return;
    }
    if (!m_queue.empty())
        StartWrite();
}

void RecordConnection::Close()
{
    asio::post(m_strand, [self = shared_from_this()] { self->Finish({}); });
}

void RecordConnection::Finish(const std::string& reason)
{
    if (m_finished)
        return;
    m_finished = true;
    std::error_code ignored;
    m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    // A write the peer does not take may be in flight; a close alone leaves
    // it pending under Wine, and the engine would wait for it for ever.
    m_socket.cancel(ignored);
    m_socket.close(ignored);
    // The records in flight stay alive until their aborted completion has run.
    while (m_queue.size() > (m_writing ? m_inFlight : 0u)) {
        m_queued.Subtract(m_queue.back().bytes.size());
        m_queue.pop_back();
    }
    auto onClosed = std::move(m_handlers.onClosed);
    m_handlers = {};
    if (onClosed)
        onClosed(reason);
}

} // namespace RurazeDevkit
