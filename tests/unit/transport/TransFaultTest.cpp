// A channel against a router that misbehaves on purpose: it never reads, dies
// in the middle of a record, is down while the next local port handed out is
// its own, sends bytes that are no records, sends records of the largest
// size. Each test checks what the plug-in relies on: bounded memory (the
// channel's own counters), the line in the log, and the next record getting
// through.
#include "TransportFixture.h"
#include "devkit/loglib/LogSetup.h"
#include "framework/message/RecordFrame.h"
#include "framework/transport/TransChannelPrivate.h"
#include "tests/support/FinishWithin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>

namespace RurazeTransportTest {
namespace {

using RurazeTest::TestRouter;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kReceiveFloor = 64 * 1024;
constexpr std::string_view kSelfConnectLine = "Connected to itself: local and remote port ";

std::string Numbered(int n)
{
    return R"({"N":)" + std::to_string(n) + "}";
}

bool HasControlByte(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

using RurazeLog::PortRangeGuard;

// A connected private channel whose register record has arrived.
class ChannelUnderFault : public ConnectedChannelOf<PrivateTransport>
{
protected:
    // The next payload the channel queued, within the time.
    std::optional<std::string> Pop(std::chrono::milliseconds timeout = 10s)
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::optional<ZivovaZeruz::RecordBytes> payload = Channel().PopPacket())
                return std::string(payload->data(), payload->size());
        }
        return std::nullopt;
    }

    std::string DisconnectedLine()
    {
        return "Client Channel " + Channel().Name() + "(" + std::to_string(Channel().Id()) + ")(" +
               router.Address() + ") disconnected.";
    }
};

// Sends `record` until a send is refused or `most` were accepted; returns how
// many were accepted.
std::size_t SendUntilRefused(ZivovaZeruz::TransChannelPrivate& channel, const std::string& record,
                             std::size_t most)
{
    std::size_t accepted = 0;
    while (accepted < most && channel.DoSend(record))
        ++accepted;
    return accepted;
}

TEST_F(ChannelUnderFault, RouterThatNeverReadsMeetsTheBoundOnPendingBytes)
{
    router.SetStallReading(true);
    const std::size_t limit = Channel().Counters().sendLimit;
    EXPECT_EQ(limit, 32 * kMiB); // the documented default
    const std::string record = TestRouter::Frame(std::string(kMiB, 'q'));
    // The kernel's buffers take a few MiB before anything waits in the queue;
    // five times the bound is far more than both together.
    const std::size_t most = 5 * limit / record.size();
    const std::size_t accepted = SendUntilRefused(Channel(), record, most);

    EXPECT_LT(accepted, most) << "no send was refused";
    EXPECT_LE(Channel().Counters().pendingPeakBytes, limit);
    EXPECT_GT(Channel().Counters().pendingBytes + record.size(), limit); // refused only for want of room
    std::vector<LogRecord> lines = capture.Lines();
    std::size_t full = FindLine(lines, 0, [](const LogRecord& r) {
        return r.level == Level::Error && r.text.starts_with("Send queue full: ");
    });
    ASSERT_LT(full, lines.size());
    EXPECT_EQ(lines[full].function, "ZivovaZeruz::TransChannelPrivate::DoSend");

    // What was accepted still arrives, whole and in order, once the router
    // reads again; the channel sends again after it.
    router.SetStallReading(false);
    ASSERT_TRUE(router.WaitForRecordCount(connection, 1 + accepted, 60s));
    ASSERT_TRUE(Channel().DoSend(TestRouter::Frame(Numbered(2))));
    ASSERT_TRUE(router.WaitForRecordCount(connection, 2 + accepted, 10s));
    std::vector<std::string> records = router.Records(connection);
    ASSERT_EQ(records.size(), 2 + accepted);
    for (std::size_t i = 1; i <= accepted; ++i)
        ASSERT_EQ(records[i].size(), kMiB) << i;
    EXPECT_EQ(records.back(), Numbered(2));
    EXPECT_EQ(router.Discarded(connection), "");
}

