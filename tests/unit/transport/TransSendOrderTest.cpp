// Order across reconnects under load: several threads send numbered records,
// written at once or left to the gathered write, while the router stalls,
// closes and resets the connection at random. Whatever the router does, each
// connection must carry its register record first and then, of every thread,
// a run of that thread's accepted records in the order they were accepted:
// nothing overtakes, nothing is repeated, nothing is lost in the middle of a
// connection, and nothing that DoSend refused is ever written.
#include "TransportFixture.h"
#include "framework/transport/TransChannelPrivate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

namespace RurazeTransportTest {
namespace {

using RurazeTest::TestRouter;
using ZivovaZeruz::SendMode;

constexpr int kSenders = 4;
// Records a sender sends between two steps of the router's misbehaviour.
constexpr int kBurst = 512;
constexpr auto kMisbehaviourTime = 2500ms;
constexpr int kLeastBrokenConnections = 2;
// Only a router that stopped taking connections altogether runs this long.
constexpr auto kMisbehaviourLimit = 30s;

// Counts the router's steps; a sender that was refused, or sent its burst,
// waits for the next one instead of spinning.
class Steps
{
public:
    int Current() const
    {
        std::lock_guard lock(m_mutex);
        return m_step;
    }
    void Advance()
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_step;
        }
        m_changed.notify_all();
    }
    void Finish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_changed.notify_all();
    }
    bool Finished() const
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }
    void WaitPast(int step) const
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 10s, [&] { return m_step != step || m_finished; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    int m_step = 0;
    bool m_finished = false;
};

// {"T":thread,"I":number}, with a run of 'f' bytes in "F" for some records
// so that a write takes only part of a record when the router does not read.
std::string Payload(int thread, int number, std::size_t filler)
{
    std::string text = R"({"T":)" + std::to_string(thread) + R"(,"I":)" + std::to_string(number);
    if (filler > 0)
        text += R"(,"F":")" + std::string(filler, 'f') + '"';
    return text + "}";
}

// Reads back what Payload wrote; false for anything else (a cut record, two
// records run together, a register record out of place).
bool ParsePayload(const std::string& text, int& thread, int& number)
{
    int consumed = 0;
    if (std::sscanf(text.c_str(), R"({"T":%d,"I":%d%n)", &thread, &number, &consumed) != 2)
        return false;
    std::string_view rest(text);
    rest.remove_prefix(static_cast<std::size_t>(consumed));
    if (rest == "}")
        return true;
    if (!rest.starts_with(R"(,"F":")") || !rest.ends_with("\"}"))
        return false;
    rest = rest.substr(6, rest.size() - 8);
    return !rest.empty() && rest.find_first_not_of('f') == std::string_view::npos;
}

struct SenderLog
{
    std::vector<int> accepted; // ascending: numbers go up by one per send
    int refused = 0;
};

void RunSender(ZivovaZeruz::TransChannelPrivate& channel, int thread, unsigned seed, const Steps& steps,
               SenderLog& log)
{
    std::mt19937 random(seed + static_cast<unsigned>(thread) + 1);
    // Half the threads send small records only, the others some large ones.
    const bool large = thread % 2 == 1;
    int burst = 0;
    for (int number = 0; !steps.Finished(); ++number) {
        const std::size_t filler = large && random() % 8 == 0 ? 1 + random() % 16384 : 0;
        const SendMode mode = random() % 2 ? SendMode::WriteNow : SendMode::WriteLater;
        const int step = steps.Current();
        if (channel.DoSend(TestRouter::Frame(Payload(thread, number, filler)), mode)) {
            log.accepted.push_back(number);
            if (++burst < kBurst)
                continue;
        } else {
            ++log.refused;
        }
        burst = 0;
        steps.WaitPast(step);
    }
}

// Drives the test router at random: lets records flow, stalls reading for a
// moment, closes or resets the connection (also while stalled), and waits
// for each new connection's register record. The pauses are the stimulus;
// every state is waited for on an event.
class MisbehavingRouter
{
public:
    MisbehavingRouter(TestRouter& router, std::size_t connection, unsigned seed, Steps& steps)
        : m_router(router), m_connection(connection), m_random(seed), m_steps(steps)
    {
    }

    // Runs for at least `time` and until `broken` connections were broken;
    // returns how many were.
    int Run(std::chrono::milliseconds time, int broken)
    {
        const auto start = std::chrono::steady_clock::now();
        int done = 0;
        for (;;) {
            const auto ran = std::chrono::steady_clock::now() - start;
            if ((ran >= time && done >= broken) || ran >= kMisbehaviourLimit)
                break;
            if (!Step())
                continue;
            ++done;
            if (!NextConnection())
                break;
        }
        m_router.SetStallReading(false);
        return done;
    }

private:
    // One step; true when it broke the connection.
    bool Step()
    {
        // About one step in eight breaks the connection: it lives for a few
        // steps, long enough to carry bursts of every sender.
        bool broke = false;
        const unsigned choice = m_random() % 16;
        if (choice < 9) {
            Pause(1, 20);
        } else if (choice < 13) {
            m_router.SetStallReading(true);
            Pause(5, 40);
            m_router.SetStallReading(false);
        } else if (choice < 14) {
            // Records wait in the socket and in the channel's queue, and a
            // write is in flight, when the connection goes.
            m_router.SetStallReading(true);
            Pause(5, 40);
            Break();
            m_router.SetStallReading(false);
            broke = true;
        } else {
            Break();
            broke = true;
        }
        m_steps.Advance();
        return broke;
    }

