// Stopping: quick when idle, quick while a handler waits for an answer, and
// nothing of the plug-in left running afterwards.
#include "framework/transport/TransContext.h"
#include "tests/e2e/plugin/PluginFlow.h"
#include "tests/support/Platform.h"

#include <json/value.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

using namespace RurazePluginTest;
using RurazeLog::Level;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

using RurazeTest::ThreadCount;

template <typename F> long long MeasureMs(F&& f)
{
    auto start = steady_clock::now();
    f();
    return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count();
}

} // namespace

TEST_F(PluginFlow, IdlePluginStopsWithoutSittingOutItsWaits)
{
    // Several rounds, so that a stop that had to sit out the 500 ms receive
    // wait or the 1000 ms request wait could not pass by luck.
    for (int round = 0; round < 3; ++round) {
        if (round > 0) {
            m_plugin.reset();
            m_router = std::make_unique<TestRouter>();
        }
        StartPlugin();
        long long ms = MeasureMs([&] { m_plugin->Stop(); });
        std::printf("idle stop, round %d: %lld ms\n", round, ms);
        EXPECT_LT(ms, 300);
    }
}

TEST_F(PluginFlow, StopCancelsTheWaitOfABusyHandler)
{
    StartPlugin();
    Json::Value trigger = MakeRequest("Event", [] {
        Json::Value input;
        input["Do"] = "query";
        input["Timeout"] = 5;
        return input;
    }());
    Write(trigger);
    std::optional<Json::Value> query = Read();
    ASSERT_TRUE(query);
    ASSERT_EQ((*query)["ReqType"].asString(), "Query");

    long long ms = MeasureMs([&] { m_plugin->Stop(); });
    std::printf("stop with a handler waiting for a 5 s answer: %lld ms\n", ms);
    EXPECT_LT(ms, 1000); // the answer's wait alone is 5000 ms or more
    EXPECT_TRUE(m_capture.Contains(Level::Error, "Wait for query status to return failure or timeout."));
    ASSERT_TRUE(m_plugin->WaitForOutgoing(1));
    EXPECT_TRUE(m_plugin->Outgoing()[0].returned);
    // Stopping answers nothing any more.
    EXPECT_FALSE(Read(milliseconds(300)));
}

class PluginLifetime : public PluginFlow
{
};

TEST_F(PluginLifetime, NoThreadOfThePluginRemainsAfterDestruction)
{
    // The router's own thread runs already; so may a sanitizer's.
    std::size_t withRouter = ThreadCount();
    StartPlugin();
    // Traffic in both directions, so that every part of the plug-in ran.
    Json::Value request = MakeRequest("Query", Json::Value(Json::objectValue));
    Write(request);
    ASSERT_TRUE(ReadAnswer(request["Sequence"].asString()));
    // The transfer and processing threads and the transport's workers.
    EXPECT_GE(ThreadCount(),
              withRouter + 2 +
                  ZivovaZeruz::TransContext::RunWorkerCount(std::thread::hardware_concurrency()));

    m_plugin->Stop();
    m_plugin.reset();
    EXPECT_TRUE(RurazeTest::WaitForThreadCount(withRouter) && ThreadCount() == withRouter)
        << ThreadCount() << " threads, " << withRouter << " expected";
}
