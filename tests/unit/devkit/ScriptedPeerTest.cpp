/*
 * Checks when a scripted peer reports its connection to a router as lost: once when the router
 * goes away, and not when the peer closes the connection itself. The fixture runs an io_context on
 * a thread of its own; a test builds its peer on that context, connects it to a RouterFixture and
 * waits for the registration before it acts. Losses reach the test thread through LostCount, whose
 * mutex guards the counter that both threads touch.
 */
#include "RouterFixture.h"
#include "devkit/demo/ScriptedPeer.h"

#include <asio.hpp>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using RurazeDevkitTest::RouterFixture;

RurazeDevkit::ScenarioPeer Script()
{
    RurazeDevkit::ScenarioPeer script;
    script.app = "MeetingApp";
    script.names = {"Business_MeetingApp", "MeetingApp"};
    return script;
}

// Counts the peer's lost connections, for a test to wait on.
struct LostCount
{
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    // The returned function holds a bare pointer to this object, so the object must outlive every
    // connection the function was handed to.
    std::function<void()> Handler()
    {
        return [this] {
            {
                std::lock_guard lock(mutex);
                ++count;
            }
            changed.notify_all();
        };
    }
    bool WaitAtLeast(int wanted)
    {
        std::unique_lock lock(mutex);
        // The predicate is checked before sleeping, so a loss counted before the call gives true
        // at once. Without enough losses the wait ends after 5 s with false.
        return changed.wait_for(lock, 5s, [&] { return count >= wanted; });
    }
    int Now()
    {
        std::lock_guard lock(mutex);
        return count;
    }
};

class ScriptedPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        thread = std::thread([this] { io.run(); });
    }
    void TearDown() override
    {
        // The peer goes while the io thread still runs. Only then is the work guard released,
        // which lets run() return and the join below finish.
        peer.reset();
        work.reset();
        // ClosingIsNotALoss has joined the thread itself, and join() on a thread that is not
        // joinable throws.
        if (thread.joinable())
            thread.join();
    }

    // Declared first, so that it goes last: the io thread's handlers reach it
    // until TearDown has joined that thread.
    LostCount lost;
    asio::io_context io;
    // Without the guard, run() would return as soon as it found nothing to do, perhaps before the
    // test had made its peer.
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    std::thread thread;
    std::unique_ptr<RurazeDevkit::ScriptedPeer> peer;
};

TEST_F(ScriptedPeerTest, AStoppedRouterIsReportedAsLostOnce)
{
    auto router = std::make_unique<RouterFixture>();
    peer = std::make_unique<RurazeDevkit::ScriptedPeer>(io, Script());
    std::string error;
    ASSERT_TRUE(peer->Connect(router->address, &error, lost.Handler())) << error;
    ASSERT_TRUE(router->WaitRegistered("MeetingApp"));
    EXPECT_EQ(lost.Now(), 0);
    router.reset();
    EXPECT_TRUE(lost.WaitAtLeast(1));
    EXPECT_EQ(lost.Now(), 1);
}

TEST_F(ScriptedPeerTest, ConnectingAgainRegistersEveryNameAgain)
{
    auto first = std::make_unique<RouterFixture>();
    peer = std::make_unique<RurazeDevkit::ScriptedPeer>(io, Script());
    std::string error;
    ASSERT_TRUE(peer->Connect(first->address, &error, lost.Handler())) << error;
    ASSERT_TRUE(first->WaitRegistered("MeetingApp"));
    first.reset();
    // The first loss must be counted before the second connection starts, so that the final count
    // of 1 speaks for the new connection alone.
    ASSERT_TRUE(lost.WaitAtLeast(1));

    RouterFixture second;
    ASSERT_TRUE(peer->Connect(second.address, &error, lost.Handler())) << error;
    EXPECT_TRUE(second.WaitRegistered("Business_MeetingApp"));
    EXPECT_TRUE(second.WaitRegistered("MeetingApp"));
    // The new connection is lost only when its router goes.
    EXPECT_EQ(lost.Now(), 1);
}

TEST_F(ScriptedPeerTest, ClosingIsNotALoss)
{
    RouterFixture router;
    peer = std::make_unique<RurazeDevkit::ScriptedPeer>(io, Script());
    std::string error;
    ASSERT_TRUE(peer->Connect(router.address, &error, lost.Handler())) << error;
    ASSERT_TRUE(router.WaitRegistered("MeetingApp"));
    peer->Close();
    EXPECT_TRUE(router.WaitUnregistered("MeetingApp"));
    // The io thread ends only when every handler of the closed connection
    // has run, the closing one too.
    work.reset();
    thread.join();
    EXPECT_EQ(lost.Now(), 0);
}

} // namespace
