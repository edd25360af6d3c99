// The transport's end: each channel closed on its strand, whatever it was
// doing, the workers' run ending once nothing is left, and the thread that
// destroys the context running none of it.
#include "TransportFixture.h"
#include "tests/support/FinishWithin.h"

#include <asio.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace RurazeTransportTest {
namespace {

using RurazeTest::TestRouter;

unsigned Workers()
{
    return ZivovaZeruz::TransContext::RunWorkerCount(std::thread::hardware_concurrency());
}

// The thread ids the log file shows for the lines that contain `text`.
std::set<unsigned long> ThreadsOfLines(const std::filesystem::path& file, const std::string& text)
{
    std::set<unsigned long> threads;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.find(text) == std::string::npos)
            continue;
        // "<time> [<thread id>] [<level>] <text>"
        const std::size_t open = line.find(" [");
        if (open != std::string::npos)
            threads.insert(std::stoul(line.substr(open + 2)));
    }
    return threads;
}

// The log file of one test, removed with it.
class LogFile
{
public:
    LogFile()
        : m_path(std::filesystem::temp_directory_path() /
                 ("ruraze-end-" + std::to_string(RurazeTest::SystemThreadId()) + ".log"))
    {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
        RurazeLog::Configure({Level::Trace, false, m_path.string()});
    }
    ~LogFile()
    {
        RurazeLog::Configure({Level::Off, false, ""});
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

TEST(TransEnd, TheCloseAndTheWorkersEndRunOffTheDestroyingThread)
{
    LogFile log;
    LogCapture capture;
    TestRouter router;
    auto transport = std::make_unique<PrivateTransport>(router.Address());
    std::optional<std::size_t> connection = router.WaitForConnection(10s);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(capture.WaitForText(Level::Info, ConnectedLine(*transport->channel, router.Address()), 10s));
    // Without a stop, so that each worker writes its exit line too.
    transport.reset();

    const unsigned long self = RurazeTest::SystemThreadId();
    // The file tells this thread's lines apart, or the checks below could
    // not fail.
    ASSERT_EQ(ThreadsOfLines(log.Path(), "Enter TransContextPrivate ZivovaZeruz::TransContextPrivate::~"),
              std::set<unsigned long>{self});
    const std::set<unsigned long> closes =
        ThreadsOfLines(log.Path(), "Enter TransChannelPrivate ZivovaZeruz::TransChannelPrivate::Close:");
    const std::set<unsigned long> exits = ThreadsOfLines(log.Path(), "EXIT_SIGN == pCustomKey");
    ASSERT_EQ(closes.size(), 1u);
    ASSERT_FALSE(exits.empty());
    EXPECT_EQ(closes.count(self), 0u) << "the close ran on the destroying thread";
    EXPECT_EQ(exits.count(self), 0u) << "an exit line came from the destroying thread";
    EXPECT_EQ(capture.Count(Level::Info, "EXIT_SIGN == pCustomKey"), Workers());
}

// A listener that never accepts, its queue filled: a connect to it is not
// answered (Linux drops the SYN while the queue is full) and stays under way.
class UnansweredListener
{
public:
    UnansweredListener() : m_acceptor(m_io)
    {
        asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
        m_acceptor.open(endpoint.protocol());
        m_acceptor.bind(endpoint);
        m_acceptor.listen(0);
        // Each connect starts at once; nothing runs the engine to see them
        // end.
        m_fill.reserve(4);
        for (int i = 0; i < 4; ++i)
            m_fill.emplace_back(m_io).async_connect(m_acceptor.local_endpoint(),
                                                    [](const std::error_code&) {});
    }

    std::string Address() const
    {
        return "tcp://127.0.0.1:" + std::to_string(m_acceptor.local_endpoint().port());
    }

private:
    asio::io_context m_io;
    asio::ip::tcp::acceptor m_acceptor;
    std::vector<asio::ip::tcp::socket> m_fill;
};

// What a channel is doing when its context goes.
struct EndState
{
    const char* name;
    // Brings the channel there; false when it could not (the test fails).
    std::function<bool(TestRouter&, PrivateTransport&, LogCapture&)> reach;
    // The channel connects to a listener that does not answer instead of
    // the router.
    bool unanswered = false;
};

void PrintTo(const EndState& state, std::ostream* out)
{
    *out << state.name;
}

bool Connected(TestRouter& router, PrivateTransport& transport, LogCapture& capture)
{
    return router.WaitForConnection(10s) &&
           capture.WaitForText(Level::Info, ConnectedLine(*transport.channel, router.Address()), 10s);
}

const EndState kStates[] = {
    {"InTheWaitBeforeTheFirstAttempt", [](TestRouter&, PrivateTransport&, LogCapture&) { return true; }},
    {"ConnectedAndIdle", Connected},
    {"WithAConnectUnderWay",
     [](TestRouter&, PrivateTransport&, LogCapture& capture) {
         // The second DoConnect scope is the attempt's, which starts the
         // connect; the first only read the address.
         return capture.WaitFor(
             [](const std::vector<LogRecord>& all) {
                 std::size_t attempts = 0;
                 for (const LogRecord& r : all)
                     attempts += r.kind == LogRecord::Kind::TraceEnd &&
                                 r.function == "ZivovaZeruz::TransChannelPrivate::DoConnect" &&
                                 r.text == "Return: True";
                 return attempts >= 2;
             },
             10s);
     },
     true},
    {"InTheWaitBeforeAReconnect",
     [](TestRouter& router, PrivateTransport&, LogCapture& capture) {
         router.StopListening();
         return WaitForPrefixCount(capture, Level::Error, "Connect error: return=", 1, 10s);
     }},
    {"WithAWriteTheRouterDoesNotTake",
     [](TestRouter& router, PrivateTransport& transport, LogCapture& capture) {
         if (!Connected(router, transport, capture))
             return false;
         router.SetStallReading(true);
         // Far more than the kernel's socket buffers take.
         const std::string record = TestRouter::Frame(std::string(1024 * 1024, 'w'));
         for (int i = 0; i < 16 && transport.channel->DoSend(record); ++i) {
         }
         return transport.channel->Counters().pendingBytes > 0;
     }},
    {"WithReadingPaused",
     [](TestRouter& router, PrivateTransport& transport, LogCapture& capture) {
         if (!Connected(router, transport, capture))
             return false;
         // Nobody takes the payloads: past the bound the channel stops
         // reading.
         const std::string payload(64 * 1024, 'r');
         const std::size_t records = transport.channel->Counters().receiveBound / payload.size() + 8;
         for (std::size_t i = 0; i < records; ++i)
             router.Send(0, payload);
         return capture.WaitFor(
             [](const std::vector<LogRecord>& all) {
                 return CountPrefix(all, Level::Debug, "Receive paused: ") > 0;
             },
             10s);
     }},
};

class EndsInEveryState : public ::testing::TestWithParam<std::tuple<EndState, bool>>
{
};

TEST_P(EndsInEveryState, DestructionEndsEveryOperationAndJoinsTheWorkers)
{
    const EndState& state = std::get<0>(GetParam());
    const bool stopFirst = std::get<1>(GetParam());
    LogCapture capture;
    TestRouter router;
    std::optional<UnansweredListener> listener;
    if (state.unanswered)
        listener.emplace();
    const std::size_t before = ThreadCount();
    auto transport = std::make_unique<PrivateTransport>(listener ? listener->Address() : router.Address());
    ASSERT_TRUE(state.reach(router, *transport, capture)) << state.name;
    if (stopFirst)
        transport->stop.Set();
    // Timers and operations still outstanding would keep the workers' run
    // going for ever.
    RurazeTest::FinishWithin(std::chrono::seconds(20), "the transport's end", [&] { transport.reset(); });
    EXPECT_TRUE(RurazeTest::WaitForThreadCount(before))
        << "threads: " << ThreadCount() << ", before: " << before;
    // A context destroyed without a stop says so once per worker.
    EXPECT_EQ(capture.Count(Level::Info, "EXIT_SIGN == pCustomKey"), stopFirst ? 0u : Workers());
    if (router.ConnectionCount() > 0) {
        // A router that reads again sees the end of the connection.
        router.SetStallReading(false);
        EXPECT_TRUE(router.WaitForClosed(0, 10s));
    }
}

INSTANTIATE_TEST_SUITE_P(States, EndsInEveryState,
                         ::testing::Combine(::testing::ValuesIn(kStates), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<EndState, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Stopped" : "_NotStopped");
                         });

} // namespace
} // namespace RurazeTransportTest
