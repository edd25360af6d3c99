#include "devkit/loglib/LogCapture.h"
#include "framework/session/Session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using RurazeLog::Level;
using RurazeLog::LogCapture;
using RurazeLog::LogRecord;
using ZivovaZeruz::Ability;
using ZivovaZeruz::Event;
using ZivovaZeruz::Package;
using ZivovaZeruz::Parameter;
using ZivovaZeruz::Query;
using ZivovaZeruz::ResponseCallback;
using ZivovaZeruz::Session;

namespace {

using namespace std::chrono_literals;

// Whether a wait has begun ("Start wait response..." logged) within 10 s.
bool WaitStarted(const LogCapture& capture)
{
    return capture.WaitFor(
        [](const std::vector<LogRecord>& records) {
            for (const auto& r : records) {
                if (r.text.starts_with("Start wait response"))
                    return true;
            }
            return false;
        },
        10s);
}

enum class Kind
{
    Base,
    Event,
    Query,
    Ability
};

// The text doubles as the expected ReqType for the derived kinds, but here it just labels failures
// through SCOPED_TRACE.
const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::Base:
        return "Session";
    case Kind::Event:
        return "Event";
    case Kind::Query:
        return "Query";
    case Kind::Ability:
        return "Ability";
    }
    // Reached just for a value outside the enumerators; it gives the function a result on that
    // path too.
    return "?";
}

// The callback reaches Base and Event alone; for Query and Ability it is dropped, as their
// constructors take a session id in its place. That id is passed as null, so they draw one
// themselves, which lets FreshRequestMembers match one id pattern for the four kinds.
std::unique_ptr<Session> Make(Kind kind, const char* sender = "Business_RUrazeApp",
                              const Parameter& parameter = Parameter(), ResponseCallback callback = {})
{
    switch (kind) {
    case Kind::Base:
        return std::make_unique<Session>(sender, parameter, std::move(callback));
    case Kind::Event:
        return std::make_unique<Event>(sender, parameter, std::move(callback));
    case Kind::Query:
        return std::make_unique<Query>(sender, nullptr, parameter);
    case Kind::Ability:
        return std::make_unique<Ability>(sender, nullptr, parameter);
    }
    return nullptr;
}

// The request's member names, read without adding any.
std::vector<std::string> Members(const Session& session)
{
    return session.Request().Value().getMemberNames();
}

// Uses the steady clock, so a change of the system time during a wait can't distort the result.
// The cast cuts off the fraction: 1249.9 ms counts as 1249.
std::int64_t ElapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
        .count();
}

// The caller passes the session's own sequence so that the stored response can be compared with
// the request. The nested parameter is what a callback receives as its second argument, as
// {"Status":"Idle"}.
Package Answer(const std::string& sequence)
{
    Package answer;
    answer.SetValue("MsgType", "Response");
    answer.SetValue("Sequence", sequence);
    answer.SetValue("Result", "Success");
    Parameter result;
    result.SetValue("Status", "Idle");
    answer.SetParameter(result);
    return answer;
}

// Gives the last matching record, so after two calls of Wait the second one's result is seen. The
// function name must match exactly, and the result is empty if no such call was traced. The tests
// that use it capture at Level::Trace.
std::optional<LogRecord> TraceEnd(const LogCapture& capture, const std::string& function)
{
    std::optional<LogRecord> last;
    for (const auto& r : capture.Records()) {
        if (r.kind == LogRecord::Kind::TraceEnd && r.function == function)
            last = r;
    }
    return last;
}

} // namespace

