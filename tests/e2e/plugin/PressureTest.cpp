// A router that floods the plug-in past its receive bound while the plug-in
// needs something of it: the answer to a call that a handler waits for, or
// the news that the connection is gone.
#include "devkit/loglib/LogCapture.h"
#include "framework/message/RecordFrame.h"
#include "framework/plugin/Plugin.h"
#include "framework/transport/TransChannelPrivate.h"
#include "tests/support/JsonText.h"
#include "tests/support/RawRouter.h"
#include "tests/support/TestRouter.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using RurazeLog::Level;
using RurazeTest::ParseJson;
using ZivovaZeruz::RecordFrame;

constexpr const char* kOwnName = "Business_Pressed";

// An "Activate" event of about 1.15 KB that asks for an answer.
std::string Activate(std::size_t n)
{
    static const std::string blob(1000, 'a');
    return R"({"Sequence":"E)" + std::to_string(n) +
           R"(","Sender":"Business_Peer","Receiver":"Business_Pressed","MsgType":"Request",)"
           R"("ReqType":"Event","NeedResponse":true,"Parameter":{"Action":"Activate","N":)" +
           std::to_string(n) + R"(,"Blob":")" + blob + "\"}}";
}

// Every "Activate" asks the platform a query with a 1 s time-out, and counts
// how the query ended.
class QueryingPlugin : public ZivovaZeruz::Plugin
{
public:
    ~QueryingPlugin() override { Stop(); }
    std::size_t Answered() const { return m_answered.load(); }
    std::size_t NotAnswered() const { return m_notAnswered.load(); }

protected:
    void OnEvent(const ZivovaZeruz::Package& request, const ZivovaZeruz::Parameter&,
                 ZivovaZeruz::Parameter& output) override
    {
        const CallResult call = QueryStatus(request, ZivovaZeruz::Parameter(), 1);
        if (call.outcome == CallOutcome::Answered)
            ++m_answered;
        else
            ++m_notAnswered;
        output.SetValue("Answered", call.outcome == CallOutcome::Answered);
    }

private:
    std::atomic<std::size_t> m_answered{0};
    std::atomic<std::size_t> m_notAnswered{0};
};

// The router's writes, flat out while it lives: answers to the plug-in's
// queries go ahead of the rest of the flood, which goes out a few records at
// a time.
class FloodWriter
{
public:
    FloodWriter(RurazeTest::RawRouter& router, std::size_t events) : m_router(router), m_events(events)
    {
        m_router.WriteFlatOut([this] { return Next(); });
    }
    ~FloodWriter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_router.JoinFlatOut();
    }
    FloodWriter(const FloodWriter&) = delete;
    FloodWriter& operator=(const FloodWriter&) = delete;

    void Answer(std::string record)
    {
        {
            std::lock_guard lock(m_mutex);
            m_answers.push_back(std::move(record));
        }
        m_changed.notify_all();
    }

private:
    // The next batch; nothing once the writer goes.
    std::string Next()
    {
        std::string batch;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_done || !m_answers.empty() || m_written < m_events; });
            if (m_done)
                return {};
            while (!m_answers.empty()) {
                batch += m_answers.front();
                m_answers.pop_front();
            }
        }
        for (int i = 0; batch.empty() && i < 16 && m_written < m_events; ++i)
            batch += RecordFrame::Frame(Activate(m_written++));
        return batch;
    }

    RurazeTest::RawRouter& m_router;
    const std::size_t m_events;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_answers;
    std::atomic<std::size_t> m_written{0};
    bool m_done = false;
};

