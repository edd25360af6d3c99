#include "devkit/ruraze/RecordConnection.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using RurazeDevkit::RecordConnection;

// A connected pair on loopback: `ours` wrapped in a RecordConnection, the
// other end a plain socket the test drives by hand.
struct Pair
{
    Pair() : acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)), theirs(io)
    {
        asio::ip::tcp::socket accepted(io);
        theirs.connect(acceptor.local_endpoint());
        acceptor.accept(accepted);
        ours = std::move(accepted);
    }
    ~Pair()
    {
        work.reset();
        if (runner.joinable())
            runner.join();
    }
    void Run()
    {
        runner = std::thread([this] { io.run(); });
    }

    asio::io_context io;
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
        done.set_value(*records);
    };
    connection->Start(std::move(handlers));
    pair.Run();
    asio::write(pair.theirs, asio::buffer(std::string("\n7\n{\"A\":1}ab\n2\n{}")));
    pair.theirs.close();
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(future.get(), (std::vector<std::string>{"R:{\"A\":1}", "D:ab", "R:{}"}));
    connection->Close(); // after the peer closed: no second onClosed
    connection.reset();
    pair.work.reset();
    pair.runner.join();
    EXPECT_EQ(*closes, 1);
}

TEST(RecordConnection, APeerThatDoesNotReadIsDisconnectedAtTheQueueLimit)
{
    Pair pair;
    auto connection = RecordConnection::Make(std::move(*pair.ours), 256 * 1024);
    std::promise<std::string> closed;
    RecordConnection::Handlers handlers;
    handlers.onClosed = [&closed](const std::string& reason) { closed.set_value(reason); };
    connection->Start(std::move(handlers));
    pair.Run();
    const std::string record = "\n65536\n" + std::string(65536, 'x');
    for (int i = 0; i < 200; ++i) // 13 MB: more than the socket buffers and the limit
        connection->Send(record); // never blocks the caller
    auto future = closed.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_NE(future.get().find("the peer does not read"), std::string::npos);
    connection.reset();
}

} // namespace