TEST(Session, ReceiverTable)
{
    struct Row
    {
        Kind kind;
        const char* name; // nullptr: none
        const char* receiver;
    };
    // The rules differ by kind. Null becomes "All" everywhere. An empty name becomes "All" for
    // Base and Ability, but a bare "Business_" for Event and Query. Event leaves the exact word
    // "All" without a prefix, while Query prefixes even that. The match is case-sensitive, so
    // Event turns "ALL" into "Business_ALL".
    const Row rows[] = {
        {Kind::Base, nullptr, "All"},
        {Kind::Base, "", "All"},
        {Kind::Base, "All", "All"},
        {Kind::Base, "MeetingApp", "MeetingApp"},
        {Kind::Base, "all", "all"},
        {Kind::Ability, nullptr, "All"},
        {Kind::Ability, "", "All"},
        {Kind::Ability, "All", "All"},
        {Kind::Ability, "ProjectorApp", "ProjectorApp"},
        {Kind::Event, nullptr, "All"},
        {Kind::Event, "", "Business_"},
        {Kind::Event, "All", "All"},
        {Kind::Event, "MeetingApp", "Business_MeetingApp"},
        {Kind::Event, "ALL", "Business_ALL"},
        {Kind::Query, nullptr, "All"},
        {Kind::Query, "", "Business_"},
        {Kind::Query, "All", "Business_All"},
        {Kind::Query, "Platform", "Business_Platform"},
    };
    for (const auto& row : rows) {
        // A null name is swapped for "(none)" because appending a null pointer to a std::string is
        // undefined behaviour.
        SCOPED_TRACE(std::string(KindName(row.kind)) + " / " + (row.name ? row.name : "(none)"));
        auto session = Make(row.kind);
        // The call goes through a Session pointer, so the rows for Event and Query also check that
        // their own receiver rules apply when the caller knows just the base type.
        Session& returned = session->SetReceiver(row.name);
        EXPECT_EQ(&returned, session.get());
        EXPECT_EQ(session->GetReceiver(), row.receiver);
        EXPECT_TRUE(session->Request().Value()["Receiver"].isString());
    }
}