// 8 MB of events, each of whose handlers waits for the answer to a query: the
// flood passes the receive bound, and the answers must still get through.
// Reading only once the backlog drained, the plug-in answered 42 to 78 of
// 6,951 events in 30 s, and the queries failed one after the other.
TEST(Pressure, HandlersThatWaitForAnswersAreNotStarvedByTheReceiveBound)
{
    RurazeLog::LogCapture capture(RurazeLog::Level::Error);
    RurazeTest::RawRouter router;
    auto plugin = std::make_unique<QueryingPlugin>();
    plugin->Initialize(kOwnName, router.Address());
    plugin->Start();
    ASSERT_TRUE(router.Accept(10s));

    const std::size_t events = 8 * 1000 * 1000 / Activate(0).size();
    std::size_t answered = 0;
    std::size_t queries = 0;
    const auto start = Clock::now();
    {
        FloodWriter writer(router, events);
        const auto giveUp = start + 60s;
        while (answered < events && Clock::now() < giveUp) {
            ASSERT_TRUE(router.Read(
                [&](const std::string& payload) {
                    Json::Value value = ParseJson(payload);
                    if (value["MsgType"] == "Request" && value["ReqType"] == "Query") {
                        ++queries;
                        Json::Value answer = value;
                        answer["MsgType"] = "Response";
                        answer["Sender"] = value["Receiver"];
                        answer["Receiver"] = value["Sender"];
                        answer["Result"] = "Success";
                        answer["Parameter"] = Json::Value(Json::objectValue);
                        writer.Answer(RecordFrame::Frame(RurazeTest::CompactJson(answer)));
                    } else if (value["MsgType"] == "Response") {
                        ++answered;
                    }
                },
                100us))
                << "the connection is gone";
        }
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        ZivovaZeruz::TransChannelPrivate& channel = *ZivovaZeruz::PrivateOf(*plugin->DefaultChannel());
        std::printf("starvation flood: %zu of %zu events answered in %lld ms, %zu queries, %zu answered, "
                    "%zu not; peak backlog %zu bytes (bound %zu)\n",
                    answered, events, static_cast<long long>(took.count()), queries, plugin->Answered(),
                    plugin->NotAnswered(), channel.Counters().backlogPeakBytes,
                    channel.Counters().receiveBound);
        // The writer may be stuck in a write the plug-in no longer reads:
        // stopping the plug-in closes the socket under it.
        plugin->Stop();
    }
    EXPECT_EQ(answered, events);
    EXPECT_EQ(plugin->Answered(), events);
    EXPECT_EQ(plugin->NotAnswered(), 0u);
    for (const RurazeLog::LogRecord& line : capture.Lines()) {
        if (line.text != "conf directority not exists.")
            ADD_FAILURE() << line.text;
    }
}

// Answers every event after a pause of its own, so that a flood piles up
// past the receive bound.
class SlowEchoPlugin : public ZivovaZeruz::Plugin
{
public:
    ~SlowEchoPlugin() override { Stop(); }

protected:
    void OnEvent(const ZivovaZeruz::Package&, const ZivovaZeruz::Parameter& input,
                 ZivovaZeruz::Parameter& output) override
    {
        StopSignal().SleepFor(20ms);
        output = input;
    }
};

// A paused channel has no receive outstanding to see the connection go; the
// answers it writes meanwhile fail, and that is the loss of the connection.
// Reading only once the backlog drained, the plug-in stayed "connected" with
// every answer failing, and connected again only after the drain.
TEST(Pressure, ConnectionLostWhileReadingIsPausedIsConnectedAgain)
{
    RurazeLog::LogCapture capture(RurazeLog::Level::Debug);
    RurazeTest::TestRouter router;
    auto plugin = std::make_unique<SlowEchoPlugin>();
    plugin->Initialize(kOwnName, router.Address());
    plugin->Start();
    const std::optional<std::size_t> first = router.WaitForConnection(10s);
    ASSERT_TRUE(first);
    ASSERT_TRUE(router.WaitForRecord(*first, 10s)); // the register record

    // Past the bound, at 20 ms a request, the drain takes minutes.
    const std::size_t events = 6 * 1000 * 1000 / Activate(0).size();
    std::string flood;
    for (std::size_t n = 0; n < events; ++n)
        flood += RecordFrame::Frame(Activate(n));
    router.SendRaw(*first, flood);
    ASSERT_TRUE(capture.WaitFor(
        [](const std::vector<RurazeLog::LogRecord>& records) {
            for (const RurazeLog::LogRecord& r : records) {
                if (r.kind == RurazeLog::LogRecord::Kind::Line && r.text.starts_with("Receive paused: "))
                    return true;
            }
            return false;
        },
        30s));

    const auto closed = Clock::now();
    router.Close(*first);
    const std::optional<std::size_t> second = router.WaitForConnection(10s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed);
    std::printf("lost during a pause: connected again %s after %lld ms\n", second ? "" : "NOT",
                static_cast<long long>(took.count()));
    ASSERT_TRUE(second);
    const std::optional<std::string> registerRecord = router.WaitForRecord(*second, 10s);
    ASSERT_TRUE(registerRecord);
    EXPECT_EQ(ParseJson(*registerRecord)["ReqType"].asString(), "RegTrace");
    plugin->Stop();
}

} // namespace
