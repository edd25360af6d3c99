// A channel against a loopback router: the register record first, records in
// both directions, lost connections, send refusals and the receive wait.
#include "TransportFixture.h"
#include "framework/message/Package.h"
#include "framework/transport/ChannelReceiver.h"
#include "framework/transport/ReceiveSink.h"
#include "framework/transport/TransChannelPrivate.h"

#include <asio.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace RurazeTransportTest {
namespace {

using RurazeTest::TestRouter;

// Payloads are numbered so that one value shows loss, repetition and reordering alike: Numbered(7)
// gives {"N":7}, which a test compares as text or reads back with GetValueInt("N").
std::string Numbered(int n)
{
    return R"({"N":)" + std::to_string(n) + "}";
}

// Both directions run over the same connection, first channel to router and then router to
// channel, so each direction can be checked against a plain counter.
TEST_F(ConnectedChannel, TenThousandRecordsEachWayInOrder)
{
    constexpr int kCount = 10000;
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(Channel().DoSend(TestRouter::Frame(Numbered(i))));
    // The register record was sent first and counts too, so 10001 records are awaited and
    // Numbered(i) stands at index i + 1.
    ASSERT_TRUE(router.WaitForRecordCount(connection, kCount + 1, 30s));
    std::vector<std::string> records = router.Records(connection);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kCount + 1));
    EXPECT_EQ(records[0], CountingMaker::Payload(1));
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(records[static_cast<std::size_t>(i) + 1], Numbered(i)) << i;

    for (int i = 0; i < kCount; ++i)
        router.Send(connection, Numbered(i));
    auto deadline = std::chrono::steady_clock::now() + 30s;
    int received = 0;
    // Recv can come back empty when nothing has arrived within its wait. An empty package is
    // therefore no failure here; the loop goes on until its own 30 second deadline.
    while (received < kCount && std::chrono::steady_clock::now() < deadline) {
        ZivovaZeruz::Package package = Channel().Recv();
        if (package.IsEmpty())
            continue;
        // The running count is also the number expected next, so a lost, repeated or misplaced
        // record fails at the first package that is out of step.
        ASSERT_EQ(package.GetValueInt("N"), received);
        ASSERT_EQ(package.GetChannelId(), Channel().Id());
        ++received;
    }
    EXPECT_EQ(received, kCount);
    EXPECT_FALSE(capture.ContainsPrefix(Level::Warn, "Discarded packet data: "));
}

// Several threads send at once, records small and large, written at once or
// left to the gathered write, while the router first reads nothing: records then wait behind a write in
// flight, a write from the sending thread gets only part of a record into the socket, and queued records go
// out in gathered writes; a small send limit keeps the senders at work while the queue drains. Every record
// must still arrive whole, never interleaved with another, each thread's in its order.
TEST_F(ConnectedPrivateChannel, ConcurrentSendersRecordsArriveWholeAndInOrder)
{
    // The filler alone comes to about 29 MB: four sizes add up to 73009 bytes, times 100 rounds,
    // times 4 threads. Against a limit of 1 MiB the senders can run into refusals and have to try
    // again.
    Channel().SetTestSeam(ZivovaZeruz::ChannelTestSeam::WithSendLimit(1024 * 1024));
    constexpr int kThreads = 4;
    constexpr int kPerThread = 400;
    // The size goes by i % 4 and the send mode by i % 2, so the two are tied: fillers of 8 and
    // 70000 bytes are sent with WriteNow, those of 3000 and 1 with WriteLater. Changing the order
    // or number of sizes changes these pairs.
    constexpr std::size_t kSizes[] = {8, 3000, 70000, 1};
    // The payload can be rebuilt from thread and number alone, which lets the check compare whole
    // records. payload(2, 5) is "2:5:" followed by 3000 times 'c', since 5 % 4 picks the second
    // size. A letter per thread makes bytes from another record show up.
    auto payload = [&](int thread, int i) {
        std::string text = std::to_string(thread) + ":" + std::to_string(i) + ":";
        return text + std::string(kSizes[static_cast<std::size_t>(i) % std::size(kSizes)],
                                  static_cast<char>('a' + thread));
    };
    router.SetStallReading(true);
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives the threads, which are joined below.
        senders.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const std::string record = TestRouter::Frame(payload(t, i));
                // Every other record is left to the gathered write, as the
                // processing thread does behind a batch. A refusal for want
                // of room is taken back and tried again.
                const auto mode = i % 2 ? ZivovaZeruz::SendMode::WriteLater : ZivovaZeruz::SendMode::WriteNow;
                // The same record is offered until it is accepted, before i moves on. Skipping a
                // refused record, or coming back to it later, would break the order per thread
                // that is checked at the end.
                while (!Channel().DoSend(record, mode))
                    std::this_thread::sleep_for(1ms);
            }
        });
    }
    std::this_thread::sleep_for(200ms);
    // Reading has to resume before the join: senders refused for want of room finish only once the
    // queue drains, and that needs a router that reads.
    router.SetStallReading(false);
    for (std::thread& sender : senders)
        sender.join();

    ASSERT_TRUE(router.WaitForRecordCount(connection, 1 + kThreads * kPerThread, 60s));
    std::vector<std::string> records = router.Records(connection);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(1 + kThreads * kPerThread));
    EXPECT_EQ(router.Discarded(connection), "");
    // Records of different threads may arrive in any mixture; only the order within a thread is
    // fixed. Each thread therefore has its own counter for the record expected next.
    std::vector<int> next(kThreads, 0);
    for (std::size_t r = 1; r < records.size(); ++r) {
        // The payload starts with the thread number as a single digit, so this decoding holds for
        // at most ten threads. The two range checks must come before the value is used as an
        // index.
        const int thread = records[r][0] - '0';
        ASSERT_GE(thread, 0);
        ASSERT_LT(thread, kThreads);
        ASSERT_EQ(records[r], payload(thread, next[static_cast<std::size_t>(thread)])) << r;
        ++next[static_cast<std::size_t>(thread)];
    }
}

