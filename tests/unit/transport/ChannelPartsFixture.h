// A channel's parts without the channel: the Asio parts on an I/O thread of
// the test's own, the closing flag, and the events a part tells the channel,
// counted so that a test can wait for them. What the channel would do on an
// event (renew the socket, open the connection) the test does itself, on the
// strand.
#pragma once

#include "framework/transport/ChannelAsio.h"
#include "framework/transport/ChannelEvents.h"
#include "tests/support/FinishWithin.h"

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace RurazeTransportTest {

// Counts the events; waits are bounded.
class CountedEvents : public ZivovaZeruz::ChannelEvents
{
public:
    void Connected() override { Count(m_connected); }
    void ConnectionLost() override { Count(m_lost); }

    int ConnectedCount() const { return Read(m_connected); }
    int LostCount() const { return Read(m_lost); }
    bool WaitForConnected(int count, std::chrono::milliseconds timeout) const
    {
        return WaitFor(m_connected, count, timeout);
    }
    bool WaitForLost(int count, std::chrono::milliseconds timeout) const
    {
        return WaitFor(m_lost, count, timeout);
    }

private:
    void Count(int& counter)
    {
        {
            std::lock_guard lock(m_mutex);
            ++counter;
        }
        m_changed.notify_all();
    }
    int Read(const int& counter) const
    {
        std::lock_guard lock(m_mutex);
        return counter;
    }
    bool WaitFor(const int& counter, int count, std::chrono::milliseconds timeout) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return counter >= count; });
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    int m_connected = 0;
    int m_lost = 0;
};

// The I/O thread and the Asio parts. The part under test is made after this
// and must be gone before it; Stop, which the destructor calls too, closes
// the socket and joins the thread, so that no handler runs once a test's
// part is destroyed.
class ChannelParts
{
public:
    ChannelParts() : m_thread([this] { m_io.run(); }) {}
    ~ChannelParts() { Stop(); }
    ChannelParts(const ChannelParts&) = delete;
    ChannelParts& operator=(const ChannelParts&) = delete;

    // Runs `work` on the strand and returns once it has run.
    void OnStrand(const std::function<void()>& work)
    {
        std::promise<void> ran;
        std::future<void> done = ran.get_future();
        asio::post(asio.strand, [&] {
            work();
            ran.set_value();
        });
        RurazeTest::FinishWithin(std::chrono::seconds(20), "a handler on the strand", [&] { done.wait(); });
    }

    // Closes the socket on the strand, then lets the thread run out.
    void Stop()
    {
        if (!m_thread.joinable())
            return;
        closing.store(true, std::memory_order_release);
        OnStrand([this] {
            std::error_code ignored;
            asio.timer.cancel();
            asio.socket.close(ignored);
        });
        m_work.reset();
        m_io.stop();
        m_thread.join();
    }

private:
    asio::io_context m_io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work{m_io.get_executor()};

public:
    ZivovaZeruz::ChannelAsio asio{m_io};
    std::atomic<bool> closing{false};
    CountedEvents events;

private:
    std::thread m_thread;
};

} // namespace RurazeTransportTest