TEST(Session, FreshRequestMembers)
{
    // regex_match must cover the whole text, so the id is the sender followed by exactly six
    // digits, with nothing after them.
    const std::regex sessionId("Business_RUrazeApp[0-9]{6}");
    const std::regex sequence("SEQ[0-9]{6}");
    struct Row
    {
        Kind kind;
        const char* reqType; // nullptr: none
    };
    const Row rows[] = {
        {Kind::Base, nullptr}, {Kind::Event, "Event"}, {Kind::Query, "Query"}, {Kind::Ability, "Ability"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(KindName(row.kind));
        Parameter parameter;
        parameter.SetValue("Action", "Show");
        auto session = Make(row.kind, "Business_RUrazeApp", parameter);
        parameter.SetValue("Action", "Hide"); // the request holds its own copy

        // The names are in alphabetical order because getMemberNames walks a sorted map. "ReqType"
        // belongs between "Parameter" and "Sender", hence the insertion at index 2. Receiver,
        // NeedResponse and Timeout are absent until their setters run.
        std::vector<std::string> expected = {"MsgType", "Parameter", "Sender", "Sequence", "SessionId"};
        if (row.reqType)
            expected.insert(expected.begin() + 2, "ReqType");
        EXPECT_EQ(Members(*session), expected);

        const Package& request = session->Request();
        EXPECT_EQ(request.GetSender(), "Business_RUrazeApp");
        EXPECT_EQ(request.GetMsgType(), "Request");
        EXPECT_TRUE(std::regex_match(request.GetSessionId(), sessionId)) << request.GetSessionId();
        EXPECT_TRUE(std::regex_match(request.GetSequence(), sequence)) << request.GetSequence();
        EXPECT_EQ(request.GetParameter().ToString(), R"({"Action":"Show"})");
        if (row.reqType) {
            EXPECT_EQ(request.GetReqType(), row.reqType);
        }

        // The default of 5 is readable although the request has no Timeout member yet. It doesn't
        // make the session block; that takes a call of SetTimeout.
        EXPECT_EQ(session->Timeout(), 5);
        EXPECT_FALSE(session->IsBlocked());
        EXPECT_TRUE(session->GetResponse().IsEmpty());
    }
}

TEST(Session, DefaultParameterGivesANullPayload)
{
    Event event("S", Parameter(), {});
    EXPECT_TRUE(event.Request().Value()["Parameter"].isNull());
    EXPECT_TRUE(event.Request().IsMember("Parameter"));
}

TEST(Session, SessionIdAndSequenceAreDrawnSeparately)
{
    // Two draws of six digits from 899999 values: in 20 sessions the two
    // numbers of one session agree only by chance.
    int same = 0;
    for (int i = 0; i < 20; ++i) {
        // The empty sender leaves the session id as bare digits. Cutting the three letters off the
        // sequence, "SEQ482913" to "482913", makes the two directly comparable.
        Event event("", Parameter(), {});
        if (event.Request().GetSessionId() == event.GetSequence().substr(3))
            ++same;
    }
    // One chance match is tolerated, so the test fails just when at least two of the 20 sessions
    // agree.
    EXPECT_LT(same, 2);
}

TEST(Session, QueryAndAbilityTakeAGivenSessionId)
{
    // A given id is used as it stands, with no sender before it and no digits after it. An empty
    // string counts as given; null is what makes the constructor draw an id.
    Query withId("S", "abc", Parameter());
    EXPECT_EQ(withId.Request().GetSessionId(), "abc");
    Query emptyId("S", "", Parameter());
    EXPECT_EQ(emptyId.Request().GetSessionId(), "");
    Query noId("S", nullptr, Parameter());
    EXPECT_TRUE(std::regex_match(noId.Request().GetSessionId(), std::regex("S[0-9]{6}")));

    Ability ability("S", "ctx42", Parameter());
    EXPECT_EQ(ability.Request().GetSessionId(), "ctx42");
    EXPECT_EQ(ability.Request().GetReqType(), "Ability");
}

TEST(Session, SettersWriteTheRequestAndChain)
{
    Event event("S", Parameter(), {});
    Session& chained = event.SetSender("Other")
                           .SetReceiver("MeetingApp")
                           .SetNeedResponse(true)
                           .SetMsgType("Response")
                           .SetReqType("X");
    // Comparing addresses shows that the chain worked on the event itself and not on a copy, which
    // would have left the request unchanged.
    EXPECT_EQ(&chained, &event);
    event.SetSessionId("sid");
    // A const reference to the live value: its operator[] reads a missing name as null and doesn't
    // add it, and later setter calls stay visible through it.
    const Json::Value& v = event.Request().Value();
    EXPECT_EQ(v["Sender"].asString(), "Other");
    EXPECT_EQ(v["Receiver"].asString(), "Business_MeetingApp");
    EXPECT_TRUE(v["NeedResponse"].isBool());
    EXPECT_TRUE(event.GetNeedResponse());
    EXPECT_EQ(v["MsgType"].asString(), "Response");
    EXPECT_EQ(v["ReqType"].asString(), "X");
    EXPECT_EQ(v["SessionId"].asString(), "sid");
    event.SetNeedResponse(false);
    EXPECT_FALSE(event.GetNeedResponse());
}

TEST(Session, TimeoutIsAnUnsignedMemberAndBlocks)
{
    Event event("S", Parameter(), {});
    event.SetTimeout(3);
    EXPECT_TRUE(event.IsBlocked());
    EXPECT_EQ(event.Timeout(), 3);
    // Json::Value keeps signed and unsigned integers as distinct types, so a setter that stored a
    // plain int would fail here even though asUInt gave 3.
    EXPECT_EQ(event.Request().Value()["Timeout"].type(), Json::uintValue);
    EXPECT_EQ(event.Request().Value()["Timeout"].asUInt(), 3u);

    event.SetTimeout(0);
    EXPECT_FALSE(event.IsBlocked());
    // Zero switches blocking off but keeps the member in the text that is sent, rather than
    // removing it.
    EXPECT_EQ(event.Request().ToString().find("\"Timeout\":0") != std::string::npos, true);

    // Since the member is unsigned, a -2 converted without the clamp would become 4294967294 in 32
    // bits.
    event.SetTimeout(-2); // no meaning: counts as 0
    EXPECT_FALSE(event.IsBlocked());
    EXPECT_EQ(event.Timeout(), 0);
    EXPECT_EQ(event.Request().Value()["Timeout"].asUInt(), 0u);
}

TEST(Session, StartTimeIsTakenAtConstruction)
{
    // Readings taken before and after bracket the construction, so the check needs no tolerance
    // for a slow machine. Both bounds are inclusive because the three readings may fall in the
    // same millisecond.
    const std::uint64_t before = Session::NowMs();
    Event event("S", Parameter(), {});
    const std::uint64_t after = Session::NowMs();
    EXPECT_GE(event.StartTime(), before);
    EXPECT_LE(event.StartTime(), after);
}

TEST(Session, ConversionGivesTheRequestItself)
{
    LogCapture capture(Level::Trace);
    Event event("S", Parameter(), {});
    // Binds to the request through the conversion operator; the value set through this reference
    // must then show up in Request().
    Package& request = event;
    request.SetValue("Extra", "1");
    EXPECT_EQ(event.Request().GetValueStr("Extra"), "1");
    EXPECT_EQ(&request, &event.Request());
    // TraceEnd compares the whole name, so the word "class" and the space before the ampersand are
    // part of the expected text. The closing record carries no value here, unlike Wait's "True" or
    // "False".
    auto end = TraceEnd(capture, "ZivovaZeruz::Session::operator class ZivovaZeruz::Package &");
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->unit, "Session");
    EXPECT_EQ(end->text, "");
}

