// Outgoing calls made by a handler on the processing thread: the router side
// of the test reads the plug-in's request and answers it (or not).
#include "framework/transport/TransChannelPrivate.h"
#include "tests/e2e/plugin/PluginFlow.h"

#include <json/value.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace RurazePluginTest;
using RurazeLog::Level;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

// A key given twice keeps its last value, since the members are assigned in order.
Json::Value Object(std::initializer_list<std::pair<const char*, Json::Value>> members)
{
    // Typed as an object from the start, so an empty list gives {} and not null. Json::Value
    // counts the two as different when it compares them.
    Json::Value value(Json::objectValue);
    for (const auto& [key, member] : members)
        value[key] = member;
    return value;
}

// Whole milliseconds, cut and not rounded: 2999.9 ms gives 2999, so a check for at least 3000
// holds once the full time has passed. The steady clock keeps a change of the system time out of
// the result.
long long MsSince(steady_clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count();
}

} // namespace

// Drives one outgoing call at a time. Trigger() sends the event that makes the handler call out
// and returns the request the router side receives; the test answers it or stays silent;
// HandlerOutcome() then reads the handler's own answer. The order matters, because the handler's
// answer comes after its call has ended, and m_trigger remembers just the latest trigger.
class OutgoingCall : public PluginFlow
{
protected:
    // Writes a request whose handler makes the call described by `input`,
    // then reads the plug-in's outgoing request.
    Json::Value Trigger(const Json::Value& input)
    {
        // Kept as a whole: HandlerOutcome() finds the answer by its Sequence, and tests compare
        // its SessionId with that of the outgoing request.
        m_trigger = MakeRequest("Event", input);
        Write(m_trigger);
        std::optional<Json::Value> outgoing = Read();
        EXPECT_TRUE(outgoing);
        // A missing request has already failed the test through EXPECT_TRUE; the null value lets
        // the caller run on. ASSERT_TRUE can't stand here, as it needs a function that returns
        // void.
        return outgoing.value_or(Json::Value());
    }

    // The answer to the triggering request: what the handler saw.
    Json::Value HandlerOutcome()
    {
        std::optional<Json::Value> answer = ReadAnswer(m_trigger["Sequence"].asString());
        EXPECT_TRUE(answer);
        return answer ? (*answer)["Parameter"] : Json::Value();
    }

    // Tests that expect no outgoing request set this themselves instead of calling Trigger(),
    // which would wait for one.
    Json::Value m_trigger;
};

TEST_F(OutgoingCall, QueryStatusAnsweredWithSuccessFillsTheResult)
{
    StartPlugin();
    Json::Value query =
        Trigger(Object({{"Do", "query"}, {"Query", Object({{"What", "MeetingStatus"}})}, {"Timeout", 5}}));
    EXPECT_EQ(query["Receiver"].asString(), "Business_Platform");
    EXPECT_EQ(query["Sender"].asString(), kOwnName);
    EXPECT_EQ(query["ReqType"].asString(), "Query");
    EXPECT_EQ(query["MsgType"].asString(), "Request");
    // Compared as a JSON value, so the type counts too: the string "true" or the number 1 would
    // fail.
    EXPECT_EQ(query["NeedResponse"], Json::Value(true));
    EXPECT_EQ(query["Timeout"].asInt(), 5);
    // The outgoing call belongs to the session of the event being handled.
    EXPECT_EQ(query["SessionId"], m_trigger["SessionId"]);
    EXPECT_EQ(query["Parameter"], Object({{"What", "MeetingStatus"}}));

    Write(AnswerTo(query, "Success", Object({{"MeetingStatus", "Idle"}})));
    Json::Value outcome = HandlerOutcome();
    EXPECT_EQ(outcome["Returned"].asString(), "true");
    EXPECT_EQ(outcome["Result"], Object({{"MeetingStatus", "Idle"}}));
    EXPECT_TRUE(m_capture.ContainsPrefix(Level::Info, "Query request response: "));
}

