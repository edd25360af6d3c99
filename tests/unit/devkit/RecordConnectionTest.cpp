/*
 * Runs RecordConnection over real loopback sockets, with its handlers on an io_context thread and
 * the test on another. Bytes written to the plain end come back as records, discarded runs and one
 * close; in the other direction Send fills a queue with a limit. Handlers are given to Start
 * before the io_context runs, and results cross to the test thread through a promise or a mutex. A
 * test has to let the connection finish before the thread is joined, since pending work keeps the
 * io_context running.
 */
#include "devkit/router/RecordConnection.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using RurazeDevkit::RecordConnection;

// A connected pair on loopback: `ours` wrapped in a RecordConnection, the
// other end a plain socket the test drives by hand.
struct Pair
{
    // Port 0 lets the system pick a free port, so tests running side by side do not collide.
    Pair() : acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)), theirs(io)
    {
        asio::ip::tcp::socket accepted(io);
        // This blocking connect can finish before accept is called, because the listening socket
        // queues the connection. One thread is therefore enough to make the pair.
        theirs.connect(acceptor.local_endpoint());
        acceptor.accept(accepted);
        ours = std::move(accepted);
    }
    ~Pair()
    {
        // Without the guard, run() returns once nothing is pending, so the join ends only if the
        // connection has closed or been dropped. A test that joined the thread itself leaves it
        // not joinable, and so does one that never called Run.
        work.reset();
        if (runner.joinable())
            runner.join();
    }
    void Run()
    {
        runner = std::thread([this] { io.run(); });
    }

    asio::io_context io;
    // Keeps run() from returning while there is no work, for example between two operations.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    asio::ip::tcp::acceptor acceptor;
    asio::ip::tcp::socket theirs;
    std::optional<asio::ip::tcp::socket> ours;
    std::thread runner;
};

TEST(RecordConnection, CutsRecordsReportsGarbageAndClosesOnce)
{
    Pair pair;
    auto connection = RecordConnection::Make(std::move(*pair.ours));
    std::promise<std::vector<std::string>> done;
    auto records = std::make_shared<std::vector<std::string>>();
    auto closes = std::make_shared<int>(0);
    RecordConnection::Handlers handlers;
    handlers.onRecord = [records](std::string&& payload) { records->push_back("R:" + payload); };
    handlers.onDiscard = [records](const std::string& dropped) { records->push_back("D:" + dropped); };
    handlers.onClosed = [records, closes, &done](const std::string&) {
        ++*closes;
        // A promise takes one value: a second onClosed would throw here, after it had been
        // counted.
        done.set_value(*records);
    };
    connection->Start(std::move(handlers));
    pair.Run();
    // One write holds a record of seven bytes, the garbage "ab" and a record of two bytes, so the
    // cutting has to go on after the first record and after the garbage.
    asio::write(pair.theirs, asio::buffer(std::string("\n7\n{\"A\":1}ab\n2\n{}")));
    pair.theirs.close();
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(future.get(), (std::vector<std::string>{"R:{\"A\":1}", "D:ab", "R:{}"}));
    connection->Close(); // after the peer closed: no second onClosed
    connection.reset();
    pair.work.reset();
    // After the join no handler can run any more, so closes is read without a lock and a late
    // second call would have been counted.
    pair.runner.join();
    EXPECT_EQ(*closes, 1);
}

TEST(RecordConnection, APeerThatDoesNotReadIsDisconnectedAtTheQueueLimit)
{
    Pair pair;
    const std::size_t limit = 256 * 1024;
    auto connection = RecordConnection::Make(std::move(*pair.ours), {.queue = limit});
    std::promise<std::string> closed;
    RecordConnection::Handlers handlers;
    handlers.onClosed = [&closed](const std::string& reason) { closed.set_value(reason); };
    connection->Start(std::move(handlers));
    pair.Run();
    // Framed, the record has 65,543 bytes: 65,536 of payload and seven of header.
    const std::string record = "\n65536\n" + std::string(65536, 'x');
    for (int i = 0; i < 200; ++i) // 13 MB: more than the socket buffers and the limit
        connection->Send(record); // never blocks the caller
    auto future = closed.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_NE(future.get().find("the peer does not read"), std::string::npos);
    // Counted when Send is called: the queue never held more than the limit.
    EXPECT_LE(connection->Peak().queued, limit);
    // The record that was refused did not fit, so the queue already held more than the limit less
    // one record: 262,144 - 65,543 = 196,601. Three records, 196,629 bytes, are above that, and a
    // fourth would pass the limit.
    EXPECT_GT(connection->Peak().queued, limit - record.size());
    connection.reset();
}

