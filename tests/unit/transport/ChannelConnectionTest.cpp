// The connection on its own, over a socket the test connects to a test
// router: the register record first and every send in order, no send while
// not connected, a connection cut in the middle of a record leaving the next
// one clean, and reading that stops at the receive bound (in bytes or in
// payloads) and goes on once the reader releases what it took.
#include "ChannelPartsFixture.h"
#include "TransportFixture.h"
#include "framework/message/LargeBlockAllocator.h"
#include "framework/transport/ChannelConnection.h"
#include "framework/transport/ReceiveBacklog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace RurazeTransportTest {
namespace {

using RurazeTest::TestRouter;
using ZivovaZeruz::RecordBytes;
using ZivovaZeruz::SendMode;

constexpr const char* kRegister = R"({"ReqType":"RegTrace"})";

class Connection : public ::testing::Test
{
protected:
    Connection() { parts.events.SetChargeAccount(connection); }
    ~Connection() override
    {
        parts.Stop();
        parts.events.DropReceived(); // their charges, before the connection goes
    }

    // Connects the socket to the router and opens the connection on it, as
    // the channel does once its dialer connected; the router's side.
    std::size_t Connect()
    {
        parts.OnStrand([&] {
            std::error_code error;
            parts.asio.socket.open(asio::ip::tcp::v4(), error);
            parts.asio.socket.connect(
                asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), router.Port()), error);
            ASSERT_FALSE(error) << error.message();
            connection.Open(TestRouter::Frame(kRegister));
            connection.MarkConnected();
            connection.StartReceiving();
        });
        const std::optional<std::size_t> accepted = router.WaitForConnection(10s);
        EXPECT_TRUE(accepted);
        return accepted.value_or(0);
    }

    // What the channel does when its connection is gone: the connection
    // drops what it had, the socket is made anew.
    void LoseConnection()
    {
        parts.OnStrand([&] {
            connection.Lost();
            std::error_code ignored;
            parts.asio.socket.close(ignored);
        });
    }

    std::optional<RecordBytes> Pop()
    {
        std::optional<ReceivedPayload> received = parts.events.Take(10s);
        if (!received)
            return std::nullopt;
        return std::move(received->payload); // its charge is dropped here
    }

    LogCapture capture{Level::Debug};
    TestRouter router;
    ChannelParts parts;
    ZivovaZeruz::ChannelConnection connection{parts.asio, parts.closing, parts.events};
};

