// A development router on a free loopback port, with its log lines and feed
// records collected so that tests can wait for them, and test clients that
// register and exchange small tagged packages, or flood the router.
#pragma once

#include "devkit/client/RequestBuilder.h"
#include "devkit/client/ToolClient.h"
#include "devkit/router/DevRouter.h"
#include "devkit/router/FeedRecord.h"
#include "framework/message/RecordFrame.h"
#include "framework/transport/ReceivingPass.h"
#include "framework/transport/StringBuf.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace RurazeDevkitTest {

using namespace std::chrono_literals;

// A case's title as a test name: letters and digits, everything else "_".
inline std::string TestName(std::string title)
{
    for (char& ch : title)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return title;
}

class RouterFixture
{
public:
    explicit RouterFixture(const RurazeDevkit::DevRouter::Bounds& bounds = {}, bool quiet = false,
                           unsigned threads = 2)
        : router(
              [this](const std::string& line) {
                  {
                      std::lock_guard lock(mutex);
                      lines.push_back(line);
                  }
                  changed.notify_all();
              },
              threads)
    {
        router.SetObserver([this](const Json::Value& record) {
            {
                std::lock_guard lock(mutex);
                feed.push_back(WithoutFiller(record));
            }
            changed.notify_all();
        });
        router.SetBounds(bounds);
        router.SetQuiet(quiet);
        std::string error;
        EXPECT_TRUE(router.Listen(RurazeDevkit::RouterAddress("127.0.0.1", 0), &error)) << error;
        address = *RurazeDevkit::RouterAddress::Parse(router.Address(), &error);
    }

    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, done);
    }
    bool WaitLine(const std::string& part)
    {
        return WaitFor([&] {
            for (const auto& line : lines)
                if (line.find(part) != std::string::npos)
                    return true;
            return false;
        });
    }
    std::size_t Registered(const std::string& name)
    {
        std::lock_guard lock(mutex);
        return RegisteredLocked(name);
    }
    // Until `name` has been registered `count` times in all.
    bool WaitRegistered(const std::string& name, std::size_t count = 1)
    {
        return WaitFor([&] { return RegisteredLocked(name) >= count; });
    }
    std::size_t RegisteredLocked(const std::string& name)
    {
        std::size_t count = 0;
        for (const auto& record : feed)
            count += record["Event"] == "Register" && record["Name"] == name ? 1 : 0;
        return count;
    }
    std::size_t CountFeed(const std::string& event)
    {
        std::lock_guard lock(mutex);
        std::size_t count = 0;
        for (const auto& record : feed)
            count += record["Event"] == event ? 1 : 0;
        return count;
    }

    // Bulk packages carry a "Filler" parameter; the feed keeps them without it.
    static Json::Value WithoutFiller(const Json::Value& record)
    {
        if (!record.isMember("Package") || !record["Package"].isMember("Parameter"))
            return record;
        Json::Value copy = record;
        if (copy["Package"]["Parameter"].isObject())
            copy["Package"]["Parameter"].removeMember("Filler");
        return copy;
    }
    bool WaitUnregistered(const std::string& name)
    {
        return WaitFor([&] {
            for (const auto& record : feed)
                if (record["Event"] == "Unregister" && record["Name"] == name)
                    return true;
            return false;
        });
    }
    bool Unregistered(const std::string& name)
    {
        std::lock_guard lock(mutex);
        for (const auto& record : feed)
            if (record["Event"] == "Unregister" && record["Name"] == name)
                return true;
        return false;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
    std::vector<Json::Value> feed;
    RurazeDevkit::DevRouter router;
    RurazeDevkit::RouterAddress address;
};