TEST(SessionWait, NotBlockedReturnsFalseAtOnce)
{
    LogCapture capture(Level::Trace);
    Event event("S", Parameter(), {});
    EXPECT_FALSE(event.Wait()); // never given a time-out
    event.SetTimeout(0);
    EXPECT_EQ(event.Request().Value()["Timeout"].asUInt(), 0u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.Wait());
    // The limit lies below 1250 ms, the length of a wait with a time-out of one second, so even
    // the shortest real wait would fail it.
    EXPECT_LT(ElapsedMs(start), 1000);
    // One line for each of the two Wait calls: a session without a time-out and one with a
    // time-out of 0 take the same path.
    EXPECT_EQ(capture.Count(Level::Info, "Session is not blocked."), 2u);
    EXPECT_FALSE(capture.ContainsPrefix(Level::Info, "Start wait response"));
    auto end = TraceEnd(capture, "ZivovaZeruz::Session::Wait");
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->text, "False");
}

TEST(SessionWait, TimesOutAfterOneAndAQuarterOfTheTimeout)
{
    LogCapture capture(Level::Trace);
    int called = 0;
    Event event("S", Parameter(), [&](const Package&, const Parameter&) { ++called; });
    event.SetTimeout(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.Wait());
    const auto elapsed = ElapsedMs(start);
    // The wait lasts 1 s * 1000 * 1.25 = 1250 ms. The lower bound allows 50 ms of timer slack yet
    // still rules out a wait of just 1000 ms; the upper bound leaves room for a busy machine.
    EXPECT_GE(elapsed, 1200);
    EXPECT_LT(elapsed, 3000);

    // A late answer finds nobody waiting and goes to the callback.
    event.SetResponse(Answer(event.GetSequence()));
    // The expired wait has cleared the waiting state, although the session still has its time-out
    // of 1. The answer therefore runs the callback instead of signalling an event that nobody
    // would collect.
    event.ProcessResponse();
    EXPECT_EQ(called, 1);

    EXPECT_TRUE(capture.Contains(Level::Warn, "Waiting for response timeout."));
    bool started = false;
    // The line holds eight hexadecimal digits that vary from run to run, so the test searches by
    // pattern instead of comparing fixed text.
    for (const auto& line : capture.Lines()) {
        if (line.level == Level::Info &&
            std::regex_match(line.text, std::regex("Start wait response: Event: [0-9A-F]{8} \\| 1250 ms"))) {
            started = true;
            EXPECT_EQ(line.unit, "Session");
            EXPECT_EQ(line.function, "ZivovaZeruz::Session::Wait");
        }
    }
    EXPECT_TRUE(started);
    auto end = TraceEnd(capture, "ZivovaZeruz::Session::Wait");
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->text, "False");
}