TEST_F(ConnectedChannel, RecordsSentWhileThePluginStopsStillReachTheWire)
{
    // A handler still running when the plug-in stops may send; what DoSend
    // accepts must be written, however few workers there are.
    transport->stop.Set();
    constexpr int kCount = 200;
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(Channel().DoSend(TestRouter::Frame(Numbered(i))));
    // The proof is what the router received, not what DoSend returned: an accepted record could
    // still be left in the queue at a stop.
    ASSERT_TRUE(router.WaitForRecordCount(connection, kCount + 1, 10s));
    std::vector<std::string> records = router.Records(connection);
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(records[static_cast<std::size_t>(i) + 1], Numbered(i)) << i;
}

TEST_F(ConnectedChannel, PackageSendArrivesAsItsJsonText)
{
    ZivovaZeruz::Package package;
    package.SetValue("MsgType", "Request");
    package.SetValue("Timeout", 5);
    ASSERT_TRUE(Channel().Send(package));
    // The register record no longer turns up here, although Records still lists it at index 0:
    // WaitForRecord hands out records in turn.
    EXPECT_EQ(router.WaitForRecord(connection, 10s), package.ToString());
}

TEST_F(ConnectedPrivateChannel, RecordsSplitAcrossManyReads)
{
    using namespace std::string_literals;
    std::string stream; // behind two bytes of garbage, sent in one piece
    std::vector<std::string> payloads;
    for (int i = 0; i < 200; ++i) {
        // The padding runs from 0 to 36 spaces, so record lengths vary and the cuts between pieces
        // fall now in a length, now in a payload.
        payloads.push_back(Numbered(i) + std::string(static_cast<std::size_t>(i % 37), ' '));
        stream += TestRouter::Frame(payloads.back());
    }
    // The s suffix keeps all five characters. Built from a plain character pointer, the string
    // would end at the first NUL and hold only "x".
    const std::string withNul = "x\0y\0z"s;
    stream += TestRouter::Frame(withNul);
    router.SendRaw(connection, "ab");
    // Pieces of 1 to 13 bytes, each its own write.
    for (std::size_t at = 0, piece = 1; at < stream.size(); at += piece, piece = piece % 13 + 1)
        router.SendRaw(connection, stream.substr(at, piece));

    ZivovaZeruz::TransChannelPrivate& channel = Channel();
    auto deadline = std::chrono::steady_clock::now() + 30s;
    std::vector<std::string> received;
    while (received.size() < payloads.size() + 1 && std::chrono::steady_clock::now() < deadline) {
        // The payload is copied by pointer and size, because a copy that looks for a terminator
        // would lose what follows a NUL.
        if (std::optional<ZivovaZeruz::RecordBytes> payload = channel.PopPacket())
            received.emplace_back(payload->data(), payload->size());
    }
    ASSERT_EQ(received.size(), payloads.size() + 1);
    for (std::size_t i = 0; i < payloads.size(); ++i)
        EXPECT_EQ(received[i], payloads[i]) << i;
    EXPECT_EQ(received.back(), withNul); // the NUL bytes do not cut the payload
    EXPECT_EQ(received.back().size(), 5u);

    std::vector<LogRecord> lines = capture.Lines();
    std::size_t warn = FindLine(lines, 0, [](const LogRecord& r) { return r.level == Level::Warn; });
    ASSERT_LT(warn, lines.size());
    EXPECT_EQ(lines[warn].text, "Discarded packet data: ab");
    EXPECT_EQ(lines[warn].function, "ZivovaZeruz::TransChannelPrivate::SaveRecvData");
    EXPECT_EQ(lines[warn].unit, "TransChannelPrivate");
    EXPECT_EQ(capture.Count(Level::Warn, "Discarded packet data: ab"), 1u);
}