// Large records are written in parts and queue what follows; a small send
// right behind one must not overtake it, in either mode.
TEST_F(Connection, RegisterRecordFirstThenEverySendInOrder)
{
    const std::size_t peer = Connect();
    std::vector<std::string> sent;
    for (int i = 0; i < 60; ++i) {
        // Every tenth record is far larger than the socket buffers take.
        std::string payload = std::to_string(i) + ":" + std::string(i % 10 == 0 ? 3 * 1024 * 1024 : 100, 'o');
        const SendMode mode = i % 3 == 0 ? SendMode::WriteLater : SendMode::WriteNow;
        ASSERT_TRUE(connection.Send(TestRouter::Frame(payload), mode)) << i;
        sent.push_back(std::move(payload));
    }
    ASSERT_TRUE(router.WaitForRecordCount(peer, 1 + sent.size(), 60s));
    const std::vector<std::string> records = router.Records(peer);
    ASSERT_EQ(records.size(), 1 + sent.size());
    EXPECT_EQ(records[0], kRegister);
    for (std::size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(records[1 + i], sent[i]) << i;
    EXPECT_EQ(router.Discarded(peer), "");
}

// Before the connection counts as connected, after it is lost and after the
// channel closes, a send is refused and nothing reaches the wire.
TEST_F(Connection, SendIsRefusedUnlessConnected)
{
    const std::string record = TestRouter::Frame(R"({"N":1})");
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_FALSE(connection.Send(record, SendMode::WriteNow));

    const std::size_t peer = Connect();
    EXPECT_TRUE(connection.IsConnected());
    ASSERT_TRUE(connection.Send(record, SendMode::WriteNow));
    ASSERT_TRUE(router.WaitForRecordCount(peer, 2, 10s));

    parts.OnStrand([&] { connection.Lost(); });
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_FALSE(connection.Send(record, SendMode::WriteNow));
    EXPECT_FALSE(connection.Send(record, SendMode::WriteLater));
    EXPECT_EQ(connection.Counters().pendingBytes, 0u);

    parts.OnStrand([&] { connection.MarkConnected(); });
    ASSERT_TRUE(connection.Send(record, SendMode::WriteNow));
    ASSERT_TRUE(router.WaitForRecordCount(peer, 3, 10s));
    connection.Close();
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_FALSE(connection.Send(record, SendMode::WriteNow));
}

// The router dies after half a record: the loss is told once, and the next
// connection reads its records from a clean start, not as the rest of the
// record cut short.
TEST_F(Connection, ConnectionCutMidRecordLeavesTheNextOneClean)
{
    const std::size_t first = Connect();
    router.Send(first, "whole");
    ASSERT_EQ(Pop(), "whole");
    router.SendRaw(first, "\n300\n" + std::string(100, 'h'));
    router.CloseAfterSent(first);
    ASSERT_TRUE(parts.events.WaitForLost(1, 10s));
    LoseConnection();

    const std::size_t second = Connect();
    ASSERT_TRUE(router.WaitForRecord(second, 10s)); // the register record
    router.Send(second, "next");
    EXPECT_EQ(Pop(), "next");
    EXPECT_EQ(parts.events.LostCount(), 1);
}

// A router writing far more than the bound while the reader takes nothing:
// reading stops with the backlog past the bound and the rest still unread;
// once the reader releases what it took, reading goes on, and every payload
// arrives once and in order. The bound is in bytes and in payloads: a flood
// of small ones stops at the count, far below the bytes.
struct FloodRow
{
    const char* name;
    std::size_t payloadBytes;
    std::size_t count;
    // Whether what was received when the pause came is where this row's
    // bound stops it.
    bool (*pausedAtItsBound)(std::size_t takenBytes, std::size_t taken);
};

class ConnectionFlood : public Connection, public ::testing::WithParamInterface<FloodRow>
{
};

TEST_P(ConnectionFlood, ReadingPausesAtTheBoundAndResumesOnRelease)
{
    const FloodRow& row = GetParam();
    const std::size_t peer = Connect();
    const std::string blob(row.payloadBytes, 'b');
    std::string flood;
    for (std::size_t i = 0; i < row.count; ++i)
        flood += TestRouter::Frame(std::to_string(i) + ":" + blob);
    router.SendRaw(peer, flood);
    ASSERT_TRUE(WaitForPrefixCount(capture, Level::Debug, "Receive paused: ", 1, 30s));

    // Everything received when the pause came, charges still held: at the
    // row's bound, short of all.
    std::vector<ReceivedPayload> taken;
    std::size_t takenBytes = 0;
    while (std::optional<ReceivedPayload> received = parts.events.Take(0ms)) {
        takenBytes += received->payload.size();
        taken.push_back(std::move(*received));
    }
    EXPECT_TRUE(row.pausedAtItsBound(takenBytes, taken.size()))
        << taken.size() << " payloads, " << takenBytes << " bytes";
    ASSERT_LT(taken.size(), row.count) << "reading never stopped";

    // Each charge dropped hands back what one payload took, as the
    // processor does once it has handled a request.
    RurazeTest::FinishWithin(60s, "the rest of the flood after the release", [&] {
        std::size_t released = 0;
        while (taken.size() < row.count) {
            for (; released < taken.size(); ++released)
                taken[released].charge.Release();
            if (std::optional<ReceivedPayload> received = parts.events.Take(100ms))
                taken.push_back(std::move(*received));
        }
        for (; released < taken.size(); ++released)
            taken[released].charge.Release();
    });
    ASSERT_EQ(taken.size(), row.count);
    for (std::size_t i = 0; i < row.count; ++i)
        ASSERT_EQ(std::string_view(taken[i].payload), std::to_string(i) + ":" + blob) << i;
}

constexpr std::size_t kBound = ZivovaZeruz::ReceiveBacklog::kHighMark;
constexpr std::size_t kRecordBound = ZivovaZeruz::ReceiveBacklog::kRecordHighMark;
constexpr std::size_t kSmallPayload = 100;

INSTANTIATE_TEST_SUITE_P(
    Bounds, ConnectionFlood,
    ::testing::Values(FloodRow{"LargePayloadsStopAtTheBytes", 16 * 1024, 3 * kBound / (16 * 1024),
                               [](std::size_t takenBytes, std::size_t) { return takenBytes >= kBound; }},
                      // Past the count by one read's worth at most: the bound is looked at
                      // after a read.
                      FloodRow{"SmallPayloadsStopAtTheCount", kSmallPayload, 8 * kRecordBound,
                               [](std::size_t, std::size_t taken) {
                                   return taken > kRecordBound &&
                                          taken <= kRecordBound +
                                                       ZivovaZeruz::ChannelConnection::kRecvBufferSize /
                                                           kSmallPayload +
                                                       1;
                               }}),
    [](const ::testing::TestParamInfo<FloodRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace RurazeTransportTest