// Each case: the handler charges every record to one stage and keeps the
// charges. Reading stops once they exceed that stage's bound, with no more
// than one read's records on top; when they are released, it goes on and
// every record arrives, in order.
struct BoundCase
{
    const char* title;
    RecordConnection::Stage stage;
    RecordConnection::Limits limits;
};

void PrintTo(const BoundCase& c, std::ostream* out)
{
    *out << c.title;
}

class ReadBound : public ::testing::TestWithParam<BoundCase>
{
};

TEST_P(ReadBound, ReadingWaitsForTheChargesToComeBack)
{
    const BoundCase& c = GetParam();
    const std::size_t bound =
        c.stage == RecordConnection::Stage::Unrouted ? c.limits.unrouted : c.limits.undelivered;
    // 64 records of 16 KiB are 1 MiB, far above both bounds in the table, so reading has to pause
    // before the last one.
    const int count = 64;
    const std::string payload(16 * 1024, 'p');
    Pair pair;
    auto connection = RecordConnection::Make(std::move(*pair.ours), c.limits);
    struct Shared
    {
        // Guards the fields below, which the io_context thread writes and the test thread reads.
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<RecordConnection::Charge> charges;
        bool holding = true;
        int records = 0;
        // -1 until the first pause; later pauses do not change it.
        int recordsAtPause = -1;
        bool resumed = false;
    };
    auto shared = std::make_shared<Shared>();
    // A plain pointer, because a shared one captured in the connection's own handlers would keep
    // the connection alive through itself.
    RecordConnection* raw = connection.get();
    RecordConnection::Handlers handlers;
    handlers.onRecord = [shared, raw, &c](std::string&& record) {
        // Declared before the lock, so a charge that is not kept is given back after the mutex is
        // free. onPause takes the same mutex.
        auto charge = raw->Hold(c.stage, record.size());
        std::lock_guard lock(shared->mutex);
        ++shared->records;
        if (shared->holding)
            shared->charges.push_back(std::move(charge));
        shared->changed.notify_all();
    };
    handlers.onPause = [shared](bool paused) {
        std::lock_guard lock(shared->mutex);
        if (paused && shared->recordsAtPause < 0)
            shared->recordsAtPause = shared->records;
        if (!paused)
            shared->resumed = true;
        shared->changed.notify_all();
    };
    connection->Start(std::move(handlers));
    pair.Run();
    // The blocking write stalls once reading has paused and the socket buffers are full. On the
    // test's thread it would never get to the release below.
    std::thread writer([&] {
        std::string bytes;
        for (int i = 0; i < count; ++i)
            bytes += "\n" + std::to_string(payload.size()) + "\n" + payload;
        std::error_code ignored;
        asio::write(pair.theirs, asio::buffer(bytes), ignored);
    });
    // However the test ends: give the charges back, so that the writer can
    // finish, and close, so that the io_context runs out of work.
    auto releaseAll = [shared] {
        std::vector<RecordConnection::Charge> release;
        {
            std::lock_guard lock(shared->mutex);
            shared->holding = false;
            // The charges are moved out under the lock and destroyed after it, so that giving them
            // back does not happen with the mutex held.
            release = std::move(shared->charges);
        }
        release.clear();
    };
    struct Cleanup
    {
        std::function<void()> run;
        ~Cleanup() { run(); }
    } cleanup{[&] {
        releaseAll();
        writer.join();
        connection->Close();
    }};
    // Declared after cleanup, so a failed assertion unlocks the mutex before cleanup runs and
    // locks it again.
    std::unique_lock lock(shared->mutex);
    ASSERT_TRUE(shared->changed.wait_for(lock, 5s, [&] { return shared->recordsAtPause >= 0; }));
    // With a bound of 100 KiB it takes at least seven records (112 KiB) to exceed it, with 200 KiB
    // at least thirteen (208 KiB).
    EXPECT_GT(shared->recordsAtPause * payload.size(), bound);
    EXPECT_LT(shared->recordsAtPause, count);
    const RecordConnection::Counts peak = connection->Peak();
    // The excess is what one more read can bring, plus one payload for a record that had begun in
    // earlier reads.
    EXPECT_LE(c.stage == RecordConnection::Stage::Unrouted ? peak.unrouted : peak.undelivered,
              bound + RecordConnection::kReadChunk + payload.size());
    // releaseAll locks this mutex itself and would deadlock if it were still held here.
    lock.unlock();
    releaseAll(); // from this thread: reading goes on
    lock.lock();
    EXPECT_TRUE(shared->changed.wait_for(lock, 5s, [&] { return shared->records == count; }));
    EXPECT_TRUE(shared->resumed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadBound,
    ::testing::Values(BoundCase{"unrouted", RecordConnection::Stage::Unrouted, {.unrouted = 100 * 1024}},
                      BoundCase{
                          "undelivered", RecordConnection::Stage::Undelivered, {.undelivered = 200 * 1024}}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
