#include "tests/support/TestRouter.h"

#include "framework/message/RecordFrame.h"
#include "framework/transport/StringBuf.h"

#include <asio.hpp>

#include <array>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace RurazeTest {

namespace {
constexpr auto kIoCallLimit = std::chrono::seconds(10);
} // namespace

class TestRouter::Impl
{
public:
    explicit Impl(unsigned short port) : m_workGuard(asio::make_work_guard(m_io)), m_acceptor(m_io)
    {
        if (!Listen(port))
            throw std::runtime_error("TestRouter: cannot listen on port " + std::to_string(port));
        m_port = m_acceptor.local_endpoint().port();
        Accept();
        // Started last: until here there is no I/O thread, so the listener and m_port are set up
        // without locking, and a throw above leaves no thread to join.
        m_thread = std::thread([this] { m_io.run(); });
    }

    ~Impl()
    {
        // The sockets are closed on the I/O thread while it still runs, because a read or write
        // handler may be using them at this moment.
        RunOnIo([this] {
            std::error_code ignored;
            m_acceptor.close(ignored);
            for (auto& connection : m_connections)
                connection->socket.close(ignored);
        });
        m_workGuard.reset();
        m_io.stop();
        m_thread.join();
        // Handlers still queued refer to the connections; let them see the
        // closed sockets before the connections go.
        m_io.restart();
        m_io.poll();
        m_connections.clear();
    }

    unsigned short Port() const { return m_port; }

    std::optional<std::size_t> WaitForConnection(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, timeout, [this] { return m_handedOut < m_connections.size(); }))
            return std::nullopt;
        // Numbers come out in accept order: with two connections accepted, two calls return 0 and
        // 1, and a third waits for a new one.
        return m_handedOut++;
    }

    std::size_t ConnectionCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_connections.size();
    }

    std::optional<std::string> WaitForRecord(std::size_t index, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        // The reference stays good through the wait even if further connections arrive, since
        // m_connections stores pointers and growth moves only those. An unknown index throws at
        // once instead of waiting for that connection.
        Connection& c = At(index);
        if (!m_changed.wait_for(lock, timeout, [&] { return c.cursor < c.records.size(); }))
            return std::nullopt;
        // Copied, not moved, so Records and AllRecords still show it until ForgetHandedOut.
        return c.records[c.cursor++];
    }

    bool WaitForRecordCount(std::size_t index, std::size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        Connection& c = At(index);
        return m_changed.wait_for(lock, timeout, [&] { return c.records.size() >= count; });
    }

    std::vector<std::string> Records(std::size_t index) const
    {
        std::lock_guard lock(m_mutex);
        return At(index).records;
    }

    void ForgetHandedOut(std::size_t index)
    {
        std::lock_guard lock(m_mutex);
        Connection& c = At(index);
        // With five records and a cursor of 3, the first three go and the two unread ones stay;
        // the cursor then returns to 0 so that it points at the first of them.
        c.records.erase(c.records.begin(), c.records.begin() + static_cast<std::ptrdiff_t>(c.cursor));
        c.cursor = 0;
    }

    std::vector<std::string> AllRecords() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> all;
        for (const auto& connection : m_connections)
            all.insert(all.end(), connection->records.begin(), connection->records.end());
        return all;
    }

    std::string Discarded(std::size_t index) const
    {
        std::lock_guard lock(m_mutex);
        return At(index).discarded;
    }

    unsigned short RemotePort(std::size_t index) const
    {
        std::lock_guard lock(m_mutex);
        return At(index).remotePort;
    }

    bool IsOpen(std::size_t index) const
    {
        std::lock_guard lock(m_mutex);
        return At(index).open;
    }

    bool WaitForClosed(std::size_t index, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        Connection& c = At(index);
        return m_changed.wait_for(lock, timeout, [&] { return !c.open; });
    }

    void SendRaw(std::size_t index, std::string bytes)
    {
        Connection* c = nullptr;
        {
            std::lock_guard lock(m_mutex);
            // Looked up on the caller's thread, so a bad index throws to the caller and not out of
            // m_io.run. The pointer remains usable after unlocking because connections are removed
            // in the destructor alone.
            c = &At(index);
        }
        asio::post(m_io, [this, c, bytes = std::move(bytes)]() mutable {
            if (!c->socket.is_open())
                return;
            c->writes.push_back(std::move(bytes));
            // A socket may have one async_write at a time; while one is in flight, its handler
            // picks up the bytes queued here.
            if (!c->writing)
                StartWrite(*c);
        });
    }

    void Close(std::size_t index)
    {
        Connection* c = nullptr;
        {
            std::lock_guard lock(m_mutex);
            c = &At(index);
        }
        // The lock must be released by now: Shut takes m_mutex on the I/O thread while this thread
        // waits for it, so holding it would block both until kIoCallLimit runs out.
        RunOnIo([this, c] { Shut(*c); });
    }

    void Abort(std::size_t index)
    {
        Connection* c = nullptr;
        {
            std::lock_guard lock(m_mutex);
            c = &At(index);
        }
        RunOnIo([this, c] {
            std::error_code ignored;
            // Zero linger must be set before the close; it turns the close into a reset that
            // discards unsent data.
            c->socket.set_option(asio::socket_base::linger(true, 0), ignored);
            Shut(*c);
        });
    }

    void CloseAfterSent(std::size_t index)
    {
        Connection* c = nullptr;
        {
            std::lock_guard lock(m_mutex);
            c = &At(index);
        }
        RunOnIo([this, c] {
            // Earlier SendRaw calls from the same thread were posted first, so their bytes are in
            // the queue by now. If no write is in flight, nothing is pending and the close happens
            // here; otherwise the handler in StartWrite closes after the last piece.
            c->closeWhenSent = true;
            if (!c->writing)
                Shut(*c);
        });
    }

    void StopListening()
    {
        RunOnIo([this] {
            std::error_code ignored;
            m_acceptor.close(ignored);
        });
    }

    bool StartListening()
    {
        bool listening = false;
        RunOnIo([this, &listening] {
            if (m_acceptor.is_open()) {
                listening = true;
                return;
            }
            listening = Listen(m_port);
            if (listening)
                Accept();
        });
        return listening;
    }

    void SetStallReading(bool stall)
    {
        RunOnIo([this, stall] {
            m_stalled = stall;
            if (stall)
                return;
            for (auto& connection : m_connections) {
                // Only paused connections get a new read. One whose read was still outstanding
                // when the stall began is not paused yet, and starting another would put two reads
                // on the same chunk and buffer.
                if (connection->paused) {
                    connection->paused = false;
                    StartRead(*connection);
                }
            }
        });
    }

