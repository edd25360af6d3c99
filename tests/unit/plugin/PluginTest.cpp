// Plugin's own steps that need no router: names, the configuration
// directory, the named-handler table and dispatch, starting without a channel.
#include "devkit/loglib/LogCapture.h"
#include "framework/plugin/Plugin.h"
#include "os/ExecutablePath.h"
#include "tests/support/Platform.h"
#include "tests/unit/plugin/TestPlugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace ZivovaZeruz;
using RurazeLog::Level;
using RurazeLog::LogCapture;
using RurazePluginTest::TestPlugin;

namespace {

// Gives a test a plug-in that has only a name: no Initialize is run, so no channel, script or
// handler table is set up here. Stop is called in this destructor, while the Plugin part is still
// whole.
class NamedPlugin : public Plugin
{
public:
    explicit NamedPlugin(const std::string& name) { SetName(name); }
    ~NamedPlugin() override { Stop(); }
};

using RurazeTest::ThreadCount;

// Builds the request member by member, without a Sequence or a SessionId, for handing straight to
// ProcessingFun.
Package EventRequest(const Json::Value& parameter, bool needResponse = true)
{
    Package request;
    request.SetValue("MsgType", "Request");
    request.SetValue("ReqType", "Event");
    request.SetValue("Sender", "Business_Peer");
    request.SetValue("Receiver", "Business_Tester");
    // Assigned through the underlying JSON value, so NeedResponse is a JSON boolean and the
    // parameter keeps the kind the caller passed, even a bare string.
    request.Value()["NeedResponse"] = needResponse;
    request.Value()["Parameter"] = parameter;
    return request;
}

} // namespace

TEST(Plugin, ScriptFileNameDropsOnlyALeadingBusinessPrefix)
{
    struct Case
    {
        const char* name;
        const char* script;
    };
    // The prefix is cut only at the start: "XBusiness_Y" keeps it whole, a name without it is used
    // as it is, and a name that is nothing but the prefix leaves an empty middle, "Script_.lua".
    for (const Case& c :
         {Case{"Business_RUrazeApp", "Script_RUrazeApp.lua"}, Case{"RUrazeApp", "Script_RUrazeApp.lua"},
          Case{"XBusiness_Y", "Script_XBusiness_Y.lua"}, Case{"Business_", "Script_.lua"}}) {
        NamedPlugin plugin(c.name);
        EXPECT_EQ(plugin.GetScriptFileName(), c.script) << c.name;
    }
}

TEST(Plugin, WithoutConfDirectoryInitializeLogsAndStillConnects)
{
    std::filesystem::path beside = std::filesystem::path(os::ExecutablePath()).parent_path();
    // A precondition of the build, not of the plug-in: with a "conf" directory beside the
    // executable or one level up, the empty path and the logged error expected below would not
    // come.
    ASSERT_FALSE(std::filesystem::exists(beside / "conf"));
    ASSERT_FALSE(std::filesystem::exists(beside / ".." / "conf"));

    LogCapture capture;
    TestPlugin plugin;
    EXPECT_EQ(plugin.FindConfDirectory(), "");
    // An address without a port: the channel is made but never connects.
    plugin.Initialize("Business_Tester", "tcp://1.2.3.4");
    EXPECT_TRUE(capture.Contains(Level::Error, "conf directority not exists."));
    // The own name is the one the register record carries.
    const std::string record = plugin.CreateRegisterPkg(nullptr);
    Package registration;
    // The record is a newline, a length, a newline and the payload. The search starts at 1 to skip
    // the leading newline: in "\n2\n{}" it finds index 2, and the payload starts at 3.
    ASSERT_TRUE(registration.Parse(record.substr(record.find('\n', 1) + 1)).first) << record;
    EXPECT_EQ(registration.GetSender(), "Business_Tester");
}

TEST(Plugin, StartWithoutDefaultChannelStartsNoThread)
{
    // Counted before the plug-in exists, so a thread begun by its constructor would show up as
    // well as one begun by Start.
    std::size_t before = ThreadCount();
    TestPlugin plugin;
    plugin.Start();
    EXPECT_EQ(ThreadCount(), before);
    // Stop has to return even though Start left nothing running.
    plugin.Stop();
}

