/*
 * Moves framed records over one socket with a self-renewing read chain and a queue drained by one
 * write at a time. Public calls post their work to the strand, where the completions run too, so
 * the queue, the flags and the handlers need no lock. Each pending operation holds a shared
 * pointer to the connection, which keeps it alive until the completion has run. Read errors, write
 * errors, an overfull queue and Close all end in Finish.
 */
#include "devkit/ruraze/RecordConnection.h"

#include "framework/log/Log.h"
#include "framework/transport/ReceivingPass.h"

namespace RurazeDevkit {

ZZ_LOG_UNIT("RecordConnection");

namespace {

// Atomic because connections may be made on several threads at once; ids start at 1.
std::atomic<std::uint64_t> g_nextId{1};

std::string Describe(const asio::ip::tcp::socket& socket)
{
    std::error_code error;
    auto endpoint = socket.remote_endpoint(error);
    if (error)
        return "?";
    return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

} // namespace

// The constructor is private so that every connection is owned by a shared_ptr, which
// shared_from_this requires; make_shared could not reach it.
std::shared_ptr<RecordConnection> RecordConnection::Make(asio::ip::tcp::socket socket, std::size_t queueLimit)
{
    return std::shared_ptr<RecordConnection>(new RecordConnection(std::move(socket), queueLimit));
}

RecordConnection::RecordConnection(asio::ip::tcp::socket socket, std::size_t queueLimit)
    : m_socket(std::move(socket)), m_strand(asio::make_strand(m_socket.get_executor())),
      m_queueLimit(queueLimit), m_remote(Describe(m_socket)), m_id(g_nextId.fetch_add(1))
{
}

RecordConnection::~RecordConnection() = default;

void RecordConnection::Start(Handlers handlers)
{
    asio::post(m_strand, [self = shared_from_this(), handlers = std::move(handlers)]() mutable {
        self->m_handlers = std::move(handlers);
        self->StartRead();
    });
}

void RecordConnection::StartRead()
{
    m_socket.async_read_some(
        asio::buffer(m_readChunk),
        asio::bind_executor(m_strand,
                            [self = shared_from_this()](const std::error_code& error, std::size_t bytes) {
                                self->OnRead(error, bytes);
                            }));
}

void RecordConnection::OnRead(const std::error_code& error, std::size_t bytes)
{
    if (m_finished)
        return;
    if (error) {
        // These are the ordinary ways a connection ends, so they are reported with an empty
        // reason.
        bool normal = error == asio::error::eof || error == asio::error::operation_aborted ||
                      error == asio::error::connection_reset;
        Finish(normal ? std::string() : error.message());
        return;
    }
    ZivovaZeruz::ReceivingPassSinks sinks;
    sinks.onPayload = [this](std::string&& payload) {
        if (m_handlers.onRecord && !m_finished)
            m_handlers.onRecord(std::move(payload));
    };
    sinks.onDiscard = [this](const std::string& dropped) {
        if (m_handlers.onDiscard && !m_finished)
            m_handlers.onDiscard(dropped);
    };
    // A Close called from a handler during this pass is posted, so it takes effect after this
    // function returns.
    ZivovaZeruz::RunReceivingPass(m_buffer, m_readChunk.data(), bytes, sinks);
    if (!m_finished)
        StartRead();
}

void RecordConnection::Send(std::string record)
{
    asio::post(m_strand, [self = shared_from_this(), record = std::move(record)]() mutable {
        if (self->m_finished)
            return;
        // The total includes the record in flight until its write completes. With a limit of 100,
        // 60 bytes in flight plus 40 waiting are accepted, and one more byte makes 101 and
        // disconnects. A single record above the limit does so even on an empty queue.
        self->m_queuedBytes += record.size();
        self->m_queue.push_back(std::move(record));
        if (self->m_queuedBytes > self->m_queueLimit) {
            ZZ_FUNCTION("RurazeDevkit::RecordConnection::Send");
            ZZ_WARN("%s: %zu bytes wait to be written; disconnecting the slow peer", self->m_remote.c_str(),
                    self->m_queuedBytes);
            self->Finish("the peer does not read: more than " + std::to_string(self->m_queueLimit) +
                         " bytes queued");
            return;
        }
        if (!self->m_writing)
            self->StartWrite();
    });
}

void RecordConnection::StartWrite()
{
    m_writing = true;
    // The buffer refers to the front string without copying it, so that string must stay in place
    // until OnWrite. Appending to a deque leaves references to its elements valid.
    asio::async_write(m_socket, asio::buffer(m_queue.front()),
                      asio::bind_executor(m_strand, [self = shared_from_this()](const std::error_code& error,
                                                                                std::size_t bytes) {
                          self->OnWrite(error, bytes);
                      }));
}

void RecordConnection::OnWrite(const std::error_code& error, std::size_t /*bytes*/)
{
    m_writing = false;
    if (m_finished)
        return;
    if (error) {
        Finish(error == asio::error::operation_aborted ? std::string() : error.message());
        return;
    }
    // The size must be subtracted before the pop destroys the string.
    m_queuedBytes -= m_queue.front().size();
    m_queue.pop_front();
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
    // Set before the socket is closed, so the completions aborted by the close see it and return
    // without reporting again.
    m_finished = true;
    std::error_code ignored;
    m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
    // The record in flight stays alive until its aborted completion has run.
    while (m_queue.size() > (m_writing ? 1u : 0u))
        m_queue.pop_back();
    m_queuedBytes = 0;
    // Taken out first, because the next line drops the handlers and with them whatever they
    // captured, which might include a reference back to this connection.
    auto onClosed = std::move(m_handlers.onClosed);
    m_handlers = {};
    if (onClosed)
        onClosed(reason);
}

} // namespace RurazeDevkit
