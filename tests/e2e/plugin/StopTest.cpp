// Stopping: quick when idle, quick while a handler waits for an answer, and
// nothing of the plug-in left running afterwards.
#include "framework/transport/TransContext.h"
#include "tests/e2e/plugin/PluginFlow.h"
#include "tests/support/Platform.h"

#include <json/reader.h>
#include <json/value.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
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

// A handler waits for the answer to its own call; stopping ends the wait,
// and the call's line says that it got none.
namespace {

struct WaitingCallRow
{
    const char* name;
    const char* input; // the handler's "Do" input, as JSON text
    const char* reqType;
    const char* function;
    const char* line;
};

void PrintTo(const WaitingCallRow& row, std::ostream* out)
{
    *out << row.name;
}

class StopDuringCall : public PluginFlow, public ::testing::WithParamInterface<WaitingCallRow>
{
};

} // namespace

TEST_P(StopDuringCall, StopCancelsTheWaitOfABusyHandler)
{
    const WaitingCallRow& row = GetParam();
    StartPlugin();
    Json::Value input;
    std::string errors;
    const std::string text = row.input;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &input, &errors)) << text << errors;
    Json::Value trigger = MakeRequest("Event", input);
    Write(trigger);
    std::optional<Json::Value> call = Read();
    ASSERT_TRUE(call);
    ASSERT_EQ((*call)["ReqType"].asString(), row.reqType);
    ASSERT_EQ((*call)["Timeout"].asInt(), 5);

    long long ms = MeasureMs([&] { m_plugin->Stop(); });
    std::printf("stop with a handler waiting for a 5 s answer (%s): %lld ms\n", row.name, ms);
    EXPECT_LT(ms, 1000); // the answer's wait alone is 5000 ms or more
    std::size_t lines = 0;
    for (const RurazeLog::LogRecord& r : m_capture.Lines()) {
        if (r.text != row.line)
            continue;
        ++lines;
        EXPECT_EQ(r.level, Level::Error);
        EXPECT_EQ(r.unit, "Plugin");
        EXPECT_EQ(r.function, row.function);
    }
    EXPECT_EQ(lines, 1u) << row.line;
    ASSERT_TRUE(m_plugin->WaitForOutgoing(1));
    EXPECT_TRUE(m_plugin->Outgoing()[0].returned);
    // Stopping answers nothing any more.
    EXPECT_FALSE(Read(milliseconds(300)));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, StopDuringCall,
    ::testing::Values(WaitingCallRow{"Query", R"({"Do":"query","Timeout":5})", "Query",
                                     "ZivovaZeruz::Plugin::QueryStatus",
                                     "Wait for query status to return failure or timeout."},
                      WaitingCallRow{"Capability", R"({"Do":"ability","To":"ProjectorApp"})", "Ability",
                                     "ZivovaZeruz::Plugin::CapabilityCall",
                                     "Trigger Event to return failure or timeout."}),
    [](const ::testing::TestParamInfo<WaitingCallRow>& info) { return info.param.name; });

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