TEST(Plugin, CallFunctionIsNeverCarriedOut)
{
    NamedPlugin plugin("Business_Tester");
    Parameter response;
    // A marker value: if the text is the same after the call, the refused function neither cleared
    // nor filled the response.
    response.SetValue("Untouched", 1);
    EXPECT_FALSE(plugin.CallFunction("Anything", Package(), Parameter(), response));
    EXPECT_EQ(response.ToString(), "{\"Untouched\":1}");
}

// A call that would reach the plug-in itself is refused before anything is
// sent or waited for; the refusal's line names the call it refused.
TEST(Plugin, CallsAddressedToThePluginItselfAreRefused)
{
    struct Row
    {
        // The own name decides whether the call is addressed to the plug-in itself, so each row
        // pairs it with a call that has that very target.
        const char* ownName;
        const char* function;
        const char* line;
        const char* sentLine; // written only when the request goes out
        // A plain function pointer, so the lambdas in the table must capture nothing; the callback
        // counter is therefore handed in by reference.
        bool (*call)(Plugin& plugin, int& callbacks);
    };
    const Row rows[] = {
        // A query always goes to the platform's plug-in.
        {"Business_Platform", "ZivovaZeruz::Plugin::QueryStatus", "Can't send a query request to myself.",
         "Request query status: ",
         [](Plugin& plugin, int&) {
             // The result is filled beforehand and checked inside the lambda, because it does not
             // outlive the call.
             Parameter result;
             result.SetValue("Untouched", 1);
             Parameter query;
             query.SetValue("CurrentApp", "");
             const bool returned = plugin.QueryStatus(Package(), query, result, 5);
             EXPECT_EQ(result.ToString(), "{\"Untouched\":1}");
             return returned;
         }},
        {"Business_MeetingApp", "ZivovaZeruz::Plugin::EventTrigger", "Can't trigger your own event.",
         "Trigger Event: ",
         [](Plugin& plugin, int& callbacks) {
             Parameter event;
             event.SetValue("Action", "Hello");
             // The receiver is given as "MeetingApp" while the plug-in is named
             // "Business_MeetingApp": the two must be taken as the same plug-in despite the
             // prefix.
             return plugin.EventTrigger(
                 Package(), event, "MeetingApp",
                 [&callbacks](const Package&, const Parameter&) { ++callbacks; }, 5);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ownName);
        LogCapture capture;
        NamedPlugin plugin(row.ownName);
        int callbacks = 0;
        EXPECT_FALSE(row.call(plugin, callbacks));
        EXPECT_EQ(callbacks, 0);

        // Counted instead of merely looked for, so that a refusal logged twice, or a trace scope
        // closed twice, fails the test too.
        std::size_t refusals = 0;
        std::size_t scopeEnds = 0;
        for (const RurazeLog::LogRecord& r : capture.Records()) {
            if (r.kind == RurazeLog::LogRecord::Kind::Line && r.text == row.line) {
                ++refusals;
                EXPECT_EQ(r.level, Level::Error);
                EXPECT_EQ(r.unit, "Plugin");
                EXPECT_EQ(r.function, row.function);
            }
            // The scope closes without an end message.
            if (r.kind == RurazeLog::LogRecord::Kind::TraceEnd && r.function == row.function) {
                ++scopeEnds;
                EXPECT_EQ(r.text, "");
            }
        }
        EXPECT_EQ(refusals, 1u);
        EXPECT_EQ(scopeEnds, 1u);
        // The refusal must come before the line that announces the sending, otherwise the request
        // might already be on its way.
        EXPECT_FALSE(capture.ContainsPrefix(Level::Info, row.sentLine));
    }
}

TEST(Plugin, NamedHandlerIsReachedByTheEventsAction)
{
    // "App|Name" is stored under the text after the bar; a later name with the
    // same key replaces it.
    TestPlugin plugin({"RUrazeApp|WindowStatusChanged", "WindowShowed"});
    plugin.Initialize("Business_Tester", "tcp://1.2.3.4");

    struct Case
    {
        Json::Value parameter;
        const char* handler;
    };
    Json::Value statusChanged;
    statusChanged["Action"] = "WindowStatusChanged";
    Json::Value showed;
    showed["Action"] = "WindowShowed";
    // The whole Action text is looked up, but the key is only the part after the bar, so an Action
    // that spells out the registered name finds nothing and goes to OnEvent.
    Json::Value prefixed;
    prefixed["Action"] = "RUrazeApp|WindowStatusChanged";
    Json::Value other;
    other["Action"] = "Activate";
    // An Action that is an array is not searched for a name, even if its only element is a
    // registered one.
    Json::Value notText;
    notText["Action"] = Json::Value(Json::arrayValue);
    notText["Action"].append("WindowShowed");
    for (const Case& c :
         {Case{statusChanged, "WindowStatusChanged"}, Case{showed, "WindowShowed"}, Case{prefixed, "OnEvent"},
          Case{other, "OnEvent"}, Case{notText, "OnEvent"}, Case{Json::Value("WindowShowed"), "OnEvent"}}) {
        Package request = EventRequest(c.parameter);
        // The response starts as a copy of the request, so its Parameter is at first the request's
        // own. Finding "Handler" in it below shows that the handler's output took its place.
        Package response = request.Clone();
        // Calls adds up over the loop, so the size before each dispatch is needed to show that
        // exactly one handler ran for it.
        std::size_t before = plugin.Calls().size();
        EXPECT_TRUE(plugin.ProcessingFun(request, response, "Event"));
        auto calls = plugin.Calls();
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_EQ(calls.back().handler, c.handler) << c.parameter.toStyledString();
        EXPECT_EQ(calls.back().input.ToString(), Parameter(c.parameter).ToString());
        EXPECT_EQ(response.GetResult(), "Success");
        EXPECT_EQ(response.GetParameter().GetValueStr("Handler"), c.handler);
    }
}

TEST(Plugin, NamedHandlerFailsLikeOnEvent)
{
    TestPlugin plugin({"App|Fails"});
    plugin.Initialize("Business_Tester", "tcp://1.2.3.4");
    Json::Value parameter;
    parameter["Action"] = "Fails";
    parameter["Do"] = "orvane";
    parameter["Text"] = "named handler refused";
    Package request = EventRequest(parameter);
    Package response = request.Clone();
    // The return value is true although the handler fails: it tells that the request was
    // dispatched, while the failure itself is reported in the response's result, code and message.
    EXPECT_TRUE(plugin.ProcessingFun(request, response, "Event"));
    EXPECT_EQ(response.GetResult(), "Failure");
    EXPECT_EQ(response.GetErrCode(), "999");
    EXPECT_EQ(response.GetErrMsg(), "named handler refused");
    EXPECT_EQ(plugin.Calls().back().handler, "Fails");
}

TEST(Plugin, LaterRegistrationUnderTheSameKeyReplacesTheHandler)
{
    TestPlugin plugin;
    plugin.Initialize("Business_Tester", "tcp://1.2.3.4");
    int first = 0;
    int second = 0;
    plugin.SetEventProcess("AppA|Changed", [&](const Package&, const Parameter&, Parameter&) { ++first; });
    // Both names are stored under "Changed", so this registration takes the place of the one
    // before it, and the event reaches the second handler only.
    plugin.SetEventProcess("AppB|Changed", [&](const Package&, const Parameter&, Parameter&) { ++second; });
    Json::Value parameter;
    parameter["Action"] = "Changed";
    // With NeedResponse false the handler still runs; the only difference is that no Result is
    // written.
    Package request = EventRequest(parameter, false);
    Package response = request.Clone();
    EXPECT_TRUE(plugin.ProcessingFun(request, response, "Event"));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(response.IsMember("Result")); // no answer asked for
}