// Connects `socket` (opened by the caller, options set) to the router and
// registers `name` with its first record; waits until the router has.
inline void ConnectAndRegister(RouterFixture& fixture, asio::ip::tcp::socket& socket, const std::string& name)
{
    std::size_t before = fixture.Registered(name);
    std::error_code error;
    socket.connect(
        asio::ip::tcp::endpoint(asio::ip::make_address(fixture.address.Host()), fixture.address.Port()),
        error);
    EXPECT_FALSE(error) << error.message();
    asio::write(socket, asio::buffer(RurazeDevkit::RequestBuilder::Registration(name).Serialize()), error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_TRUE(fixture.WaitRegistered(name, before + 1)) << name;
}

// A plain application connection: its first record registers `name`. It
// writes whatever bytes a test gives it, framed or not, and cuts what it
// receives into payloads.
class TestPeer
{
public:
    enum class Received
    {
        Record,
        TimedOut,
        Closed
    };

    TestPeer(RouterFixture& fixture, const std::string& name) : m_name(name), m_socket(m_io)
    {
        m_socket.open(asio::ip::tcp::v4());
        ConnectAndRegister(fixture, m_socket, name);
    }

    void Send(const std::string& receiver, const std::string& tag, const std::string& msgType = "Request")
    {
        Json::Value package(Json::objectValue);
        package["Sender"] = m_name;
        package["Receiver"] = receiver;
        package["MsgType"] = msgType;
        package["ReqType"] = "Event";
        package["Sequence"] = "SEQ" + tag;
        package["Parameter"]["Action"] = tag;
        SendRaw(Frame(RurazeDevkit::FeedRecord::Compact(package)));
    }
    // Writes the bytes as they are; blocks until written.
    void SendRaw(const std::string& bytes)
    {
        std::error_code error;
        asio::write(m_socket, asio::buffer(bytes), error);
        EXPECT_FALSE(error) << error.message();
    }
    // The next payload, waiting at most `timeout`.
    Received Receive(std::string& payload, std::chrono::milliseconds timeout = 5s)
    {
        ReadUntil([this] { return !m_payloads.empty() || m_closed; }, timeout);
        if (m_payloads.empty())
            return m_closed ? Received::Closed : Received::TimedOut;
        payload = std::move(m_payloads.front());
        m_payloads.pop_front();
        return Received::Record;
    }
    // The tag of the next package received, "" when none came in time, "<closed>" when closed.
    std::string Next(std::chrono::milliseconds timeout = 5s)
    {
        std::string payload;
        auto received = Receive(payload, timeout);
        if (received == Received::Closed)
            return "<closed>";
        if (received != Received::Record)
            return "";
        auto value = RurazeDevkit::RequestBuilder::ParseJson(payload, nullptr);
        return value ? RurazeDevkit::FeedRecord::Text((*value)["Parameter"], "Action") : "<unreadable>";
    }

    static std::string Frame(const std::string& payload) { return ZivovaZeruz::RecordFrame::Frame(payload); }

private:
    // Runs reads on this thread until `done` or the time is up.
    void ReadUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            bool completed = false;
            m_socket.async_read_some(asio::buffer(m_chunk), [&](const std::error_code& error,
                                                                std::size_t bytes) {
                completed = true;
                if (error) {
                    m_closed = error != asio::error::operation_aborted;
                    return;
                }
                ZivovaZeruz::ReceivingPassSinks sinks;
                sinks.onPayload = [this](std::string&& payload) { m_payloads.push_back(std::move(payload)); };
                ZivovaZeruz::RunReceivingPass(m_buffer, m_chunk.data(), bytes, sinks);
            });
            m_io.restart();
            m_io.run_until(deadline);
            if (!completed) {
                m_socket.cancel(); // the time is up: end the read before its buffer goes
                m_io.restart();
                m_io.run();
            }
        }
    }

    std::string m_name;
    asio::io_context m_io;
    asio::ip::tcp::socket m_socket;
    ZivovaZeruz::StringBuf m_buffer;
    std::array<char, 65536> m_chunk{};
    std::deque<std::string> m_payloads;
    bool m_closed = false;
};

// A registered application that never reads, with a small receive buffer so
// that what is routed to it piles up in the router rather than in the kernel.
class SilentPeer
{
public:
    SilentPeer(RouterFixture& fixture, const std::string& name) : m_socket(m_io)
    {
        m_socket.open(asio::ip::tcp::v4());
        m_socket.set_option(asio::socket_base::receive_buffer_size(4096));
        ConnectAndRegister(fixture, m_socket, name);
    }

private:
    asio::io_context m_io;
    asio::ip::tcp::socket m_socket;
};

// A sender that floods one receiver with `fillerBytes`-sized packages as fast
// as its socket takes them, from a thread of its own, until stopped or until
// it has written kMaxBytes (so that a router without bounds cannot take the
// test machine down with it). When the router stops reading from it, its
// writes simply stop completing.
class FloodPeer
{
public:
    static constexpr std::size_t kMaxBytes = 16u << 20;

    FloodPeer(RouterFixture& fixture, const std::string& name, const std::string& receiver,
              std::size_t fillerBytes)
        : m_socket(m_io)
    {
        m_socket.open(asio::ip::tcp::v4());
        ConnectAndRegister(fixture, m_socket, name);
        Json::Value package(Json::objectValue);
        package["Sender"] = name;
        package["Receiver"] = receiver;
        package["MsgType"] = "Request";
        package["ReqType"] = "Event";
        package["Parameter"]["Action"] = "flood";
        package["Parameter"]["Filler"] = std::string(fillerBytes, 'f');
        m_record = TestPeer::Frame(RurazeDevkit::FeedRecord::Compact(package));
        for (int i = 0; i < 16; ++i)
            m_burst += m_record;
        WriteMore();
        m_thread = std::thread([this] { m_io.run(); });
    }
    ~FloodPeer() { Stop(); }
    FloodPeer(const FloodPeer&) = delete;
    FloodPeer& operator=(const FloodPeer&) = delete;

    // Closes the connection (a write in flight is aborted) and joins.
    void Stop()
    {
        if (!m_thread.joinable())
            return;
        asio::post(m_io, [this] {
            // The write in flight waits for a router that holds this
            // sender back; a close alone leaves it pending under Wine.
            std::error_code ignored;
            m_socket.cancel(ignored);
            m_socket.close(ignored);
        });
        m_thread.join();
    }
    std::size_t RecordSize() const { return m_record.size(); }

private:
    void WriteMore()
    {
        asio::async_write(m_socket, asio::buffer(m_burst), [this](const std::error_code& error, std::size_t) {
            m_written += m_burst.size();
            if (!error && m_written < kMaxBytes)
                WriteMore();
        });
    }

    asio::io_context m_io;
    asio::ip::tcp::socket m_socket;
    std::string m_record;
    std::string m_burst;
    std::size_t m_written = 0;
    std::thread m_thread;
};

} // namespace RurazeDevkitTest