TEST_F(OutgoingCall, QueryStatusAnsweredWithFailureLeavesTheResult)
{
    StartPlugin();
    Json::Value query = Trigger(Object({{"Do", "query"}, {"Timeout", 5}}));
    // The failure carries a parameter on purpose: it must not turn up as the handler's result
    // below.
    Json::Value failure = AnswerTo(query, "Failure", Object({{"Ignored", 1}}));
    failure["ErrCode"] = "12";
    failure["ErrMsg"] = "no status";
    Write(failure);
    Json::Value outcome = HandlerOutcome();
    // "Returned" tells that the call went through and was answered, not that the peer agreed: a
    // failure still gives "true" and shows in the empty result and the warning.
    EXPECT_EQ(outcome["Returned"].asString(), "true");
    EXPECT_TRUE(outcome["Result"].isNull());
    EXPECT_TRUE(m_capture.Contains(
        Level::Warn, "Query request returns a failure: receiver=Platform|code=12|errmsg=no status"));
}

TEST_F(OutgoingCall, UnansweredQueryGetsTheLocalTimeoutAndALateAnswerIsDropped)
{
    StartPlugin();
    // Taken before the trigger is written, so the measured time covers the whole wait and the
    // lower bound of 3000 ms can't fail through a late start.
    auto start = steady_clock::now();
    Json::Value query = Trigger(Object({{"Do", "query"}, {"Timeout", 3}}));
    Json::Value outcome = HandlerOutcome();
    long long elapsed = MsSince(start);
    // Failed by the time-out check once 3000 ms have passed, before the
    // wait's own 3750 ms.
    EXPECT_GE(elapsed, 3000);
    // Well above both 3000 ms and 3750 ms, to leave room for a slow machine. It doesn't tell the
    // two ends apart; the log checks below do.
    EXPECT_LT(elapsed, 6000);
    EXPECT_EQ(outcome["Returned"].asString(), "true");
    EXPECT_TRUE(outcome["Result"].isNull());

    // The wait ended with the local failure answer, not on its own.
    bool sawTimeoutAnswer = false;
    // The answer made locally for the expired request is seen just in the log, so it is parsed
    // back from there. If several lines match, the last one decides.
    for (const RurazeLog::LogRecord& line : m_capture.Lines()) {
        if (line.text.starts_with("Query request response: ")) {
            ZivovaZeruz::Package answer;
            answer.Parse(line.text.substr(std::string("Query request response: ").size()));
            // The four fields must agree in the same line. The Sequence ties the answer to this
            // query, not merely to some time-out.
            sawTimeoutAnswer = answer.GetErrCode() == "998" && answer.GetErrMsg() == "Response timeout." &&
                               answer.GetResult() == "Failure" &&
                               answer.GetSequence() == query["Sequence"].asString();
        }
    }
    EXPECT_TRUE(sawTimeoutAnswer);
    EXPECT_TRUE(m_capture.Contains(
        Level::Warn, "Query request returns a failure: receiver=Platform|code=998|errmsg=Response timeout."));
    EXPECT_FALSE(m_capture.Contains(Level::Warn, "Waiting for response timeout."));

    // Carries the Sequence of the query that has already ended, so no waiting call is left to take
    // it.
    Write(AnswerTo(query, "Success", Object({{"Late", true}})));
    // Waits for the line, because nothing comes back to the router that would show when the late
    // answer was handled.
    EXPECT_TRUE(m_capture.WaitForText(Level::Error, "The response package session was not found.",
                                      std::chrono::seconds(5)));
}

TEST_F(OutgoingCall, EventTriggerDeliversTheAnswerToTheCallbackOnTheCallingThread)
{
    StartPlugin();
    Json::Value event = Trigger(Object(
        {{"Do", "event"}, {"To", "MeetingApp"}, {"Event", Object({{"Action", "Hello"}})}, {"Timeout", 5}}));
    EXPECT_EQ(event["Receiver"].asString(), "Business_MeetingApp");
    EXPECT_EQ(event["ReqType"].asString(), "Event");
    EXPECT_EQ(event["NeedResponse"], Json::Value(true));
    EXPECT_EQ(event["Timeout"].asInt(), 5);
    EXPECT_EQ(event["SessionId"], m_trigger["SessionId"]);
    EXPECT_EQ(event["Parameter"], Object({{"Action", "Hello"}}));

    Write(AnswerTo(event, "Success", Object({{"Reply", "Hi"}})));
    Json::Value outcome = HandlerOutcome();
    EXPECT_EQ(outcome["Returned"].asString(), "true");
    // Read after HandlerOutcome(): once the trigger is answered, the handler is done and its
    // callback has run.
    std::vector<CallbackCall> callbacks = m_plugin->Callbacks();
    ASSERT_EQ(callbacks.size(), 1u);
    EXPECT_EQ(callbacks[0].parameter.GetJson(), Object({{"Reply", "Hi"}}));
    EXPECT_EQ(callbacks[0].response.GetSequence(), event["Sequence"].asString());
    // The same thread means that the callback ran inside the waiting call, so it needs no locking
    // against the handler that made the call.
    EXPECT_EQ(callbacks[0].thread, m_plugin->Outgoing().at(0).thread); // the handler's thread
}