// A router that stops reading and keeps the plug-in sending: the refusals
// are said once, then summed up at most once a second, and the sums account
// for every refused record.
TEST_F(ChannelUnderFault, RefusalsUnderAFloodAreSummedUpOnceASecond)
{
    router.SetStallReading(true);
    Channel().SetTestSeam(ZivovaZeruz::ChannelTestSeam::WithSendLimit(64 * 1024));
    const std::string record = TestRouter::Frame(std::string(4096, 'r'));
    ASSERT_LT(SendUntilRefused(Channel(), record, 100000), 100000u);
    std::size_t refused = 1;
    const auto end = std::chrono::steady_clock::now() + 2500ms;
    while (std::chrono::steady_clock::now() < end) {
        if (!Channel().DoSend(record))
            ++refused;
    }

    std::size_t full = 0;
    std::size_t summed = 0;
    std::size_t summaries = 0;
    for (const LogRecord& line : capture.Lines()) {
        if (line.level != Level::Error || !line.text.starts_with("Send queue full: "))
            continue;
        EXPECT_EQ(line.function, "ZivovaZeruz::TransChannelPrivate::DoSend");
        unsigned long records = 0;
        unsigned long bytes = 0;
        long span = 0;
        if (std::sscanf(line.text.c_str(),
                        "Send queue full: %lu more records of %lu bytes refused in the last %ld ms.",
                        &records, &bytes, &span) == 3) {
            ++summaries;
            summed += records;
            EXPECT_EQ(bytes, records * record.size());
            EXPECT_GE(span, 1000);
        } else {
            ++full;
        }
    }
    EXPECT_EQ(full, 1u);
    EXPECT_LE(summaries, 3u); // 2.5 s: two summaries, three at most
    EXPECT_GE(summaries, 1u);
    // The refusals of the last second may wait for the next line.
    EXPECT_LE(1 + summed, refused);
    EXPECT_GT(refused, 1000u) << "too few refusals to show a flood";
}

TEST_F(ChannelUnderFault, PendingBytesGoWithTheConnection)
{
    router.SetStallReading(true);
    const std::string record = TestRouter::Frame(std::string(kMiB, 'p'));
    SendUntilRefused(Channel(), record, 5 * Channel().Counters().sendLimit / record.size());
    ASSERT_GT(Channel().Counters().pendingBytes, 0u);

    router.Close(connection);
    ASSERT_TRUE(capture.WaitForText(Level::Info, DisconnectedLine(), 10s));
    EXPECT_EQ(Channel().Counters().pendingBytes, 0u);
    EXPECT_FALSE(Channel().DoSend(record)); // not connected: refused as ever

    router.SetStallReading(false);
    std::optional<std::size_t> again = router.WaitForConnection(15s);
    ASSERT_TRUE(again);
    EXPECT_EQ(router.WaitForRecord(*again, 10s), CountingMaker::Payload(2));
    ASSERT_TRUE(capture.WaitForCount(Level::Info, ConnectedLine(Channel(), router.Address()), 2, 10s));
    ASSERT_TRUE(Channel().DoSend(TestRouter::Frame(Numbered(3))));
    EXPECT_EQ(router.WaitForRecord(*again, 10s), Numbered(3));
}

// Stopping must not wait for a write that the router will never take: a
// write in flight when the channel closes is given up. (Under Wine a close
// alone leaves such a write pending, and the workers' run would wait for it
// for ever.)
TEST_F(ChannelUnderFault, StopsWhileAWriteWaitsForARouterThatDoesNotRead)
{
    router.SetStallReading(true);
    const std::string record = TestRouter::Frame(std::string(kMiB, 'w'));
    // Far more than the kernel's socket buffers take: a write stays in flight.
    SendUntilRefused(Channel(), record, 16);
    ASSERT_GT(Channel().Counters().pendingBytes, 0u);
    transport->stop.Set();
    RurazeTest::FinishWithin(std::chrono::seconds(20), "the transport's stop with a write in flight",
                             [this] { transport.reset(); });
}

