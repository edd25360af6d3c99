#include "tests/support/RawRouter.h"

#include "framework/message/RecordFrame.h"

#include <algorithm>
#include <array>
#include <utility>

namespace RurazeTest {

namespace {

using Clock = std::chrono::steady_clock;

// Between two looks at a socket that has nothing yet.
constexpr auto kPollPause = std::chrono::microseconds(200);

} // namespace

RawRouter::RawRouter() : m_acceptor(m_io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {}

RawRouter::~RawRouter()
{
    if (m_writer.joinable()) {
        // A write the peer never takes would keep the writer for ever.
        std::error_code ignored;
        if (m_socket)
            m_socket->shutdown(asio::socket_base::shutdown_both, ignored);
        m_writer.join();
    }
}

std::string RawRouter::Address() const
{
    return "tcp://127.0.0.1:" + std::to_string(m_acceptor.local_endpoint().port());
}

bool RawRouter::Accept(std::chrono::milliseconds timeout)
{
    m_socket.reset();
    m_lost = false;
    m_records = RecordReader();
    m_pending.clear();
    m_acceptor.non_blocking(true);
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        auto socket = std::make_unique<asio::ip::tcp::socket>(m_io);
        std::error_code error;
        m_acceptor.accept(*socket, error);
        if (!error) {
            m_socket = std::move(socket);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

bool RawRouter::Connected() const
{
    return m_socket != nullptr && !m_lost.load();
}

void RawRouter::Cut()
{
    m_socket.reset();
    m_lost = true;
}

bool RawRouter::Lost()
{
    m_lost = true;
    return false;
}

bool RawRouter::Write(const std::string& bytes)
{
    if (!Connected())
        return false;
    std::error_code error;
    asio::write(*m_socket, asio::buffer(bytes), error);
    return error ? Lost() : true;
}

bool RawRouter::WriteRecord(const std::string& payload)
{
    return Write(ZivovaZeruz::RecordFrame::Frame(payload));
}

void RawRouter::WriteFlatOut(std::function<std::string()> next)
{
    JoinFlatOut();
    m_flatOut = true;
    m_writer = std::thread([this, next = std::move(next)] {
        for (std::string batch = next(); !batch.empty() && Write(batch); batch = next()) {
        }
        m_flatOut = false;
    });
}

void RawRouter::JoinFlatOut()
{
    if (m_writer.joinable())
        m_writer.join();
}

bool RawRouter::Read(const Take& take, std::optional<std::chrono::microseconds> wait)
{
    for (; !m_pending.empty(); m_pending.pop_front())
        take(m_pending.front());
    if (!Connected())
        return false;
    std::error_code error;
    if (wait) {
        const auto deadline = Clock::now() + *wait;
        while (m_socket->available(error) == 0 && !error) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return true;
            std::this_thread::sleep_for(std::min<Clock::duration>(left, kPollPause));
        }
        if (error)
            return Lost();
    }
    std::array<char, 64 * 1024> buffer{};
    const std::size_t got = m_socket->read_some(asio::buffer(buffer), error);
    if (error)
        return Lost();
    m_records.Feed(buffer.data(), got, take);
    return true;
}

std::optional<std::string> RawRouter::Next(Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (m_pending.empty() && Connected()) {
        std::array<char, 16 * 1024> buffer{};
        std::error_code error;
        m_socket->non_blocking(true, error);
        const std::size_t got = m_socket->read_some(asio::buffer(buffer), error);
        std::error_code ignored;
        m_socket->non_blocking(false, ignored);
        if (error == asio::error::would_block || error == asio::error::try_again) {
            if (Clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(kPollPause);
            continue;
        }
        if (error) {
            Lost(); // closed or reset by the plug-in
            break;
        }
        m_records.Feed(buffer.data(), got,
                       [this](const std::string& payload) { m_pending.push_back(payload); });
    }
    if (m_pending.empty())
        return std::nullopt;
    std::string payload = std::move(m_pending.front());
    m_pending.pop_front();
    return payload;
}

} // namespace RurazeTest