private:
    struct Connection
    {
        explicit Connection(asio::ip::tcp::socket s) : socket(std::move(s)) {}

        // I/O thread only.
        asio::ip::tcp::socket socket;
        ZivovaZeruz::StringBuf buffer;
        std::array<char, 65536> chunk{};
        std::deque<std::string> writes; // front() is in flight while writing
        bool writing = false;
        bool paused = false;
        bool closeWhenSent = false;

        // Under the router's mutex.
        std::vector<std::string> records;
        std::size_t cursor = 0;
        std::string discarded;
        unsigned short remotePort = 0;
        bool open = true;
    };

    // Callers hold m_mutex, since the I/O thread may be growing the vector.
    Connection& At(std::size_t index) const
    {
        if (index >= m_connections.size())
            throw std::out_of_range("TestRouter: no connection " + std::to_string(index));
        return *m_connections[index];
    }

    // Runs `work` on the I/O thread and waits for it.
    template <typename Work> void RunOnIo(Work work)
    {
        // Not for use on the I/O thread itself: the posted work would queue behind the caller that
        // waits for it, and the wait would end in the exception below.
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        asio::post(m_io, [&] {
            work();
            done.set_value();
        });
        if (finished.wait_for(kIoCallLimit) != std::future_status::ready)
            throw std::runtime_error("TestRouter: the I/O thread did not answer");
    }

    bool Listen(unsigned short port)
    {
        std::error_code error;
        // Port 0 lets the system choose; the constructor then reads the real number into m_port,
        // and StartListening passes that number to get the same port again.
        asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
        m_acceptor.open(endpoint.protocol(), error);
        if (!error)
            m_acceptor.set_option(asio::socket_base::reuse_address(true), error);
        if (!error)
            m_acceptor.bind(endpoint, error);
        if (!error)
            m_acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (error) {
            std::error_code ignored;
            // Closing after a failed step leaves the acceptor unopened, so a later StartListening
            // can try from the beginning.
            m_acceptor.close(ignored);
            return false;
        }
        return true;
    }

    void Accept()
    {
        m_acceptor.async_accept([this](const std::error_code& error, asio::ip::tcp::socket socket) {
            if (error)
                return; // the listener was closed
            std::error_code ignored;
            // Each SendRaw piece leaves as its own segment.
            socket.set_option(asio::ip::tcp::no_delay(true), ignored);
            // Read before the socket is moved away. If the peer is already gone, the endpoint is
            // empty and its port is 0.
            auto endpoint = socket.remote_endpoint(ignored);
            auto connection = std::make_unique<Connection>(std::move(socket));
            connection->remotePort = endpoint.port();
            Connection& c = *connection;
            {
                std::lock_guard lock(m_mutex);
                m_connections.push_back(std::move(connection));
            }
            m_changed.notify_all();
            if (m_stalled)
                c.paused = true;
            else
                StartRead(c);
            Accept();
        });
    }

    void StartRead(Connection& c)
    {
        c.socket.async_read_some(asio::buffer(c.chunk),
                                 [this, &c](const std::error_code& error, std::size_t bytes) {
                                     if (error == asio::error::eof && m_stalled) {
                                         // The read was under way when the stall began: a
                                         // stalled router acts on nothing it reads, the end of
                                         // the stream included. It sees the end again once it
                                         // reads on.
                                         c.paused = true;
                                         return;
                                     }
                                     if (error) {
                                         Shut(c);
                                         return;
                                     }
                                     c.buffer.Write(c.chunk.data(), bytes);
                                     std::string dropped;
                                     for (;;) {
                                         std::optional<std::string> payload = c.buffer.ReadPacket(&dropped);
                                         std::lock_guard lock(m_mutex);
                                         c.discarded += dropped;
                                         if (!payload)
                                             break;
                                         c.records.push_back(std::move(*payload));
                                     }
                                     m_changed.notify_all();
                                     if (m_stalled)
                                         c.paused = true;
                                     else
                                         StartRead(c);
                                 });
    }

    void StartWrite(Connection& c)
    {
        c.writing = true;
        // The buffer refers to the front string without copying it, so the string must stay put
        // until the handler runs; push_back on a deque leaves existing elements where they are.
        asio::async_write(c.socket, asio::buffer(c.writes.front()),
                          [this, &c](const std::error_code& error, std::size_t) {
                              c.writing = false;
                              if (error) {
                                  c.writes.clear();
                                  Shut(c);
                                  return;
                              }
                              c.writes.pop_front();
                              if (!c.writes.empty())
                                  StartWrite(c);
                              else if (c.closeWhenSent)
                                  Shut(c);
                          });
    }

    void Shut(Connection& c)
    {
        // May run twice for one connection: Close shuts it, and the handler of the cancelled read
        // does so again. Closing a closed socket and clearing the flag again change nothing.
        std::error_code ignored;
        c.socket.close(ignored);
        // A write in flight still owns its bytes until its handler runs.
        if (!c.writing)
            c.writes.clear();
        {
            std::lock_guard lock(m_mutex);
            c.open = false;
        }
        m_changed.notify_all();
    }

    // Declared first so that it is destroyed last: the work guard, the acceptor and the sockets
    // depend on it.
    asio::io_context m_io;
    asio::executor_work_guard<asio::io_context::executor_type> m_workGuard;
    asio::ip::tcp::acceptor m_acceptor;
    unsigned short m_port = 0;
    bool m_stalled = false; // I/O thread only
    std::thread m_thread;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::size_t m_handedOut = 0;
};