TEST_F(OutgoingCall, EventTriggerWithoutAnswerWantedDoesNotWait)
{
    StartPlugin();
    struct Row
    {
        const char* name;
        Json::Value input;
        const char* receiver;
    };
    // Three ways to want no answer: no callback, the receiver "All", and no receiver, which
    // becomes "All". The 5 seconds asked for are dropped in these cases and the request says 0.
    const Row rows[] = {
        {"no callback", Object({{"Do", "event"}, {"To", "MeetingApp"}, {"NoCallback", true}, {"Timeout", 5}}),
         "Business_MeetingApp"},
        {"to All", Object({{"Do", "event"}, {"To", "All"}, {"Timeout", 5}}), "All"},
        {"no receiver", Object({{"Do", "event"}, {"Timeout", 5}}), "All"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Json::Value event = Trigger(row.input);
        EXPECT_EQ(event["Receiver"].asString(), row.receiver);
        EXPECT_EQ(event["NeedResponse"], Json::Value(false));
        // Checked first because asInt() of a missing member is 0 as well, so the next line alone
        // would accept a request without "Timeout".
        EXPECT_TRUE(event["Timeout"].isIntegral());
        EXPECT_EQ(event["Timeout"].asInt(), 0);
        // Answered without anybody answering the event.
        EXPECT_EQ(HandlerOutcome()["Returned"].asString(), "true");
    }
    EXPECT_TRUE(m_plugin->Callbacks().empty());
}

TEST_F(OutgoingCall, EventTriggerToItselfIsRefused)
{
    StartPlugin();
    // Written by hand, since Trigger() would take the first record read for an outgoing request,
    // and here there must be none.
    m_trigger = MakeRequest("Event", Object({{"Do", "event"}, {"To", "Tester"}, {"Timeout", 5}}));
    Write(m_trigger);
    // Nothing is sent before the answer to the trigger.
    std::optional<Json::Value> next = Read();
    ASSERT_TRUE(next);
    // The records come in the order they were sent, so the trigger's answer being the first one
    // read shows that no event went out before it.
    EXPECT_EQ((*next)["Sequence"], m_trigger["Sequence"]);
    EXPECT_EQ((*next)["Parameter"]["Returned"].asString(), "false");
    EXPECT_TRUE(m_capture.Contains(Level::Error, "Can't trigger your own event."));
}

TEST_F(OutgoingCall, SecondWaitingCallFailsWhileOneIsPending)
{
    StartPlugin();
    // Once Trigger() returns, the query has reached the router and occupies the place for a
    // waiting call until it is answered below.
    Json::Value pending = Trigger(Object({{"Do", "query"}, {"Timeout", 5}}));
    ZivovaZeruz::Package context;
    ZivovaZeruz::Parameter result;
    // A marker: the refused calls get this same object as their result and must leave it alone.
    result.SetValue("Untouched", 1);
    // Called from the test's thread while the handler's thread is waiting. It must fail at once
    // instead of queueing behind the pending call.
    EXPECT_FALSE(m_plugin->QueryStatus(context, ZivovaZeruz::Parameter(), result, 5));
    EXPECT_TRUE(m_capture.Contains(Level::Warn, "failure to push query request into vector."));
    // The callback makes this a call that wants an answer; without one it would need no place and
    // be accepted.
    EXPECT_FALSE(m_plugin->EventTrigger(context, ZivovaZeruz::Parameter(), "MeetingApp",
                                        m_plugin->RecordingCallback(), 5));
    EXPECT_TRUE(m_capture.Contains(Level::Warn, "failure to push event into vector."));
    EXPECT_FALSE(m_plugin->CapabilityCall(context, ZivovaZeruz::Parameter(), "ProjectorApp", &result));
    EXPECT_TRUE(m_capture.Contains(Level::Warn, "GetNeedResponse failure to push event into vector."));
    EXPECT_EQ(result.ToString(), "{\"Untouched\":1}");
    // A call that wants no answer is not affected.
    EXPECT_TRUE(m_plugin->EventTrigger(context, ZivovaZeruz::Parameter(), "All", {}, 5));
    std::optional<Json::Value> unaffected = Read();
    ASSERT_TRUE(unaffected);
    EXPECT_EQ((*unaffected)["Receiver"].asString(), "All");

    // The pending query still gets its own answer, so the refused calls did not disturb its entry.
    Write(AnswerTo(pending, "Success", Object({{"Done", 1}})));
    EXPECT_EQ(HandlerOutcome()["Result"], Object({{"Done", 1}}));
    // With the vector free again a new waiting call is accepted.
    Json::Value next = Trigger(Object({{"Do", "query"}, {"Timeout", 5}}));
    Write(AnswerTo(next, "Success", Object({{"Again", 1}})));
    EXPECT_EQ(HandlerOutcome()["Result"], Object({{"Again", 1}}));
}

TEST_F(OutgoingCall, CapabilityCallWithAndWithoutResult)
{
    StartPlugin();
    Json::Value call =
        Trigger(Object({{"Do", "ability"}, {"To", "ProjectorApp"}, {"Call", Object({{"Actions", 1}})}}));
    EXPECT_EQ(call["Receiver"].asString(), "ProjectorApp");
    EXPECT_EQ(call["ReqType"].asString(), "Ability");
    EXPECT_EQ(call["NeedResponse"], Json::Value(true));
    // The trigger names no time-out here; 5 is what a capability call sends by itself.
    EXPECT_EQ(call["Timeout"].asInt(), 5);
    EXPECT_EQ(call["SessionId"], m_trigger["SessionId"]);
    Write(AnswerTo(call, "Success", Object({{"Shown", true}})));
    Json::Value outcome = HandlerOutcome();
    EXPECT_EQ(outcome["Returned"].asString(), "true");
    EXPECT_EQ(outcome["Result"], Object({{"Shown", true}}));

    Json::Value failing = Trigger(Object({{"Do", "ability"}, {"To", "ProjectorApp"}}));
    Json::Value failure = AnswerTo(failing, "Failure", Json::Value());
    failure["ErrCode"] = "7";
    failure["ErrMsg"] = "busy";
    Write(failure);
    outcome = HandlerOutcome();
    EXPECT_EQ(outcome["Returned"].asString(), "true");
    EXPECT_TRUE(outcome["Result"].isNull());
    EXPECT_TRUE(m_capture.Contains(Level::Warn, "Trigger Event returns a failure: code=7, errmsg=busy"));

    Json::Value fireAndForget =
        Trigger(Object({{"Do", "ability"}, {"To", "MeetingApp"}, {"NoResult", true}}));
    // The name goes out as given, while an event to the same receiver is sent to
    // "Business_MeetingApp".
    EXPECT_EQ(fireAndForget["Receiver"].asString(), "MeetingApp");
    EXPECT_EQ(fireAndForget["NeedResponse"], Json::Value(false));
    EXPECT_EQ(fireAndForget["Timeout"].asInt(), 0);
    EXPECT_EQ(HandlerOutcome()["Returned"].asString(), "true");
}

TEST_F(OutgoingCall, ReportingOverloadsTellHowTheCallEnded)
{
    StartPlugin();
    struct Row
    {
        const char* name;
        Json::Value input;
        const char* result; // the peer's "Result"; null: the peer does not answer
        Json::Value parameter;
        // Sent with "ErrMsg" "Response timeout.": a peer's failure may read
        // like the local time-out and is still the peer's.
        const char* errCode;
        const char* outcome;
        Json::Value answer; // what the call hands back
    };
    const Json::Value none;
    const Json::Value query = Object({{"Do", "query"}, {"Outcome", true}, {"Timeout", 5}});
    const Json::Value ability = Object({{"Do", "ability"}, {"Outcome", true}, {"To", "ProjectorApp"}});
    // A result other than "Success" counts as "Failed", be it "Failure" or "Busy", and the
    // parameter sent with it is not handed back. Without a reply, a call that waits ends as
    // "TimedOut", and one to "All" ends as "Sent" because it waits for nothing.
    const Row rows[] = {
        {"query answered", query, "Success", Object({{"MeetingStatus", "Idle"}}), nullptr, "Answered",
         Object({{"MeetingStatus", "Idle"}})},
        {"query refused", query, "Failure", Object({{"MeetingStatus", "Stale"}}), "12", "Failed", none},
        // Only the failure made here for an expired request is a time-out.
        {"query refused with the time-out's code", query, "Failure", Object({{"Late", 1}}), "998", "Failed",
         none},
        {"query unanswered", Object({{"Do", "query"}, {"Outcome", true}, {"Timeout", 3}}), nullptr, none,
         nullptr, "TimedOut", none},
        {"ability answered", ability, "Success", Object({{"Shown", true}}), nullptr, "Answered",
         Object({{"Shown", true}})},
        {"ability answered with another result", ability, "Busy", Object({{"Shown", false}}), "7", "Failed",
         none},
        {"ability unanswered", ability, nullptr, none, nullptr, "TimedOut", none},
        {"ability to All", Object({{"Do", "ability"}, {"Outcome", true}, {"To", "All"}}), nullptr, none,
         nullptr, "Sent", none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Json::Value request = Trigger(row.input);
        if (row.result) {
            Json::Value answer = AnswerTo(request, row.result, row.parameter);
            if (row.errCode) {
                answer["ErrCode"] = row.errCode;
                answer["ErrMsg"] = "Response timeout.";
            }
            Write(answer);
        }
        // In the rows without a reply this read lasts until the call gives up by itself, some 3
        // seconds for the unanswered query.
        Json::Value outcome = HandlerOutcome();
        EXPECT_EQ(outcome["Outcome"].asString(), row.outcome);
        // A "Result" that is missing reads as null, so the rows with `none` accept either form.
        EXPECT_EQ(Compact(outcome["Result"]), Compact(row.answer));
    }
}

TEST_F(OutgoingCall, ReportingOverloadsAreNotSentWhileAnotherCallWaits)
{
    StartPlugin();
    Json::Value pending = Trigger(Object({{"Do", "query"}, {"Timeout", 5}}));
    ZivovaZeruz::Package context;
    const ZivovaZeruz::Parameter query;
    ZivovaZeruz::Plugin::CallResult refused = m_plugin->QueryStatus(context, query, 5);
    EXPECT_STREQ(TestPlugin::OutcomeName(refused.outcome), "NotSent");
    EXPECT_TRUE(refused.answer.IsEmpty());
    refused = m_plugin->CapabilityCall(context, query, "ProjectorApp");
    EXPECT_STREQ(TestPlugin::OutcomeName(refused.outcome), "NotSent");
    // A call that waits for nothing does not need the vector.
    EXPECT_STREQ(TestPlugin::OutcomeName(m_plugin->CapabilityCall(context, query, nullptr).outcome), "Sent");
    std::optional<Json::Value> broadcast = Read();
    ASSERT_TRUE(broadcast);
    EXPECT_EQ((*broadcast)["Receiver"].asString(), "All");

    Write(AnswerTo(pending, "Success", Object({{"Done", 1}})));
    EXPECT_EQ(HandlerOutcome()["Result"], Object({{"Done", 1}}));
}

TEST_F(OutgoingCall, ReportingOverloadIsCancelledWhenThePluginStopsDuringTheWait)
{
    StartPlugin();
    // 60 seconds, so that the stop and not the time-out ends the wait. Trigger() returns after the
    // request has come out, so the call is under way when Stop() runs.
    Trigger(Object({{"Do", "query"}, {"Outcome", true}, {"Timeout", 60}}));
    m_plugin->Stop();
    // Read right after Stop() with no further wait, which relies on the handler having finished by
    // the time Stop() returns. The outcome is taken from the plug-in's own record, not from an
    // answer over the connection.
    std::vector<OutgoingResult> calls = m_plugin->Outgoing();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(calls[0].outcome);
    EXPECT_STREQ(TestPlugin::OutcomeName(*calls[0].outcome), "Cancelled");
    EXPECT_TRUE(calls[0].result.IsEmpty());
}

// A call whose record the channel refuses (its send queue is full) says so
// at once; the call then ends as its time-out, as an unanswered one does.
TEST_F(OutgoingCall, RefusedSendIsSaidAndTheCallEndsAsItsTimeOut)
{
    StartPlugin();
    ZivovaZeruz::TransChannelPrivate& channel = *ZivovaZeruz::PrivateOf(*m_plugin->DefaultChannel());
    const std::size_t limit = channel.Counters().sendLimit;
    struct Row
    {
        const char* name;
        Json::Value input;
        const char* line;
        const char* outcome;
    };
    const Row rows[] = {
        {"query", Object({{"Do", "query"}, {"Outcome", true}, {"Timeout", 2}}),
         "Request query status not sent: the channel refused it.", "TimedOut"},
        {"ability", Object({{"Do", "ability"}, {"Outcome", true}, {"To", "ProjectorApp"}}),
         "Capability Call not sent: the channel refused it.", "TimedOut"},
        {"event", Object({{"Do", "event"}, {"To", "ProjectorApp"}, {"Timeout", 2}}),
         "Trigger Event not sent: the channel refused it.", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_capture.Clear();
        channel.SetTestSeam(ZivovaZeruz::ChannelTestSeam::WithSendLimit(1)); // no record fits
        m_trigger = MakeRequest("Event", row.input);
        Write(m_trigger);
        EXPECT_TRUE(m_capture.WaitForText(Level::Error, row.line, std::chrono::seconds(10)));
        channel.SetTestSeam(
            ZivovaZeruz::ChannelTestSeam::WithSendLimit(limit)); // the handler's own answer goes out
        Json::Value outcome = HandlerOutcome();
        if (row.outcome) {
            EXPECT_EQ(outcome["Outcome"].asString(), row.outcome);
        }
        EXPECT_TRUE(m_capture.ContainsPrefix(Level::Error, "Send queue full: "));
    }
}

// The transfer thread wakes when the earliest time-out is due, so a 1 s
// call ends with its time-out answer, not at its wait limit (1.25 s): a
// check every 500 ms came at 1.0 s, too early by a hair, and next at 1.5 s,
// past the limit.
TEST_F(OutgoingCall, OneSecondCallsEndWithTheirTimeOutAnswer)
{
    StartPlugin();
    constexpr int kCalls = 4;
    for (int i = 0; i < kCalls; ++i) {
        const auto start = steady_clock::now();
        Trigger(Object({{"Do", "query"}, {"Outcome", true}, {"Timeout", 1}}));
        Json::Value outcome = HandlerOutcome();
        std::printf("1 s call %d ended after %lld ms\n", i, MsSince(start));
        EXPECT_EQ(outcome["Outcome"].asString(), "TimedOut");
    }
    EXPECT_EQ(m_capture.Count(
                  Level::Warn,
                  "Query request returns a failure: receiver=Platform|code=998|errmsg=Response timeout."),
              static_cast<std::size_t>(kCalls));
    EXPECT_FALSE(m_capture.Contains(Level::Error, "Wait for query status to return failure or timeout."));
}

namespace {

// The refusals a capture's lines stand for: one for each line said in full,
// the count of each summary. And the number of lines.
struct RefusalLines
{
    std::size_t refusals = 0;
    std::size_t lines = 0;
};

RefusalLines CountRefusals(const std::vector<RurazeLog::LogRecord>& records, const std::string& full,
                           const std::regex& summary)
{
    RefusalLines counted;
    for (const RurazeLog::LogRecord& r : records) {
        if (r.kind != RurazeLog::LogRecord::Kind::Line || r.level != Level::Error)
            continue;
        std::smatch match;
        if (r.text == full) {
            ++counted.refusals;
            ++counted.lines;
        } else if (std::regex_match(r.text, match, summary)) {
            counted.refusals += std::stoul(match[1].str());
            ++counted.lines;
        }
    }
    return counted;
}

} // namespace

// A burst of calls that the channel refuses: the first is said in full, the
// rest summed up at most once a second, and the summary of a burst that
// ends comes all the same, for the calls and for the channel's send queue.
// Each refused call had a line of its own, and the refusals after the last
// line of a burst were never said.
TEST_F(OutgoingCall, RefusedCallsAreSaidOnceThenSummedUpAlsoWhenTheyStop)
{
    StartPlugin();
    ZivovaZeruz::TransChannelPrivate& channel = *ZivovaZeruz::PrivateOf(*m_plugin->DefaultChannel());
    const std::size_t limit = channel.Counters().sendLimit;
    channel.SetTestSeam(ZivovaZeruz::ChannelTestSeam::WithSendLimit(1)); // no record fits
    constexpr std::size_t kCalls = 300;
    const auto start = steady_clock::now();
    for (std::size_t i = 0; i < kCalls; ++i)
        Write(MakeRequest("Event", Object({{"Do", "ability"}, {"To", "All"}}), false));

    const std::string callLine = "Capability Call not sent: the channel refused it.";
    const std::regex callSummary(
        R"(Capability Call not sent: (\d+) more calls of \d+ bytes refused in the last \d+ ms\.)");
    const std::string queueFull = "Send queue full: ";
    const std::regex queueSummary(
        R"(Send queue full: (\d+) more records of \d+ bytes refused in the last \d+ ms\.)");
    const auto queueRefusals = [&](const std::vector<RurazeLog::LogRecord>& records) {
        RefusalLines counted;
        for (const RurazeLog::LogRecord& r : records) {
            std::smatch match;
            if (r.kind != RurazeLog::LogRecord::Kind::Line || !r.text.starts_with(queueFull))
                continue;
            ++counted.lines;
            counted.refusals +=
                std::regex_match(r.text, match, queueSummary) ? std::stoul(match[1].str()) : 1;
        }
        return counted;
    };
    // No call comes after the burst: only the timers can say its end.
    EXPECT_TRUE(m_capture.WaitFor(
        [&](const std::vector<RurazeLog::LogRecord>& records) {
            return CountRefusals(records, callLine, callSummary).refusals == kCalls &&
                   queueRefusals(records).refusals == kCalls;
        },
        std::chrono::seconds(20)));
    const long long seconds = MsSince(start) / 1000;
    const std::vector<RurazeLog::LogRecord> records = m_capture.Records();
    const RefusalLines calls = CountRefusals(records, callLine, callSummary);
    const RefusalLines queue = queueRefusals(records);
    std::printf("%zu refused calls in %lld s: %zu call lines, %zu send-queue lines\n", kCalls, seconds,
                calls.lines, queue.lines);
    EXPECT_EQ(calls.refusals, kCalls);
    EXPECT_EQ(queue.refusals, kCalls);
    // The first line, then at most one a second, and the last.
    EXPECT_LE(calls.lines, static_cast<std::size_t>(seconds) + 2);
    EXPECT_LE(queue.lines, static_cast<std::size_t>(seconds) + 2);
    channel.SetTestSeam(ZivovaZeruz::ChannelTestSeam::WithSendLimit(limit));
}

namespace {

// A call whose caller gave up waiting (its wait was ended), still in the
// request vector: its answer goes to the callback, on the transfer thread.
std::shared_ptr<ZivovaZeruz::Session> GivenUpCall(ZivovaZeruz::ResponseCallback callback)
{
    auto call = std::make_shared<ZivovaZeruz::Event>(kOwnName, ZivovaZeruz::Parameter(), std::move(callback));
    call->SetReceiver("MeetingApp");
    call->SetTimeout(30);
    call->Cancel();
    EXPECT_FALSE(call->Wait());
    return call;
}

Json::Value AnswerToCall(const ZivovaZeruz::Session& call)
{
    Json::Value answer = Object({{"MsgType", "Response"},
                                 {"Sequence", call.GetSequence()},
                                 {"Sender", "Business_MeetingApp"},
                                 {"Receiver", kOwnName},
                                 {"Result", "Success"}});
    return answer;
}

} // namespace

// The answer to a call nobody waits for any more runs its callback on the
// transfer thread, never on the connection's reader; a request that arrived
// right behind that answer, in the same read, is handled only after the
// callback has run.
TEST_F(OutgoingCall, RequestBehindTheAnswerOfAGivenUpCallIsHandledAfterItsCallback)
{
    StartPlugin();
    struct Seen
    {
        bool ownThread = false;
        bool processingThread = true;
        std::size_t handledMeanwhile = 0;
    };
    auto seen = std::make_shared<std::promise<Seen>>();
    TestPlugin* plugin = m_plugin.get();
    auto call = GivenUpCall([seen, plugin](const ZivovaZeruz::Package&, const ZivovaZeruz::Parameter&) {
        // A while for the request behind to overtake the answer, were it not
        // held back until the callback is over.
        std::this_thread::sleep_for(milliseconds(200));
        seen->set_value(Seen{plugin->OnOwnThread(),
                             std::this_thread::get_id() == plugin->ProcessingThreadId(),
                             plugin->Calls().size()});
    });
    // A request first, so that the processing thread's id is known.
    Json::Value first = MakeRequest("Event", Object({{"Step", 1}}));
    Write(first);
    ASSERT_TRUE(ReadAnswer(first["Sequence"].asString()));
    ASSERT_TRUE(m_plugin->PushRequest(call));

    Json::Value behind = MakeRequest("Event", Object({{"Step", 2}}));
    m_router->SendRaw(m_connection,
                      TestRouter::Frame(Compact(AnswerToCall(*call))) + TestRouter::Frame(Compact(behind)));
    std::future<Seen> result = seen->get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const Seen callback = result.get();
    EXPECT_TRUE(callback.ownThread);
    EXPECT_FALSE(callback.processingThread);  // so the transfer thread
    EXPECT_EQ(callback.handledMeanwhile, 1u); // only the first request
    ASSERT_TRUE(ReadAnswer(behind["Sequence"].asString()));
    ASSERT_EQ(m_plugin->Calls().size(), 2u);
    EXPECT_EQ(m_plugin->Calls()[1].input.GetJson(), Object({{"Step", 2}}));
}

// A caller that waits is woken by the connection's reader itself: its answer
// does not wait for the transfer thread, which is held here in the callback
// of another call until the waiting call has returned.
TEST_F(OutgoingCall, WaitingCallerIsAnsweredWhileTheTransferThreadIsBusy)
{
    StartPlugin();
    // Shared with the callback, which may outlive a failed test's body.
    struct State
    {
        std::promise<void> callbackStarted;
        std::promise<void> queryReturned;
        std::shared_future<void> returned{queryReturned.get_future().share()};
        std::promise<bool> sawReturn;
    };
    auto state = std::make_shared<State>();
    auto call = GivenUpCall([state](const ZivovaZeruz::Package&, const ZivovaZeruz::Parameter&) {
        state->callbackStarted.set_value();
        // Bounded, so that a broken hand-off fails the test instead of
        // hanging it.
        state->sawReturn.set_value(state->returned.wait_for(std::chrono::seconds(10)) ==
                                   std::future_status::ready);
    });
    std::future<void> started = state->callbackStarted.get_future();
    std::future<bool> saw = state->sawReturn.get_future();
    ASSERT_TRUE(m_plugin->PushRequest(call));
    Write(AnswerToCall(*call));
    ASSERT_EQ(started.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    // The vector is free again: a call from a thread of the test's own.
    ZivovaZeruz::Parameter result;
    std::thread caller([this, state, &result] {
        ZivovaZeruz::Package context;
        ZivovaZeruz::Parameter query;
        query.SetValue("What", "MeetingStatus");
        EXPECT_TRUE(m_plugin->QueryStatus(context, query, result, 30));
        state->queryReturned.set_value();
    });
    std::optional<Json::Value> outgoing = Read();
    EXPECT_TRUE(outgoing);
    if (outgoing) {
        EXPECT_EQ((*outgoing)["ReqType"].asString(), "Query");
        Write(AnswerTo(*outgoing, "Success", Object({{"MeetingStatus", "Idle"}})));
    }
    EXPECT_EQ(saw.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(saw.get());
    caller.join();
    EXPECT_EQ(result.GetJson(), Object({{"MeetingStatus", "Idle"}}));
}
