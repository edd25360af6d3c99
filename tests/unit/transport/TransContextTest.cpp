// The context's life: workers started with the first channel and joined on
// destruction, channels cut loose from the engine, handles that outlive it.
#include "TransportFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace RurazeTransportTest {
namespace {

using RurazeTest::TestRouter;

// The expected pool size comes from the context's own function, so the thread and line counts
// below follow the machine's processor count. These tests check that the pool matches that
// function, not that its result is right.
unsigned Workers()
{
    return ZivovaZeruz::TransContext::RunWorkerCount(std::thread::hardware_concurrency());
}

TEST(TransContext, WorkersStartWithTheFirstChannelAndAreJoined)
{
    LogCapture capture;
    TestRouter router;
    // Taken after the router and the capture exist, so threads they already run belong to the
    // baseline and only what the transport adds is measured.
    const std::size_t before = ThreadCount();
    {
        Transport transport(router.Address());
        std::optional<std::size_t> connection = router.WaitForConnection(10s);
        ASSERT_TRUE(connection);
        ASSERT_TRUE(
            capture.WaitForText(Level::Info, ConnectedLine(*transport.channel, router.Address()), 10s));
        // The workers, and under Windows Asio's own timer thread.
        const std::size_t running = ThreadCount();
        // With 3 threads before and 4 workers, 7 or 8 running threads pass.
        EXPECT_GE(running, before + Workers()) << "before: " << before;
        EXPECT_LE(running, before + Workers() + 1) << "before: " << before;

        // A second channel shares the workers.
        std::shared_ptr<ZivovaZeruz::TransChannel> second =
            transport.context->ConnectChannel(router.Address(), "Second_Router");
        ASSERT_TRUE(second);
        EXPECT_NE(second->Id(), transport.channel->Id());
        // Waiting for the second connection makes sure that channel has really been served before
        // the threads are counted. The count must then equal the earlier one exactly, since a pool
        // per channel would raise it by Workers().
        ASSERT_TRUE(router.WaitForConnection(10s));
        EXPECT_EQ(ThreadCount(), running);
        for (unsigned i = 0; i < Workers(); ++i)
            EXPECT_TRUE(capture.Contains(Level::Info, "Work Thread " + std::to_string(i) + " start."));
    }
    EXPECT_TRUE(RurazeTest::WaitForThreadCount(before))
        << "threads: " << ThreadCount() << ", before: " << before;
    // Read only after the scope has ended and the thread count has dropped back, so every worker
    // has had its chance to log. One exit line per worker shows that each left its loop by the
    // exit signal.
    EXPECT_EQ(capture.Count(Level::Info, "EXIT_SIGN == pCustomKey"), Workers());
    std::vector<LogRecord> records = capture.Records();
    // The operator's tools find these lines by unit and function: the pool's
    // size once, when the first channel starts the workers, and each exit.
    const unsigned processors = std::thread::hardware_concurrency();
    // Two figures go into this line: the result of WorkerCount and the number actually running
    // from RunWorkerCount. They are computed separately because they need not be equal.
    const std::string workerCount = "Worker count " +
                                    std::to_string(ZivovaZeruz::TransContext::WorkerCount(processors)) +
                                    ", " + std::to_string(Workers()) + " running.";
    // The checks inside the loop pass trivially when no line matches, so both kinds are counted
    // and the totals compared afterwards. Two channels were connected, yet the pool size may
    // appear just once.
    std::size_t countLines = 0;
    std::size_t exitLines = 0;
    for (const LogRecord& r : records) {
        if (r.kind != LogRecord::Kind::Line)
            continue;
        if (r.text.starts_with("Worker count ")) {
            ++countLines;
            EXPECT_EQ(r.text, workerCount);
            EXPECT_EQ(r.level, Level::Info) << r.text;
            EXPECT_EQ(r.unit, "TransContextPrivate") << r.text;
            EXPECT_EQ(r.function, "ZivovaZeruz::TransContextPrivate::ConnectChannel") << r.text;
        } else if (r.text == "EXIT_SIGN == pCustomKey") {
            ++exitLines;
            EXPECT_EQ(r.level, Level::Info);
            EXPECT_EQ(r.unit, "TransContextPrivate");
            EXPECT_EQ(r.function, "ZivovaZeruz::TransContextPrivate::WorkThread");
        }
    }
    EXPECT_EQ(countLines, 1u);
    EXPECT_EQ(exitLines, Workers());
    // Workers may end in any order, so each index is searched for through all the records.
    for (unsigned i = 0; i < Workers(); ++i) {
        std::string end = "Work Thread " + std::to_string(i) + " end.";
        EXPECT_NE(std::find_if(records.begin(), records.end(),
                               [&](const LogRecord& r) {
                                   return r.kind == LogRecord::Kind::TraceEnd && r.text == end;
                               }),
                  records.end())
            << end;
    }
}

TEST(TransContext, DestroyedBeforeAnyChannelEndsCleanly)
{
    LogCapture capture;
    const std::size_t before = ThreadCount();
    {
        // Declared before the context so that it is destroyed after it.
        ZivovaZeruz::StopFlag stop;
        ZivovaZeruz::TransContext context(stop);
        EXPECT_TRUE(context.Initialize("Business_Test", CountingMaker().Maker()));
        EXPECT_FALSE(context.GetDefaultChannel());
        // Initialize alone must start no thread; the workers wait for a first channel, which this
        // test never makes.
        EXPECT_TRUE(ThreadCount() == before) << "threads: " << ThreadCount() << ", before: " << before;
    }
    EXPECT_TRUE(ThreadCount() == before) << "threads: " << ThreadCount() << ", before: " << before;
    EXPECT_EQ(capture.Count(Level::Info, "EXIT_SIGN == pCustomKey"), 0u);
    for (const LogRecord& line : capture.Lines())
        EXPECT_NE(line.level, Level::Error) << line.text;
}

TEST(TransContext, StoppedAndDestroyedWhileConnectingLeavesNoThread)
{
    LogCapture capture;
    TestRouter router;
    router.StopListening();
    const std::size_t before = ThreadCount();
    {
        Transport transport(router.Address());
        // The first connect error proves that the workers run and the connect cycle has begun, so
        // the teardown hits a live cycle and not an idle context.
        ASSERT_TRUE(WaitForPrefixCount(capture, Level::Error, "Connect error: return=", 1, 10s));
        transport.stop.Set();
    }
    // Compared once, without waiting: the threads have to be gone by the time the destructor
    // returns.
    EXPECT_TRUE(ThreadCount() == before) << "threads: " << ThreadCount() << ", before: " << before;
}

TEST(TransContext, DefaultChannelIsStoredAndReturned)
{
    TestRouter router;
    router.StopListening();
    Transport transport(router.Address());
    transport.context->SetDefaultChannel(transport.channel);
    EXPECT_EQ(transport.context->GetDefaultChannel(), transport.channel);
    transport.context->SetDefaultChannel(nullptr);
    EXPECT_FALSE(transport.context->GetDefaultChannel());
}

TEST(TransContext, HandleOutlivingTheContextHoldsNothingAndFails)
{
    LogCapture capture;
    TestRouter router;
    const std::size_t before = ThreadCount();
    // Held by pointer so the test can drop the context alone while the stop flag and the maker
    // live on, and release the rest last.
    auto transport = std::make_unique<Transport>(router.Address());
    std::shared_ptr<ZivovaZeruz::TransChannel> channel = transport->channel;
    std::optional<std::size_t> connection = router.WaitForConnection(10s);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(capture.WaitForText(Level::Info, ConnectedLine(*channel, router.Address()), 10s));

    // A sender keeps going while the context goes away underneath it.
    std::atomic<bool> done{false};
    std::atomic<int> accepted{0};
    std::thread sender([&] {
        // A refused send does not end the loop, only the flag does, so calls keep arriving before,
        // during and after the context's destruction.
        while (!done.load()) {
            if (channel->DoSend(TestRouter::Frame(R"({"N":1})")))
                ++accepted;
        }
    });
    // A hundred records at the router show that traffic is flowing before the context is pulled
    // away.
    ASSERT_TRUE(router.WaitForRecordCount(*connection, 100, 10s));
    transport->stop.Set();
    transport->context.reset();
    EXPECT_TRUE(ThreadCount() == before + 1)
        << "threads: " << ThreadCount() << ", before: " << before; // the sender only
    // The connection has to close although the test still holds the channel: a surviving handle
    // must not keep the socket open.
    EXPECT_TRUE(router.WaitForClosed(*connection, 10s));
    done = true;
    sender.join();
    EXPECT_GT(accepted.load(), 0);

    EXPECT_FALSE(channel->IsConnected());
    EXPECT_FALSE(channel->DoSend(TestRouter::Frame("{}")));
    auto start = std::chrono::steady_clock::now();
    // With no context left, nothing can arrive. The time limit checks that the call returns empty
    // promptly and does not sit out a wait.
    EXPECT_TRUE(channel->Recv().IsEmpty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 450ms);
    // The last handle goes after its context, so the channel's own destruction must not need the
    // engine either.
    channel.reset();
    transport.reset();
}

TEST(TransContext, DestroyedUnderTrafficBothWays)
{
    LogCapture capture(Level::Warn);
    TestRouter router;
    auto transport = std::make_unique<Transport>(router.Address());
    std::optional<std::size_t> connection = router.WaitForConnection(10s);
    ASSERT_TRUE(connection);
    // The register record comes first, so the 2000 messages each way start on a connection already
    // in use.
    ASSERT_TRUE(router.WaitForRecord(*connection, 10s));
    for (int i = 0; i < 2000; ++i)
        router.Send(*connection, R"({"N":2})");
    // Results are ignored: how many messages get through is not the point, only that teardown
    // under load ends and closes the connection.
    for (int i = 0; i < 2000; ++i)
        transport->channel->DoSend(TestRouter::Frame(R"({"N":3})"));
    // Unlike the test above, this one sets no stop flag and waits for no delivery, so messages may
    // still be under way in both directions.
    transport.reset();
    EXPECT_TRUE(router.WaitForClosed(*connection, 10s));
}

} // namespace
} // namespace RurazeTransportTest