TEST_F(ChannelUnderFault, RouterDyingInARecordLeavesTheNextConnectionClean)
{
    // The header promises 300 bytes; 100 come, then the router is gone.
    const std::string cut = "\n300\n" + std::string(100, 'h');
    router.SendRaw(connection, cut);
    router.CloseAfterSent(connection);
    ASSERT_TRUE(capture.WaitForText(Level::Info, DisconnectedLine(), 10s));
    std::optional<std::size_t> again = router.WaitForConnection(15s);
    ASSERT_TRUE(again);
    EXPECT_EQ(router.WaitForRecord(*again, 10s), CountingMaker::Payload(2));

    router.Send(*again, Numbered(9));
    EXPECT_EQ(Pop(), Numbered(9));
    EXPECT_EQ(
        capture.Count(Level::Warn, "Dropped 105 bytes of an unfinished record: the connection was lost."),
        1u);
    EXPECT_FALSE(capture.ContainsPrefix(Level::Warn, "Discarded packet data: "));
}

struct DiscardRow
{
    const char* name;
    std::string garbage;
    std::string line;
};

TEST_F(ChannelUnderFault, DroppedBytesAreLoggedEscapedAndCapped)
{
    using namespace std::string_literals;
    const std::vector<DiscardRow> rows = {
        {"control bytes and backslash", "x\x01y\\z\r\t\x7f"s, R"(Discarded packet data: x\x01y\\z\r\t\x7f)"},
        {"a line feed that would start a forged line", "a\nb: Error forged"s,
         R"(Discarded packet data: a\nb: Error forged)"},
        {"a NUL byte", "n\0n"s, R"(Discarded packet data: n\x00n)"},
        {"bytes beyond the first 256", std::string(1000, 'g'),
         "Discarded packet data: " + std::string(256, 'g') + "... (1000 bytes)"},
        {"bytes that are not ASCII stay as they are", "\xc4\xe3\xba\xc3"s,
         "Discarded packet data: \xc4\xe3\xba\xc3"},
    };
    int n = 0;
    for (const DiscardRow& row : rows) {
        SCOPED_TRACE(row.name);
        capture.Clear();
        router.SendRaw(connection, row.garbage + TestRouter::Frame(Numbered(n)));
        EXPECT_EQ(Pop(), Numbered(n));
        ++n;
        std::vector<LogRecord> lines = capture.Lines();
        std::size_t warn = FindLine(lines, 0, [](const LogRecord& r) {
            return r.level == Level::Warn && r.text.starts_with("Discarded packet data: ");
        });
        ASSERT_LT(warn, lines.size());
        EXPECT_EQ(lines[warn].text, row.line);
        EXPECT_EQ(lines[warn].function, "ZivovaZeruz::TransChannelPrivate::SaveRecvData");
        for (const LogRecord& line : lines)
            EXPECT_FALSE(HasControlByte(line.text)) << line.text;
    }
}

TEST_F(ChannelUnderFault, LargestRecordsGiveTheirMemoryBack)
{
    const std::string payload(ZivovaZeruz::RecordFrame::kMaxPayload, 'l');
    for (int i = 0; i < 3; ++i)
        router.Send(connection, payload);
    for (int i = 0; i < 3; ++i) {
        std::optional<std::string> got = Pop(30s);
        ASSERT_TRUE(got) << i;
        EXPECT_EQ(got->size(), payload.size()) << i;
    }
    EXPECT_LE(Channel().Counters().receiveBufferBytes, kReceiveFloor);
    router.Send(connection, Numbered(4));
    EXPECT_EQ(Pop(), Numbered(4));
    EXPECT_LE(Channel().Counters().receiveBufferBytes, kReceiveFloor);
}

