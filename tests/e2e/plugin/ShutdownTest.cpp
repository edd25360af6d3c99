// The stop sequence of a plug-in: each step once, in its order, with the log
// lines of the stop path.
#include "tests/e2e/plugin/PluginFlow.h"

#include <json/value.h>

#include <string_view>

using namespace RurazePluginTest;
using RurazeLog::Level;
using RurazeLog::LogCapture;
using RurazeLog::LogRecord;

namespace {

std::size_t CountBegins(const std::vector<LogRecord>& records, std::string_view function)
{
    std::size_t n = 0;
    for (const LogRecord& r : records) {
        if (r.kind == LogRecord::Kind::TraceBegin && r.function == function)
            ++n;
    }
    return n;
}

// Index of the first record of this kind and function; the record count when
// there is none.
std::size_t First(const std::vector<LogRecord>& records, LogRecord::Kind kind, std::string_view function)
{
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].kind == kind && records[i].function == function)
            return i;
    }
    return records.size();
}

std::size_t FirstBegin(const std::vector<LogRecord>& records, std::string_view function)
{
    return First(records, LogRecord::Kind::TraceBegin, function);
}

} // namespace

TEST_F(PluginFlow, StopRunsEachStepOnceInItsOrder)
{
    // On before the threads start, so that their scopes are traced too.
    LogCapture trace(Level::Trace);
    StartPlugin();
    // Traffic both ways first, so that every part of the plug-in ran.
    Json::Value request = MakeRequest("Query", Json::Value(Json::objectValue));
    Write(request);
    ASSERT_TRUE(ReadAnswer(request["Sequence"].asString()));

    trace.Clear();
    // The host's way: Stop, then let go of the object (whose own destructor
    // stops once more, as a derived plug-in's must).
    m_plugin->Stop();
    m_plugin.reset();
    const std::vector<LogRecord> records = trace.Records();

    EXPECT_EQ(CountBegins(records, "ZivovaZeruz::Processor::StopProcessor"), 1u);
    EXPECT_EQ(CountBegins(records, "LuaScriptEngine::~LuaScriptEngine"), 1u);
    EXPECT_EQ(CountBegins(records, "ZivovaZeruz::TransContext::~TransContext"), 1u);
    EXPECT_EQ(CountBegins(records, "ZivovaZeruz::TransContextPrivate::~TransContextPrivate"), 1u);
    EXPECT_EQ(CountBegins(records, "ZivovaZeruz::Plugin::~Plugin"), 1u);
    EXPECT_EQ(CountBegins(records, "ZivovaZeruz::Processor::~Processor"), 1u);

    // Stop new work and wake the waiters, join the threads, then release the
    // script engine before the transport, and the processor last.
    const std::size_t stop = FirstBegin(records, "ZivovaZeruz::Plugin::Stop");
    const std::size_t stopProcessor = FirstBegin(records, "ZivovaZeruz::Processor::StopProcessor");
    const std::size_t transferEnd =
        First(records, LogRecord::Kind::TraceEnd, "ZivovaZeruz::Processor::TransferThread");
    const std::size_t processingEnd =
        First(records, LogRecord::Kind::TraceEnd, "ZivovaZeruz::Processor::ProcessingThread");
    const std::size_t script = FirstBegin(records, "LuaScriptEngine::~LuaScriptEngine");
    const std::size_t transport = FirstBegin(records, "ZivovaZeruz::TransContext::~TransContext");
    const std::size_t processor = FirstBegin(records, "ZivovaZeruz::Processor::~Processor");
    ASSERT_LT(processor, records.size());
    EXPECT_LT(stop, stopProcessor);
    EXPECT_LT(stopProcessor, transferEnd);
    EXPECT_LT(stopProcessor, processingEnd);
    EXPECT_LT(transferEnd, script);
    EXPECT_LT(processingEnd, script);
    EXPECT_LT(script, transport);
    EXPECT_LT(transport, processor);

    // The stop flag is set before the transport goes, so each worker leaves
    // at its look at the flag: no exit line at a plug-in's stop.
    EXPECT_EQ(trace.Count(Level::Info, "EXIT_SIGN == pCustomKey"), 0u);
}

TEST_F(PluginFlow, StopFromAHandlerLeavesTheJoiningToTheHost)
{
    // A handler cannot wait for its own thread to end: its Stop ends the
    // work and wakes the waiters; the host's Stop afterwards joins the
    // threads and releases the script engine and the transport, once.
    LogCapture trace(Level::Trace);
    StartPlugin();
    Json::Value stop = MakeRequest("Event", [] {
        Json::Value input;
        input["Do"] = "stop";
        return input;
    }());
    Write(stop);
    ASSERT_TRUE(m_plugin->WaitForOutgoing(1));
    EXPECT_TRUE(m_plugin->Outgoing()[0].returned);
    m_plugin->Stop();
    m_plugin.reset();
    const std::vector<LogRecord> records = trace.Records();
    EXPECT_EQ(CountBegins(records, "LuaScriptEngine::~LuaScriptEngine"), 1u);
    EXPECT_EQ(CountBegins(records, "ZivovaZeruz::TransContext::~TransContext"), 1u);
    const std::size_t processingEnd =
        First(records, LogRecord::Kind::TraceEnd, "ZivovaZeruz::Processor::ProcessingThread");
    ASSERT_LT(processingEnd, records.size());
    EXPECT_LT(processingEnd, FirstBegin(records, "LuaScriptEngine::~LuaScriptEngine"));
    EXPECT_LT(FirstBegin(records, "LuaScriptEngine::~LuaScriptEngine"),
              FirstBegin(records, "ZivovaZeruz::TransContext::~TransContext"));
}