TEST(SessionWait, ResponseBeforeWaitIsNotLost)
{
    LogCapture capture(Level::Trace);
    int called = 0;
    Event event("S", Parameter(), [&](const Package&, const Parameter&) { ++called; });
    // SetTimeout already puts the session in the waiting state, before Wait is called.
    // ProcessResponse thus signals the event and skips the callback, and the signal stays set
    // until Wait picks it up.
    event.SetTimeout(5);
    // The transfer thread answers between the send and the wait.
    event.SetResponse(Answer(event.GetSequence()));
    event.ProcessResponse();
    EXPECT_EQ(called, 0);
    EXPECT_TRUE(capture.Contains(Level::Debug, "Session is waitting."));
    EXPECT_TRUE(capture.Contains(Level::Debug, "Set event."));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(event.Wait());
    EXPECT_LT(ElapsedMs(start), 3000); // well short of the 6250 ms wait
    EXPECT_EQ(event.GetResponse().GetSequence(), event.GetSequence());
    auto end = TraceEnd(capture, "ZivovaZeruz::Session::Wait");
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->text, "True");
    EXPECT_TRUE(capture.ContainsPrefix(Level::Info, "Start wait response: Event: "));
}

TEST(SessionWait, ResponseDuringWaitWakesIt)
{
    LogCapture capture(Level::Debug);
    auto session = std::make_shared<Event>("S", Parameter(), ResponseCallback{});
    session->SetTimeout(5);
    std::thread transfer([&] {
        ASSERT_TRUE(WaitStarted(capture));
        session->SetResponse(Answer(session->GetSequence()));
        session->ProcessResponse();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(session->Wait());
    EXPECT_LT(ElapsedMs(start), 6000);
    transfer.join();
    EXPECT_EQ(session->GetResponse().GetResult(), "Success");
}

// The transfer thread and the waiting caller race: the answer may land before
// or during the wait, never in between unseen. Both sides start together and
// each dawdles a different little while, so that both orders occur.
void Dawdle(int rounds)
{
    // Volatile forces each addition to take place; otherwise the loop has no visible effect and
    // could be removed, along with the delay. With at most 6 rounds the sum stays near 72 million,
    // which fits an int.
    volatile int sink = 0;
    for (int i = 0; i < rounds * 2000; ++i)
        sink = sink + i;
}

TEST(SessionWait, AnswerRacingTheWait)
{
    LogCapture capture(Level::Debug); // the log lines run in the race too
    // The remainders i % 7 and (i / 7) % 7 run through all 49 pairs of delays, so 500 iterations
    // cover each pair at least ten times. At i = 10 the transfer side dawdles 3 rounds and the
    // waiting side 1.
    for (int i = 0; i < 500; ++i) {
        std::atomic<int> called{0};
        auto session =
            std::make_shared<Event>("S", Parameter(), [&](const Package&, const Parameter&) { ++called; });
        session->SetTimeout(5);
        Package answer = Answer(session->GetSequence());
        std::atomic<bool> ready{false};
        std::atomic<bool> go{false};
        std::thread transfer([session, answer, &ready, &go, i] {
            ready.store(true);
            while (!go.load())
                std::this_thread::yield();
            Dawdle(i % 7);
            session->SetResponse(answer);
            session->ProcessResponse();
        });
        // Waiting for ready keeps the cost of starting the thread out of the race; both sides then
        // leave from the same flag.
        while (!ready.load())
            std::this_thread::yield();
        go.store(true);
        Dawdle((i / 7) % 7);
        const bool answered = session->Wait();
        // Joining comes before the assertions because a failed ASSERT returns at once, and
        // destroying a thread that is still joinable ends the process. It also makes the callback
        // count final.
        transfer.join();
        ASSERT_TRUE(answered) << "iteration " << i;
        // The answer must go to the wait alone. A count of 1 would mean that ProcessResponse took
        // the session for not waiting, although SetTimeout had armed it.
        ASSERT_EQ(called.load(), 0) << "iteration " << i;
        ASSERT_EQ(session->GetResponse().GetSequence(), session->GetSequence()) << "iteration " << i;
    }
}

TEST(SessionWait, SecondProcessResponseDeliversToTheCallback)
{
    LogCapture capture(Level::Debug);
    std::vector<std::string> delivered;
    std::vector<std::string> parameters;
    auto session =
        std::make_shared<Event>("S", Parameter(), [&](const Package& response, const Parameter& p) {
            delivered.push_back(response.GetSequence());
            parameters.push_back(p.ToString());
        });
    session->SetTimeout(1);
    std::thread transfer([session] {
        session->SetResponse(Answer(session->GetSequence()));
        session->ProcessResponse();
    });
    ASSERT_TRUE(session->Wait());
    transfer.join();
    EXPECT_TRUE(delivered.empty());

    // The successful wait has ended the waiting state but left the response in its slot, so the
    // same answer can now be handed to the callback without another SetResponse.
    session->ProcessResponse(); // what EventTrigger does after a successful wait
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], session->GetSequence());
    // The second argument comes from the response's parameter; the request's own is null in this
    // test.
    EXPECT_EQ(parameters[0], R"({"Status":"Idle"})");
    EXPECT_TRUE(capture.Contains(Level::Debug, "Session is not waitting."));
    EXPECT_TRUE(capture.Contains(Level::Info, "Process Response: " + session->GetResponse().ToString()));
}