// The router is down and the next local port handed out is its own. With a
// tcp address the channel knows the destination when it binds; with an
// address file it learns it only after binding, so the first attempt may
// reach the channel itself and must be taken as failed.
struct SelfConnectRow
{
    const char* name;
    bool viaAddressFile;
    // The first port handed out is the router's, and the channel knows that
    // when it binds: it says so and takes the next one.
    bool destinationKnownAtFirstBind;
};

void PrintTo(const SelfConnectRow& row, std::ostream* out)
{
    *out << row.name;
}

class SelfConnect : public ::testing::TestWithParam<SelfConnectRow>
{
};

TEST_P(SelfConnect, NeverConnectsToItselfAndFreesThePortForTheRouter)
{
    LogCapture capture;
    TestRouter router;
    const int port = router.Port();
    router.StopListening();
    PortRangeGuard range(port, port + 20);

    std::string address = router.Address();
    std::filesystem::path file;
    if (GetParam().viaAddressFile) {
        file = std::filesystem::temp_directory_path() /
               ("ruraze-self-" + std::to_string(port) + "-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".addr");
        std::ofstream(file) << router.Address() << "\n";
        address = "sock://" + file.string();
    }
    auto transport = std::make_unique<Transport>(address);
    const std::string connected = ConnectedLine(*transport->channel, address);

    // Three failed attempts in a row: the cycle goes on, nothing connected.
    const auto failedAttempts = [](const std::vector<LogRecord>& records) {
        return CountPrefix(records, Level::Error, "Connect error: ") +
               CountPrefix(records, Level::Error, kSelfConnectLine);
    };
    EXPECT_TRUE(capture.WaitFor([&](const auto& records) { return failedAttempts(records) >= 3; }, 15s));
    EXPECT_EQ(capture.Count(Level::Info, connected), 0u);
    if (GetParam().viaAddressFile && RurazeTest::SelfConnectCompletes()) {
        EXPECT_TRUE(capture.ContainsPrefix(Level::Error, kSelfConnectLine));
    }
    // A parser keyed on the completion line's prefix finds its fields in
    // every line that carries it.
    for (const LogRecord& record : capture.Lines()) {
        if (record.text.starts_with("Connect error: ")) {
            EXPECT_TRUE(record.text.starts_with("Connect error: return=")) << record.text;
        }
        if (record.text.starts_with(kSelfConnectLine)) {
            EXPECT_EQ(record.unit, "TransContextPrivate");
            EXPECT_EQ(record.function, "ZivovaZeruz::TransContextPrivate::ProcessContextByType");
        }
    }

    ASSERT_TRUE(router.StartListening()) << "the port is held";
    std::optional<std::size_t> connection = router.WaitForConnection(15s);
    ASSERT_TRUE(connection);
    EXPECT_EQ(router.WaitForRecord(*connection, 10s), CountingMaker::Payload(1));
    EXPECT_NE(router.RemotePort(*connection), port);
    EXPECT_TRUE(capture.WaitForCount(Level::Info, connected, 1, 10s));
    if (GetParam().destinationKnownAtFirstBind) {
        const std::string skipped =
            "AssignPort=" + std::to_string(port) + " is the destination's own port; taking another.";
        std::vector<LogRecord> lines = capture.Lines();
        std::size_t at = FindLine(lines, 0, [&](const LogRecord& r) { return r.text == skipped; });
        ASSERT_LT(at, lines.size()) << skipped;
        EXPECT_EQ(lines[at].level, Level::Info);
        EXPECT_EQ(lines[at].unit, "TransChannelPrivate");
        EXPECT_EQ(lines[at].function, "ZivovaZeruz::TransChannelPrivate::BindLocalPort");
    }
    transport.reset();
    if (!file.empty())
        std::filesystem::remove(file);
}

INSTANTIATE_TEST_SUITE_P(Fault, SelfConnect,
                         ::testing::Values(SelfConnectRow{"TcpAddress", false, true},
                                           SelfConnectRow{"AddressFile", true, false}),
                         [](const ::testing::TestParamInfo<SelfConnectRow>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace RurazeTransportTest