TEST_F(ConnectedChannel, RouterClosesThenNewConnectionWithFreshRegisterRecord)
{
    router.Close(connection);
    std::optional<std::size_t> again = router.WaitForConnection(15s);
    ASSERT_TRUE(again);
    // A new connection asks the maker for a new record, hence payload 2. Within one connect cycle
    // the record is reused, however many attempts fail.
    EXPECT_EQ(router.WaitForRecord(*again, 10s), CountingMaker::Payload(2));
    EXPECT_EQ(transport->maker.Calls(), 2);
    // The same line was logged for the first connection, so only the second occurrence shows that
    // the channel is connected again.
    ASSERT_TRUE(capture.WaitForCount(Level::Info, ConnectedLine(Channel(), router.Address()), 2, 10s));

    std::vector<LogRecord> lines = capture.Lines();
    std::size_t recvError = FindLine(lines, 0, [](const LogRecord& r) {
        return r.level == Level::Error && r.text.starts_with("Recv socket error: return=");
    });
    ASSERT_LT(recvError, lines.size());
    EXPECT_EQ(lines[recvError].unit, "TransContextPrivate");
    EXPECT_EQ(lines[recvError].function, "ZivovaZeruz::TransContextPrivate::ProcessContextByType");
    // Each search starts at the line found before it, which checks the order as well: receive
    // error, then status, then the disconnected line. FindLine gives lines.size() when nothing
    // matches.
    std::size_t status = FindLine(lines, recvError, [](const LogRecord& r) {
        return r.level == Level::Info && r.text.starts_with("Socket=") && r.text.ends_with("|status=False");
    });
    ASSERT_LT(status, lines.size());
    std::string disconnected = "Client Channel " + Channel().Name() + "(" + std::to_string(Channel().Id()) +
                               ")(" + router.Address() + ") disconnected.";
    std::size_t gone = FindLine(lines, status, [&](const LogRecord& r) { return r.text == disconnected; });
    EXPECT_LT(gone, lines.size());

    // The new connection carries sends again, behind its register record.
    ASSERT_TRUE(Channel().DoSend(TestRouter::Frame(Numbered(7))));
    EXPECT_EQ(router.WaitForRecord(*again, 10s), Numbered(7));
}

TEST_F(ConnectedChannel, SixteenThreadsSendingAtOnceKeepEachOrder)
{
    constexpr int kThreads = 16;
    constexpr int kPerThread = 1000;
    // Refusals are counted and checked after the join, since a fatal assertion inside the lambda
    // would only leave that lambda and not end the test.
    std::atomic<int> refused{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                std::string payload = R"({"T":)" + std::to_string(t) + R"(,"I":)" + std::to_string(i) + "}";
                if (!Channel().DoSend(TestRouter::Frame(payload)))
                    ++refused;
            }
        });
    }
    for (std::thread& sender : senders)
        sender.join();
    EXPECT_EQ(refused.load(), 0);
    ASSERT_TRUE(router.WaitForRecordCount(connection, kThreads * kPerThread + 1, 30s));
    std::vector<std::string> records = router.Records(connection);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kThreads * kPerThread + 1));
    std::vector<int> next(kThreads, 0);
    for (std::size_t r = 1; r < records.size(); ++r) {
        int t = -1;
        int i = -1;
        int consumed = 0;
        // %n does not count towards the result, so 2 means both numbers were read. It stores the
        // length matched: 14 for {"T":3,"I":42}. If the closing brace is missing, consumed stays 0
        // and the next check fails, as it does for trailing bytes.
        ASSERT_EQ(std::sscanf(records[r].c_str(), R"({"T":%d,"I":%d}%n)", &t, &i, &consumed), 2)
            << records[r];
        ASSERT_EQ(static_cast<std::size_t>(consumed), records[r].size()) << records[r];
        ASSERT_TRUE(t >= 0 && t < kThreads) << records[r];
        ASSERT_EQ(i, next[static_cast<std::size_t>(t)]) << records[r];
        ++next[static_cast<std::size_t>(t)];
    }
    EXPECT_EQ(router.Discarded(connection), "");
}