TEST(SessionWait, AnswerAfterTheWaitEndedGoesToTheCallback)
{
    int called = 0;
    Event event("S", Parameter(), [&](const Package&, const Parameter&) { ++called; });
    event.SetTimeout(1);
    // The time-out must be set first: without it Wait would return false as not blocked, and the
    // end of a real wait would go untested.
    event.Cancel(); // ends the wait at once; afterwards nobody waits, as after a time-out
    EXPECT_FALSE(event.Wait());
    event.SetResponse(Answer(event.GetSequence()));
    event.ProcessResponse();
    EXPECT_EQ(called, 1);
}

TEST(Session, AnswerWithNobodyWaitingAndNoCallbackIsDropped)
{
    LogCapture capture(Level::Debug);
    Query query("S", nullptr, Parameter());
    Package answer = Answer(query.GetSequence());
    query.SetResponse(answer);
    query.ProcessResponse();
    EXPECT_TRUE(capture.Contains(Level::Debug, "Session is not waitting."));
    const std::string text = query.GetResponse().ToString();
    EXPECT_TRUE(
        capture.Contains(Level::Warn, "Call back function was not set, response message drop: " + text));
    EXPECT_EQ(query.GetResponse().GetResult(), "Success");
    EXPECT_EQ(&query.GetResponse().Value(), &answer.Value()); // the slot shares the stored package
}

TEST(Session, ProcessResponseTraceClosesEmpty)
{
    LogCapture capture(Level::Trace);
    Query query("S", nullptr, Parameter());
    // Runs without a SetResponse before it, so a missing answer and a missing callback are handled
    // together: a warning is logged and the call returns normally.
    query.ProcessResponse();
    auto end = TraceEnd(capture, "ZivovaZeruz::Session::ProcessResponse");
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->text, "");
    // An empty slot: reading its payload added a null "Parameter" first.
    EXPECT_TRUE(capture.Contains(
        Level::Warn, "Call back function was not set, response message drop: {\"Parameter\":null}"));
}

TEST(Session, CallbackExceptionReachesTheCaller)
{
    Event event("S", Parameter(),
                [](const Package&, const Parameter&) { throw std::runtime_error("from callback"); });
    event.SetResponse(Answer(event.GetSequence()));
    // The callback runs inside ProcessResponse on the calling thread, so its exception passes
    // straight out to whoever delivered the answer.
    EXPECT_THROW(event.ProcessResponse(), std::runtime_error);
}

TEST(Session, CallbackMayUseTheSession)
{
    std::string seen;
    // Declared before the session is built because the callback captures the pointer by reference.
    // It is still null while the constructor runs and is filled by the time ProcessResponse makes
    // the call.
    std::unique_ptr<Event> event;
    event = std::make_unique<Event>("S", Parameter(), [&](const Package&, const Parameter&) {
        seen = event->GetResponse().GetResult(); // takes the session's lock again
    });
    event->SetResponse(Answer(event->GetSequence()));
    // The callback has to run with the session's lock released; holding a non-recursive lock
    // across it would hang in GetResponse.
    event->ProcessResponse();
    EXPECT_EQ(seen, "Success");
}

