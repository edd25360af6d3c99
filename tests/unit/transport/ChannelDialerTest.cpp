// The dialer on its own: a dial that fails is retried until the router is
// there, with the one register record its cycle prepared; a bad address
// starts nothing; a cancelled wait dials no more.
#include "ChannelPartsFixture.h"
#include "TransportFixture.h"
#include "framework/transport/ChannelDialer.h"
#include "framework/transport/StopFlag.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace RurazeTransportTest {
namespace {

class Dialer : public ::testing::Test
{
protected:
    ~Dialer() override { parts.Stop(); }

    // Opens the socket and starts a cycle, on the strand as the channel does.
    bool Dial(const std::string& address)
    {
        bool started = false;
        parts.OnStrand([&] { started = dialer.Socket() && dialer.Connect(address); });
        return started;
    }
    bool Busy()
    {
        bool busy = false;
        parts.OnStrand([&] { busy = dialer.IsBusy(); });
        return busy;
    }

    LogCapture capture;
    ChannelParts parts;
    ZivovaZeruz::StopFlag stop;
    CountingMaker maker;
    ZivovaZeruz::ChannelDialer dialer{parts.asio, stop, parts.closing, parts.events,
                                      [make = maker.Maker()] { return make("Business_Test"); }};
};

// Nobody listens at first: the attempts fail and the cycle goes on; once
// the router listens the next attempt connects, and the record of the cycle
// is the one it prepared for its first attempt.
TEST_F(Dialer, FailedDialIsRetriedUntilTheRouterListensWithOneRegisterRecord)
{
    RurazeTest::TestRouter router;
    router.StopListening();
    ASSERT_TRUE(Dial(router.Address()));
    ASSERT_TRUE(WaitForPrefixCount(capture, Level::Error, "Connect error: ", 2, 15s));
    EXPECT_EQ(parts.events.ConnectedCount(), 0);
    EXPECT_TRUE(Busy()) << "the cycle ended after a failed attempt";

    ASSERT_TRUE(router.StartListening());
    ASSERT_TRUE(parts.events.WaitForConnected(1, 15s));
    EXPECT_TRUE(router.WaitForConnection(10s));
    std::string record;
    parts.OnStrand([&] { record = dialer.TakeRegisterRecord(); });
    EXPECT_EQ(record, RurazeTest::TestRouter::Frame(CountingMaker::Payload(1)));
    EXPECT_EQ(maker.Calls(), 1) << "every attempt made a register record of its own";
    EXPECT_FALSE(Busy());
    EXPECT_EQ(dialer.Address(), router.Address());
    EXPECT_TRUE(dialer.IsClient());
}

// The next cycle prepares a fresh record once the last one was taken.
TEST_F(Dialer, EachCyclePreparesAFreshRegisterRecord)
{
    RurazeTest::TestRouter router;
    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE(cycle);
        if (cycle > 1) {
            parts.OnStrand([&] {
                std::error_code ignored;
                parts.asio.socket.close(ignored);
            });
        }
        ASSERT_TRUE(Dial(router.Address()));
        ASSERT_TRUE(parts.events.WaitForConnected(cycle, 15s));
        std::string record;
        parts.OnStrand([&] { record = dialer.TakeRegisterRecord(); });
        EXPECT_EQ(record, RurazeTest::TestRouter::Frame(CountingMaker::Payload(cycle)));
    }
    EXPECT_EQ(maker.Calls(), 2);
}

TEST_F(Dialer, InvalidAddressStartsNoCycle)
{
    const std::vector<std::string> addresses = {"", "tcp://", "udp://127.0.0.1:1", "tcp://127.0.0.1"};
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(Dial(address));
        EXPECT_FALSE(Busy());
    }
    EXPECT_EQ(maker.Calls(), 0);
}

// Cancelling the wait before the first attempt ends the cycle: the dialer
// is idle and the router, listening all along, saw no connection.
TEST_F(Dialer, CancelledWaitDialsNoMore)
{
    RurazeTest::TestRouter router;
    ASSERT_TRUE(Dial(router.Address()));
    parts.OnStrand([&] { dialer.CancelWait(); });
    bool idle = false;
    for (int i = 0; i < 500 && !idle; ++i) {
        idle = !Busy();
        if (!idle)
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(idle) << "the cycle goes on after its wait was cancelled";
    EXPECT_EQ(parts.events.ConnectedCount(), 0);
    EXPECT_EQ(router.ConnectionCount(), 0u);
    EXPECT_EQ(maker.Calls(), 0);
}

} // namespace
} // namespace RurazeTransportTest