TEST_F(ConnectedChannel, SendsQueueWhileThePeerStallsAndArriveInOrder)
{
    router.SetStallReading(true);
    constexpr int kCount = 200;
    const std::string filler(32 * 1024, 'f');
    // About 6.5 MB is offered while the router reads nothing, and no send may be refused. What the
    // socket does not take has to fit in the channel's queue under its ordinary limit.
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(Channel().DoSend(TestRouter::Frame(Numbered(i) + filler)));
    router.SetStallReading(false);
    ASSERT_TRUE(router.WaitForRecordCount(connection, kCount + 1, 30s));
    std::vector<std::string> records = router.Records(connection);
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(records[static_cast<std::size_t>(i) + 1], Numbered(i) + filler) << i;
}

TEST_F(ConnectedChannel, PayloadBeyondSevenDigitsIsRefusedAndNothingWritten)
{
    // Longer than a record carries, which is what the check suspects.
    // NOLINTNEXTLINE(bugprone-string-constructor)
    const std::string big(10'000'000, 'x');
    EXPECT_FALSE(Channel().DoSend(TestRouter::Frame(big)));
    // The count covers the whole record: a newline, the eight digits of the length and another
    // newline add 10 bytes to the 10000000 of payload.
    EXPECT_TRUE(capture.ContainsPrefix(Level::Error, "Record of 10000010 bytes refused"));
    const std::string large(1'000'000, 'y'); // far beyond one write, still whole
    ASSERT_TRUE(Channel().DoSend(TestRouter::Frame(large)));
    // A small record behind the large one shows that the stream is still in step after both the
    // refusal and the long write.
    ASSERT_TRUE(Channel().DoSend(TestRouter::Frame(Numbered(1))));
    EXPECT_EQ(router.WaitForRecord(connection, 10s), large);
    EXPECT_EQ(router.WaitForRecord(connection, 10s), Numbered(1));
    EXPECT_EQ(router.Discarded(connection), "");
}

TEST_F(ConnectedChannel, RecvReturnsAQueuedPackageAtOnce)
{
    router.Send(connection, Numbered(3));
    ZivovaZeruz::Package package;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (package.IsEmpty() && std::chrono::steady_clock::now() < deadline)
        package = Channel().Recv();
    EXPECT_EQ(package.GetValueInt("N"), 3);
    EXPECT_EQ(package.GetChannelId(), Channel().Id());
}

// Sorts on the strand what it accepts, and counts the reads.
class CountingSink : public ZivovaZeruz::ReceiveSink
{
public:
    // Only the number is kept. The lock is needed because sorting happens on the channel's side
    // while the test thread reads the list.
    void Sort(ZivovaZeruz::Package&& package) noexcept override
    {
        std::lock_guard lock(m_mutex);
        m_sorted.push_back(package.GetValueInt("N"));
    }
    // A read is counted even when its data was dropped, which gives the tests something to wait
    // for when nothing gets sorted.
    void ReadDone() noexcept override { m_reads.fetch_add(1); }
    bool Accepting() const noexcept override { return accepting.load(); }