    void Break()
    {
        if (m_random() % 2)
            m_router.Close(m_connection);
        else
            m_router.Abort(m_connection);
    }

    bool NextConnection()
    {
        std::optional<std::size_t> next = m_router.WaitForConnection(15s);
        if (!next) {
            ADD_FAILURE() << "the channel did not connect again";
            return false;
        }
        m_connection = *next;
        if (!m_router.WaitForRecordCount(m_connection, 1, 10s)) {
            ADD_FAILURE() << "connection " << m_connection << " carried no record";
            return false;
        }
        m_steps.Advance();
        return true;
    }

    void Pause(int leastMs, int mostMs)
    {
        const int ms = leastMs + static_cast<int>(m_random() % static_cast<unsigned>(mostMs - leastMs + 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(ms)); // the stimulus, not a wait for a state
    }

    TestRouter& m_router;
    std::size_t m_connection;
    std::mt19937 m_random;
    Steps& m_steps;
};

unsigned Seed()
{
    // RURAZE_ORDER_SEED replays the router's choices of a failed run.
    if (const char* given = std::getenv("RURAZE_ORDER_SEED"))
        return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    return std::random_device{}();
}

// Checks one connection's records against what each sender had accepted.
// `seen` holds, per thread, the highest number seen on earlier connections.
void CheckConnection(const std::vector<std::string>& records, std::size_t connection,
                     const std::vector<SenderLog>& logs, std::vector<int>& seen, std::size_t& arrived)
{
    SCOPED_TRACE("connection " + std::to_string(connection));
    if (records.empty())
        return; // broken before its register record was read
    // One connect cycle per connection, each with a fresh register record.
    EXPECT_EQ(records[0], CountingMaker::Payload(static_cast<int>(connection) + 1));
    std::vector<std::ptrdiff_t> previous(kSenders, -1); // index in accepted
    for (std::size_t r = 1; r < records.size(); ++r) {
        int thread = -1;
        int number = -1;
        ASSERT_TRUE(ParsePayload(records[r], thread, number))
            << "record " << r << ": " << records[r].substr(0, 80);
        ASSERT_TRUE(thread >= 0 && thread < kSenders) << records[r].substr(0, 80);
        const auto t = static_cast<std::size_t>(thread);
        const std::vector<int>& accepted = logs[t].accepted;
        auto at = std::lower_bound(accepted.begin(), accepted.end(), number);
        ASSERT_TRUE(at != accepted.end() && *at == number)
            << "thread " << thread << " record " << number << " was refused and written all the same";
        const std::ptrdiff_t index = at - accepted.begin();
        ASSERT_GT(number, seen[t]) << "thread " << thread << " record " << number
                                   << " overtaken by one of an earlier connection";
        if (previous[t] >= 0) {
            ASSERT_EQ(index, previous[t] + 1)
                << "thread " << thread << ": after record " << accepted[static_cast<std::size_t>(previous[t])]
                << " came " << number;
        }
        previous[t] = index;
        seen[t] = number;
        ++arrived;
    }
}

class SendOrderAcrossReconnects : public ConnectedPrivateChannel
{
};

TEST_F(SendOrderAcrossReconnects, EachThreadsRecordsKeepTheirOrderOnEveryConnection)
{
    const unsigned seed = Seed();
    SCOPED_TRACE("RURAZE_ORDER_SEED=" + std::to_string(seed));
    std::printf("RURAZE_ORDER_SEED=%u\n", seed);
    // A small bound, so that a stalled router soon makes the queue refuse.
    Channel().SetTestSeam(ZivovaZeruz::ChannelTestSeam::WithSendLimit(256 * 1024));

    Steps steps;
    std::vector<SenderLog> logs(kSenders);
    std::vector<std::thread> senders;
    for (int t = 0; t < kSenders; ++t)
        senders.emplace_back(
            [&, t] { RunSender(Channel(), t, seed, steps, logs[static_cast<std::size_t>(t)]); });
    MisbehavingRouter misbehaving(router, connection, seed, steps);
    const int broken = misbehaving.Run(kMisbehaviourTime, kLeastBrokenConnections);
    steps.Finish();
    for (std::thread& sender : senders)
        sender.join();
    transport->stop.Set();
    transport.reset();

    EXPECT_GE(broken, kLeastBrokenConnections);
    std::vector<int> seen(kSenders, -1);
    std::size_t arrived = 0;
    const std::size_t connections = router.ConnectionCount();
    for (std::size_t c = 0; c < connections; ++c) {
        EXPECT_EQ(router.Discarded(c), "") << "connection " << c;
        CheckConnection(router.Records(c), c, logs, seen, arrived);
        if (HasFatalFailure())
            return;
    }
    std::size_t accepted = 0;
    int refused = 0;
    for (const SenderLog& log : logs) {
        accepted += log.accepted.size();
        refused += log.refused;
    }
    std::printf("%zu connections, %d broken; %zu records accepted, %zu arrived; refused: %d, %zu of them "
                "for a full queue\n",
                connections, broken, accepted, arrived, refused,
                CountPrefix(capture.Lines(), Level::Error, "Send queue full: "));
    EXPECT_GT(arrived, 0u);
}

} // namespace
} // namespace RurazeTransportTest