TEST(SessionCancel, EndsACurrentWaitEarly)
{
    LogCapture capture(Level::Info);
    auto session = std::make_shared<Query>("S", nullptr, Parameter());
    session->SetTimeout(5);
    std::thread stopper([&] {
        ASSERT_TRUE(WaitStarted(capture));
        session->Cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(session->Wait());
    EXPECT_LT(ElapsedMs(start), 6000); // the wait itself would last 6250 ms
    stopper.join();
    EXPECT_TRUE(capture.Contains(Level::Warn, "Waiting for response cancelled: the plug-in stops."));
    EXPECT_FALSE(capture.Contains(Level::Warn, "Waiting for response timeout."));
}

TEST(SessionCancel, MakesAComingWaitReturnAtOnceEvenWithAnAnswer)
{
    LogCapture capture(Level::Info);
    Event event("S", Parameter(), {});
    event.SetTimeout(5);
    event.SetResponse(Answer(event.GetSequence()));
    event.ProcessResponse();
    // The answer has already been signalled, so without the cancel this wait would return true.
    // Cancel takes precedence over a stored answer and is remembered until Wait is called.
    event.Cancel();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.Wait());
    EXPECT_LT(ElapsedMs(start), 3000);
    EXPECT_EQ(capture.Count(Level::Warn, "Waiting for response cancelled: the plug-in stops."), 1u);
}

// The connection's reader hands a response over with DeliverToWaiter: it
// wakes a caller that waits (or is about to), and never runs the callback;
// a session nobody waits for any more is left to ProcessResponse, which runs
// the callback where it is called.
TEST(SessionHandOver, WakesAWaiterAndLeavesTheCallbackOfAGivenUpCall)
{
    enum class Before
    {
        Armed,       // sent, the caller not yet in Wait
        Waiting,     // the caller waits on another thread
        TimedOut,    // the caller's wait ran out
        Cancelled,   // the caller's wait was ended by the stop
        NeverBlocked // no answer was ever waited for
    };
    struct Row
    {
        const char* name;
        Before before;
        bool woken;
    };
    const Row rows[] = {
        {"armed", Before::Armed, true},
        {"waiting", Before::Waiting, true},
        {"timed out", Before::TimedOut, false},
        {"cancelled", Before::Cancelled, false},
        {"never blocked", Before::NeverBlocked, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture capture(Level::Debug);
        std::atomic<int> called{0};
        auto session =
            std::make_shared<Event>("S", Parameter(), [&](const Package&, const Parameter&) { ++called; });
        session->SetTimeout(row.before == Before::NeverBlocked ? 0 : 1);
        std::optional<bool> waited;
        std::thread caller;
        if (row.before == Before::Waiting) {
            caller = std::thread([&] { waited = session->Wait(); });
            ASSERT_TRUE(WaitStarted(capture));
        } else if (row.before == Before::TimedOut) {
            EXPECT_FALSE(session->Wait());
        } else if (row.before == Before::Cancelled) {
            session->Cancel();
            EXPECT_FALSE(session->Wait());
        }

        const Package answer = Answer(session->GetSequence());
        EXPECT_EQ(session->DeliverToWaiter(answer), row.woken);
        EXPECT_EQ(called.load(), 0); // never on the reader
        EXPECT_EQ(&session->GetResponse().Value(), &answer.Value());
        EXPECT_EQ(capture.Count(Level::Debug, "Set event."), row.woken ? 1u : 0u);
        for (const LogRecord& line : capture.Lines()) {
            if (line.text == "Session is waitting." || line.text == "Set event.") {
                EXPECT_EQ(line.unit, "Session");
                EXPECT_EQ(line.function, "ZivovaZeruz::Session::ProcessResponse");
            }
        }

        if (row.before == Before::Armed)
            waited = session->Wait(); // the pending signal ends it at once
        if (caller.joinable())
            caller.join();
        if (row.woken) {
            EXPECT_EQ(waited, std::optional<bool>(true));
            continue;
        }
        // Where the transfer thread takes over: the callback gets the answer.
        session->ProcessResponse();
        EXPECT_EQ(called.load(), 1);
        EXPECT_TRUE(capture.Contains(Level::Debug, "Session is not waitting."));
    }
}