    std::vector<int> Sorted()
    {
        std::lock_guard lock(m_mutex);
        return m_sorted;
    }
    int Reads() const { return m_reads.load(); }
    bool WaitForReads(int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (Reads() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        // The count is read once more after the loop, so a read that arrives just at the deadline
        // still counts.
        return Reads() >= count;
    }

    std::atomic<bool> accepting{true};

private:
    std::mutex m_mutex;
    std::vector<int> m_sorted;
    std::atomic<int> m_reads{0};
};

// A sink that takes nothing more has what is received dropped before it is
// parsed or sorted; once it accepts again, sorting goes on.
TEST_F(ConnectedChannel, WhatASinkNoLongerAcceptsIsDroppedUnsorted)
{
    CountingSink sink;
    ZivovaZeruz::ChannelReceiver(Channel()).SetReceiveSink(&sink);
    router.Send(connection, Numbered(1));
    // The first record must be through before accepting is switched off, or it could be dropped as
    // well.
    ASSERT_TRUE(sink.WaitForReads(1));

    sink.accepting.store(false);
    router.Send(connection, Numbered(2));
    // Without this wait the next check could pass simply because record 2 had not arrived yet.
    ASSERT_TRUE(sink.WaitForReads(2));
    EXPECT_EQ(sink.Sorted(), std::vector<int>({1}));

    sink.accepting.store(true);
    router.Send(connection, Numbered(3));
    ASSERT_TRUE(sink.WaitForReads(3));
    ZivovaZeruz::ChannelReceiver(Channel()).SetReceiveSink(nullptr);
    // Record 2 stays missing: what was dropped is not kept back and sorted later.
    EXPECT_EQ(sink.Sorted(), std::vector<int>({1, 3}));
}

TEST(TransChannel, SendWhileNotConnectedFailsAtOnce)
{
    LogCapture capture;
    TestRouter router;
    router.StopListening();
    Transport transport(router.Address());
    ASSERT_TRUE(transport.channel);
    EXPECT_FALSE(transport.channel->IsConnected());
    EXPECT_FALSE(transport.channel->DoSend(TestRouter::Frame("{}")));
    ZivovaZeruz::Package package;
    package.SetValue("MsgType", "Request");
    EXPECT_FALSE(transport.channel->Send(package));
    // One line comes from DoSend and one from Send, so both ways of sending report the missing
    // connection.
    EXPECT_EQ(
        capture.Count(Level::Error, "WSASend() failed: " +
                                        std::to_string(std::error_code(asio::error::not_connected).value())),
        2u);
}

TEST(TransChannel, RecvWaitsAboutHalfASecondAndEndsEarlyOnStop)
{
    LogCapture capture;
    TestRouter router;
    router.StopListening();
    Transport transport(router.Address());

    auto start = std::chrono::steady_clock::now();
    ZivovaZeruz::Package nothing = transport.channel->Recv();
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(nothing.IsEmpty());
    // The lower bound leaves some room below half a second for timer differences; the upper one is
    // wide so that a busy machine does not fail the test.
    EXPECT_GE(waited, 450ms);
    EXPECT_LT(waited, 3000ms);

    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms); // the stimulus, not a wait for a state
        transport.stop.Set();
    });
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(transport.channel->Recv().IsEmpty());
    waited = std::chrono::steady_clock::now() - start;
    stopper.join();
    // The stop comes after about 100 ms. The limit equals the least time a full wait may take
    // above, so a Recv that ignored the stop would fail here.
    EXPECT_LT(waited, 450ms);

    // The stop stays set, so a Recv that begins after it must not sit out the wait either.
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(transport.channel->Recv().IsEmpty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 450ms);
}

TEST(TransChannel, AddNameKeepsEachNameOnce)
{
    TestRouter router;
    router.StopListening();
    PrivateTransport transport(router.Address(), "A");
    ZivovaZeruz::TransChannelPrivate& channel = *transport.channel;
    EXPECT_EQ(channel.Name(), "A_Router");
    channel.AddName("B");
    channel.AddName("A_Router");
    channel.AddName("B");
    channel.AddName("A");
    // Whole names are compared, not parts: "A" is added although "A_Router" contains it, while the
    // second "B" and the repeated "A_Router" are ignored. Names keep the order in which they were
    // first added, joined by "|".
    EXPECT_EQ(channel.Name(), "A_Router|B|A");
}

TEST(TransChannel, FaceWithoutImplementationReportsFailure)
{
    ZivovaZeruz::TransChannel channel(nullptr);
    EXPECT_FALSE(channel.HasConnection());
    EXPECT_FALSE(channel.Send(ZivovaZeruz::Package()));
    // The record is well formed, with length 2 between newlines and then two bytes of payload, so
    // the refusal comes from the missing implementation and not from the format.
    EXPECT_FALSE(channel.DoSend("\n2\n{}"));
    EXPECT_TRUE(channel.Recv().IsEmpty());
    EXPECT_FALSE(channel.IsConnected());
    EXPECT_EQ(channel.Id(), 0);
    EXPECT_EQ(channel.Name(), "");
}

} // namespace
} // namespace RurazeTransportTest