TestRouter::TestRouter() : m_impl(std::make_unique<Impl>(0)) {}

TestRouter::TestRouter(unsigned short port) : m_impl(std::make_unique<Impl>(port)) {}

TestRouter::~TestRouter() = default;

unsigned short TestRouter::Port() const
{
    return m_impl->Port();
}

std::string TestRouter::Address() const
{
    return "tcp://127.0.0.1:" + std::to_string(Port());
}

std::optional<std::size_t> TestRouter::WaitForConnection(std::chrono::milliseconds timeout)
{
    return m_impl->WaitForConnection(timeout);
}

std::size_t TestRouter::ConnectionCount() const
{
    return m_impl->ConnectionCount();
}

std::optional<std::string> TestRouter::WaitForRecord(std::size_t connection,
                                                     std::chrono::milliseconds timeout)
{
    return m_impl->WaitForRecord(connection, timeout);
}

bool TestRouter::WaitForRecordCount(std::size_t connection, std::size_t count,
                                    std::chrono::milliseconds timeout)
{
    return m_impl->WaitForRecordCount(connection, count, timeout);
}

std::vector<std::string> TestRouter::Records(std::size_t connection) const
{
    return m_impl->Records(connection);
}

std::string TestRouter::Discarded(std::size_t connection) const
{
    return m_impl->Discarded(connection);
}

unsigned short TestRouter::RemotePort(std::size_t connection) const
{
    return m_impl->RemotePort(connection);
}

bool TestRouter::IsOpen(std::size_t connection) const
{
    return m_impl->IsOpen(connection);
}

bool TestRouter::WaitForClosed(std::size_t connection, std::chrono::milliseconds timeout)
{
    return m_impl->WaitForClosed(connection, timeout);
}

void TestRouter::Send(std::size_t connection, const std::string& payload)
{
    // The length goes in front, so the payload hello leaves as line feed, 5, line feed, hello: 8
    // bytes.
    m_impl->SendRaw(connection, Frame(payload));
}

void TestRouter::SendRaw(std::size_t connection, const std::string& bytes)
{
    m_impl->SendRaw(connection, bytes);
}

void TestRouter::Close(std::size_t connection)
{
    m_impl->Close(connection);
}

void TestRouter::Abort(std::size_t connection)
{
    m_impl->Abort(connection);
}

void TestRouter::CloseAfterSent(std::size_t connection)
{
    m_impl->CloseAfterSent(connection);
}

void TestRouter::ForgetHandedOut(std::size_t connection)
{
    m_impl->ForgetHandedOut(connection);
}

std::vector<std::string> TestRouter::AllRecords() const
{
    return m_impl->AllRecords();
}

void TestRouter::StopListening()
{
    m_impl->StopListening();
}

bool TestRouter::StartListening()
{
    return m_impl->StartListening();
}

void TestRouter::SetStallReading(bool stall)
{
    m_impl->SetStallReading(stall);
}

std::string TestRouter::Frame(const std::string& payload)
{
    return ZivovaZeruz::RecordFrame::Frame(payload);
}

} // namespace RurazeTest
