// The processor's parts that need no channel: the register record, the
// request vector with its time-out answers and cancelled waits, and the
// dispatch of one request.
#include "devkit/loglib/LogCapture.h"
#include "framework/message/OrvaneException.h"
#include "framework/plugin/Processor.h"
#include "tests/unit/plugin/TestPlugin.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace ZivovaZeruz;
using RurazeLog::Level;
using RurazeLog::LogCapture;
using RurazeLog::LogRecord;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

// A processor whose name a test chooses.
class NamedProcessor : public Processor
{
public:
    explicit NamedProcessor(const std::string& name) { SetName(name); }
};

// Takes a framed record apart and returns its payload as JSON. The checks are EXPECTs because
// gtest's ASSERT cannot be used in a function that returns a value, so a malformed record is
// reported and parsing goes on.
Json::Value ParseRecord(const std::string& record)
{
    // "\n" length "\n" payload
    EXPECT_EQ(record.front(), '\n');
    std::size_t second = record.find('\n', 1);
    EXPECT_NE(second, std::string::npos);
    std::string payload = record.substr(second + 1);
    // The length is that of the payload alone, without the newlines: for "\n2\n{}" the second
    // newline is at index 2, the length text is the one character "2", and the payload has 2
    // bytes.
    EXPECT_EQ(record.substr(1, second - 1), std::to_string(payload.size()));
    Json::Value value;
    std::string errors;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(payload.data(), payload.data() + payload.size(), &value, &errors)) << errors;
    return value;
}

// Makes a session that expects an answer, which is what the request vector holds. The timeout is
// in seconds. The sequence is not set here: the event has one once constructed, and the tests look
// it up by that. Without a callback an empty one is passed.
std::shared_ptr<Session> MakeEvent(const char* receiver, int timeout, ResponseCallback callback = {})
{
    auto session = std::make_shared<Event>("Business_Tester", Parameter(), std::move(callback));
    session->SetReceiver(receiver);
    session->SetNeedResponse(true);
    session->SetTimeout(timeout);
    return session;
}

long long MsSince(steady_clock::time_point start)
{
    // The steady clock is not moved by changes of the system time, so the bounds the tests put on
    // waits hold.
    return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count();
}

} // namespace

TEST(Processor, RegisterPackageHasExactlyTheRegistrationMembers)
{
    LogCapture capture;
    NamedProcessor processor("Business_RUrazeApp");
    struct Case
    {
        const char* name;
        std::string sender;
    };
    // With a null name the record carries the processor's own name; a given name replaces it in
    // the Sender and also at the start of the SessionId.
    for (const Case& c : {Case{nullptr, "Business_RUrazeApp"}, Case{"Business_Other", "Business_Other"}}) {
        // Without this the trace of the first case would still be among the records when the
        // second one is checked.
        capture.Clear();
        Json::Value pkg = ParseRecord(processor.CreateRegisterPkg(c.name));
        std::set<std::string> keys;
        for (const std::string& key : pkg.getMemberNames())
            keys.insert(key);
        // Comparing whole sets catches an extra member as well as a missing one.
        EXPECT_EQ(keys, (std::set<std::string>{"Sequence", "Receiver", "SessionId", "Sender", "MsgType",
                                               "Timeout", "ReqType"}));
        EXPECT_EQ(pkg["Sender"].asString(), c.sender);
        EXPECT_EQ(pkg["Receiver"].asString(), "Platform");
        EXPECT_EQ(pkg["MsgType"].asString(), "Request");
        EXPECT_EQ(pkg["ReqType"].asString(), "RegTrace");
        EXPECT_TRUE(pkg["Timeout"].isInt());
        EXPECT_EQ(pkg["Timeout"].asInt(), 5);
        // Six digits of which the first is not zero, so a number from 100000 to 999999; the
        // SessionId has the same form after the sender's name.
        EXPECT_TRUE(std::regex_match(pkg["Sequence"].asString(), std::regex("SEQ[1-9][0-9]{5}")));
        EXPECT_TRUE(std::regex_match(pkg["SessionId"].asString(), std::regex(c.sender + "[1-9][0-9]{5}")));

        // The trace scope closes with the package's JSON text.
        Package text;
        // The parsed JSON is put into a package again so that both sides are written by the same
        // ToString. Comparing with the raw payload would also compare the formatting.
        text.Value() = pkg;
        bool traced = false;
        for (const LogRecord& r : capture.Records()) {
            if (r.kind == LogRecord::Kind::TraceEnd &&
                r.function == "ZivovaZeruz::Processor::CreateRegisterPkg")
                traced = r.text == text.ToString();
        }
        EXPECT_TRUE(traced);
    }
}

TEST(Processor, RequestVectorHoldsOnePendingRequest)
{
    LogCapture capture;
    NamedProcessor processor("Business_Tester");
    auto first = MakeEvent("MeetingApp", 5);
    auto second = MakeEvent("MeetingApp", 5);

    processor.PopupLastRequest(); // empty: nothing happens
    EXPECT_TRUE(processor.PushRequest(first));
    // The vector has one place. A refused push leaves the entry in it alone, as the lookup of the
    // first session below shows.
    EXPECT_FALSE(processor.PushRequest(second));
    EXPECT_TRUE(capture.Contains(Level::Info, "Request vector is full [1]."));

    // An unknown sequence gives null and removes nothing; the right one hands out the session and
    // removes it, so asking a second time gives null.
    EXPECT_EQ(processor.PopupRequest("SEQ-none"), nullptr);
    EXPECT_EQ(processor.PopupRequest(first->GetSequence()), first);
    EXPECT_EQ(processor.PopupRequest(first->GetSequence()), nullptr);

    EXPECT_TRUE(processor.PushRequest(second));
    // Removes the entry without needing its sequence, after which the place is free again, even
    // for a session that was in the vector before.
    processor.PopupLastRequest();
    EXPECT_EQ(processor.PopupRequest(second->GetSequence()), nullptr);
    EXPECT_TRUE(processor.PushRequest(first));
}

// Waits for the session on another thread while this one runs the time-out
// check, as the transfer thread would; the answer the wait ended with.
std::optional<Package> AwaitTimeoutAnswer(Processor& processor, const std::shared_ptr<Session>& session)
{
    // The async policy is needed: a deferred task would not start until get, and the loop below
    // would never see it become ready. The lambda's reference to the session stays valid because
    // get returns before this function does.
    std::future<bool> waited = std::async(std::launch::async, [&] { return session->Wait(); });
    auto start = steady_clock::now();
    // Checks about every 20 ms until the wait ends. The limit of 5000 ms keeps a request that
    // never expires from looping for ever; get then waits for the session's own wait to end.
    while (waited.wait_for(milliseconds(20)) != std::future_status::ready && MsSince(start) < 5000)
        processor.CheckRequestTimeout();
    // A wait that returned false had no answer, which the caller must be able to tell from an
    // empty package.
    if (!waited.get())
        return std::nullopt;
    return session->GetResponse();
}

TEST(Processor, ExpiredRequestIsAnsweredLocallyWithTheTimeoutFailure)
{
    NamedProcessor processor("Business_Tester");
    auto session = MakeEvent("MeetingApp", 1);
    // A fixed text in place of the session's own id, so that the answer can be checked for
    // carrying it over.
    session->SetSessionId("Conversation7");
    Package& request = *session;
    // The parameter is a bare string, which shows that the time-out answer keeps the request's
    // parameter whatever its kind.
    request.SetParameter(Parameter(Json::Value("kept")));
    ASSERT_TRUE(processor.PushRequest(session));

    processor.CheckRequestTimeout(); // not expired yet
    EXPECT_TRUE(session->GetResponse().IsEmpty());
    auto start = steady_clock::now();
    std::optional<Package> answer = AwaitTimeoutAnswer(processor, session);
    ASSERT_TRUE(answer);
    // The timeout is one second, but the start is taken after the push, so the bound is 900 ms to
    // leave room for the time already gone by then.
    EXPECT_GE(MsSince(start), 900);

    Package response = *answer;
    EXPECT_EQ(response.GetMsgType(), "Response");
    // The receiver was set as "MeetingApp"; the answer names it as the sender with the prefix.
    // Sender and receiver are swapped, as in an answer that came from the other side.
    EXPECT_EQ(response.GetSender(), "Business_MeetingApp");
    EXPECT_EQ(response.GetReceiver(), "Business_Tester");
    EXPECT_EQ(response.GetResult(), "Failure");
    EXPECT_EQ(response.GetErrCode(), "998");
    EXPECT_EQ(response.GetErrMsg(), "Response timeout.");
    EXPECT_EQ(response.GetSequence(), session->GetSequence());
    EXPECT_EQ(response.GetSessionId(), "Conversation7");
    EXPECT_EQ(response.GetValueStr("Parameter"), "kept");
    // The entry is gone: a late answer finds no session.
    EXPECT_EQ(processor.PopupRequest(session->GetSequence()), nullptr);
}

TEST(Processor, TimeoutAnswerWithoutSenderGoesToAll)
{
    NamedProcessor processor("Business_Tester");
    auto session = MakeEvent("MeetingApp", 1);
    Package& request = *session;
    // The constructor was given a sender, so it has to be taken out again to get a request that
    // has no one to answer to.
    request.Value().removeMember("Sender");
    ASSERT_TRUE(processor.PushRequest(session));
    std::optional<Package> answer = AwaitTimeoutAnswer(processor, session);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->GetReceiver(), "All");
}

TEST(Processor, TimeoutCallbackMayMakeTheNextWaitingRequest)
{
    // A session nobody waits for gets its time-out failure in its callback, on
    // the checking thread; the request vector is free again by then.
    NamedProcessor processor("Business_Tester");
    auto next = MakeEvent("MeetingApp", 5);
    std::promise<bool> pushed;
    // Runs inside CheckRequestTimeout on this thread. If the expired request were still in the
    // vector, or a lock on it still held, the push in here would be refused or block. A second
    // call would make set_value throw.
    auto unwatched = MakeEvent("MeetingApp", 0, [&](const Package& response, const Parameter&) {
        EXPECT_EQ(response.GetErrCode(), "998");
        pushed.set_value(processor.PushRequest(next));
    });
    ASSERT_TRUE(processor.PushRequest(unwatched));
    std::future<bool> result = pushed.get_future();
    auto start = steady_clock::now();
    while (result.wait_for(milliseconds(5)) != std::future_status::ready && MsSince(start) < 5000)
        processor.CheckRequestTimeout();
    // Checked before get, which would block for ever if the callback had never run.
    ASSERT_EQ(result.wait_for(milliseconds(0)), std::future_status::ready);
    EXPECT_TRUE(result.get());
    // The request pushed from the callback is still there: the check that was running did not
    // remove it along with the expired one.
    EXPECT_EQ(processor.PopupRequest(next->GetSequence()), next);
}

TEST(Processor, StopCancelsAPendingWaitAndEveryLaterOne)
{
    NamedProcessor processor("Business_Tester");
    auto pending = MakeEvent("MeetingApp", 5);
    ASSERT_TRUE(processor.PushRequest(pending));
    auto start = steady_clock::now();
    std::future<bool> waited = std::async(std::launch::async, [&] { return pending->Wait(); });
    // Stop whether or not the waiter has begun: both ways its wait ends.
    processor.StopProcessor();
    EXPECT_FALSE(waited.get());
    EXPECT_LT(MsSince(start), 3000); // the wait alone would take 6250 ms

    // Frees the one place in case the cancelled request still holds it, so that the next push can
    // succeed.
    processor.PopupLastRequest();
    auto later = MakeEvent("MeetingApp", 5);
    // A push after the stop is still accepted; it is the wait that ends at once, with false. The
    // bound of 3000 ms is well below the time a full wait takes.
    ASSERT_TRUE(processor.PushRequest(later));
    start = steady_clock::now();
    EXPECT_FALSE(later->Wait());
    EXPECT_LT(MsSince(start), 3000);
}

TEST(Processor, StopWithoutThreadsReturnsAndRepeats)
{
    NamedProcessor processor("Business_Tester");
    processor.StopProcessor();
    processor.StopProcessor();
    // Requests are still queued and taken in order, but an "Ability" is no
    // longer dispatched once stopping.
    Package ability;
    ability.SetValue("ReqType", "Ability");
    Package response = ability.Clone();
    // That nothing was dispatched shows in the return value, and the response is left without a
    // Result.
    EXPECT_FALSE(processor.ProcessingFun(ability, response, "Ability"));
    EXPECT_FALSE(response.IsMember("Result"));
}

TEST(Processor, DequeueGivesRequestsInOrderThenEmpty)
{
    NamedProcessor processor("Business_Tester");
    Package a;
    a.SetValue("Sequence", "SEQ1");
    Package b;
    b.SetValue("Sequence", "SEQ2");
    processor.EnqueueRequest(a);
    processor.EnqueueRequest(b);
    EXPECT_EQ(processor.DequeueRequest().GetSequence(), "SEQ1");
    EXPECT_EQ(processor.DequeueRequest().GetSequence(), "SEQ2");
    // An empty queue gives an empty package at once instead of blocking, so a caller has to check
    // for it.
    EXPECT_TRUE(processor.DequeueRequest().IsEmpty());
}

namespace {

// A processor whose processing thread runs without a channel (answers go
// nowhere) and whose handlers record the order of the requests they saw.
class QueueProcessor : public Processor
{
public:
    QueueProcessor() { SetName("Business_Tester"); }
    // The processing thread calls this class's OnEvent, which uses the mutex and the vector below.
    // It has to be stopped here, since those members are gone by the time the base class's
    // destructor runs.
    ~QueueProcessor() override { StopProcessor(); }

    void StartProcessing() { StartProcessingThread(nullptr); }
    void SetWaitWindowHookForTest(std::function<void()> hook) { SetRequestWaitWindowHook(std::move(hook)); }
    bool IsStopping() const { return Stopping(); }

    // Blocks until `count` requests were handled; their sequences in order.
    std::vector<std::string> WaitHandled(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        // There is no time limit, so a request that is never handled hangs the test. With ">=" the
        // wait also ends if more were handled than asked for, and the returned copy, made under
        // the lock, shows them.
        m_changed.wait(lock, [&] { return m_handled.size() >= count; });
        return m_handled;
    }

protected:
    void OnEvent(const Package& request, const Parameter&, Parameter&) override
    {
        {
            // The inner block releases the lock before the notification, so the woken waiter does
            // not run straight into a mutex that is still held.
            std::lock_guard lock(m_mutex);
            m_handled.push_back(request.GetSequence());
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_handled;
};

// Has no NeedResponse and no Sender: these requests exist to be handled in order, and the sequence
// is what tells them apart.
Package QueuedEvent(const std::string& sequence)
{
    Package request;
    request.SetValue("Sequence", sequence);
    request.SetValue("MsgType", "Request");
    request.SetValue("ReqType", "Event");
    request.SetValue("Receiver", "Business_Tester");
    return request;
}

} // namespace

// Requests queued back to back are taken without a wait; the signal raised
// for them is consumed with them, so no wake-up finds the queue empty.
TEST(Processor, RequestsQueuedBackToBackLeaveNoEmptyWakeUp)
{
    LogCapture capture;
    QueueProcessor processor;
    // All five are queued before the thread exists, so it finds them together and takes them one
    // after another.
    for (int i = 1; i <= 5; ++i)
        processor.EnqueueRequest(QueuedEvent("SEQ" + std::to_string(i)));
    processor.StartProcessing();
    processor.WaitHandled(5);
    // One more after the thread got through the first ones: it waits for it
    // (or finds it queued) and handles it after them.
    processor.EnqueueRequest(QueuedEvent("SEQ6"));
    std::vector<std::string> handled = processor.WaitHandled(6);
    // Stopped before the log is looked at, so that the thread's last round is included in the
    // count.
    processor.StopProcessor();

    EXPECT_EQ(handled, (std::vector<std::string>{"SEQ1", "SEQ2", "SEQ3", "SEQ4", "SEQ5", "SEQ6"}));
    // If the signal stayed raised after the requests were taken, the thread would wake once more,
    // find nothing and write this warning.
    EXPECT_EQ(capture.Count(Level::Warn, "No request information in the request queue"), 0u);
}

TEST(Processor, DequeueOfTheLastRequestConsumesTheSignal)
{
    LogCapture capture;
    QueueProcessor processor;
    processor.EnqueueRequest(QueuedEvent("SEQ1"));
    processor.EnqueueRequest(QueuedEvent("SEQ2"));
    // Both are taken on the test's own thread, so the signal they raised must be taken back by
    // DequeueRequest itself, not by the thread's waiting.
    EXPECT_EQ(processor.DequeueRequest().GetSequence(), "SEQ1");
    EXPECT_EQ(processor.DequeueRequest().GetSequence(), "SEQ2");
    // The thread starts on an empty queue whose signal was consumed: it
    // parks, and the next request is the first it sees.
    processor.StartProcessing();
    processor.EnqueueRequest(QueuedEvent("SEQ3"));
    EXPECT_EQ(processor.WaitHandled(1), (std::vector<std::string>{"SEQ3"}));
    processor.StopProcessor();
    EXPECT_EQ(capture.Count(Level::Warn, "No request information in the request queue"), 0u);
}

// The window between the take that consumes the queue's signal and the
// wait: a stop from another thread that falls into it ends the processing
// thread all the same, and StopProcessor returns.
TEST(Processor, StopInTheTakeThenWaitWindowEndsTheProcessingThread)
{
    LogCapture capture;
    QueueProcessor processor;
    std::future<void> stopper;
    std::promise<void> stopStarted;
    bool first = true;
    processor.SetWaitWindowHookForTest([&] {
        if (!first)
            return;
        first = false;
        // The stop is raised while this thread stands in the window; the
        // stopper then waits to join it.
        stopper = std::async(std::launch::async, [&] { processor.StopProcessor(); });
        while (!processor.IsStopping())
            std::this_thread::yield();
        stopStarted.set_value();
    });
    processor.EnqueueRequest(QueuedEvent("SEQ1"));
    processor.StartProcessing();
    EXPECT_EQ(processor.WaitHandled(1), (std::vector<std::string>{"SEQ1"}));
    stopStarted.get_future().wait();
    const bool joined = stopper.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!joined)
        processor.EnqueueRequest(QueuedEvent("SEQ2")); // only so that the test can end
    EXPECT_TRUE(joined);
}

namespace {

// Handlers that answer by what the input asks for, so that every way of
// leaving the "Parameter" (replaced, kept on a failure) is taken.
class AnsweringProcessor : public Processor
{
public:
    AnsweringProcessor() { SetName("Business_RUrazeApp"); }

protected:
    void Answer(const Parameter& input, Parameter& output)
    {
        // The object check comes first because JsonCpp's isMember must not be asked of an array or
        // a string, and such parameters are among the requests below. The throw comes before any
        // output is written, which leaves the failure case with nothing from the handler.
        if (input.Value().isObject() && input.Value().isMember("Throw"))
            throw OrvaneException("handler failed");
        // Echoing the input puts what the handler was given into the response, so a difference
        // between the two ways of building it would show in the text.
        output.SetValue("Echo", input);
        output.SetValue("Count", 3);
    }
    void OnEvent(const Package&, const Parameter& input, Parameter& output) override
    {
        Answer(input, output);
    }
    void OnQuery(const Package&, const Parameter& input, Parameter& output) override
    {
        Answer(input, output);
    }
    void OnAbility(const Package&, const Parameter& input, Parameter& output) override
    {
        Answer(input, output);
    }
};

Package ParsePackage(const std::string& text)
{
    Package package;
    EXPECT_TRUE(package.Parse(text).first) << text;
    return package;
}

// The response as a full copy of the request turned round, dispatched.
std::string OldResponse(Processor& processor, const std::string& text)
{
    Package request = ParsePackage(text);
    // The reference for the comparison: everything in the request, including members the framework
    // does not know and an old Result, is carried over before the dispatch.
    Package response = request.Clone();
    response.SetValue("MsgType", "Response");
    response.SetValue("Sender", request.GetReceiver());
    std::string sender = request.GetSender();
    // A request from "MeetingApp" is answered to "MeetingApp"; one with an empty sender is
    // answered to "All".
    response.SetValue("Receiver", sender.empty() ? std::string("All") : sender);
    // The return value is not used: a request that is not dispatched has a response text too, and
    // both ways must agree on it.
    processor.ProcessingFun(request, response, request.GetReqType());
    return response.Serialize();
}

std::string NewResponse(Processor& processor, const std::string& text)
{
    Package request = ParsePackage(text);
    // The order matters: the response is begun from the request, the handlers then write into it,
    // and it is completed from the request last, when it is known what they have written.
    Package response = Processor::BeginResponse(request);
    processor.ProcessingFun(request, response, request.GetReqType());
    Processor::CompleteResponse(request, response);
    return response.Serialize();
}

} // namespace

TEST(Processor, ResponseWithoutACopyOfTheRequestIsByteIdentical)
{
    AnsweringProcessor processor;
    // Ends with a comma, so each request that uses it must add at least one more member to be
    // valid JSON.
    const char* envelope = R"("SessionId":"S1","Sequence":"SEQ100200","MsgType":"Request","Timeout":5,)";
    // The requests vary what the two ways could treat differently: a missing or empty Sender, a
    // Parameter that is absent, null, an array or text, a request type in the wrong case or empty,
    // an ability for this processor or for another, a handler that throws, members already present
    // such as Result, and an object with nothing in it.
    const std::vector<std::string> requests = {
        std::string("{") + envelope +
            R"("Sender":"MeetingApp","Receiver":"Business_RUrazeApp","ReqType":"Event","NeedResponse":true,"Parameter":{"Action":"WindowShowed","Id":[1,2,{"x":null}]}})",
        std::string("{") + envelope +
            R"("Sender":"MeetingApp","Receiver":"Business_RUrazeApp","ReqType":"Event","NeedResponse":false,"Parameter":{"Action":"A"}})",
        std::string("{") + envelope +
            R"("Sender":"MeetingApp","Receiver":"All","ReqType":"Event","NeedResponse":true})",
        std::string("{") + envelope +
            R"("Receiver":"Business_RUrazeApp","ReqType":"Event","NeedResponse":true,"Parameter":null})",
        std::string("{") + envelope + R"("Sender":"","ReqType":"Query","Parameter":[1,"two",3.5]})",
        std::string("{") + envelope +
            R"("Sender":"M","ReqType":"Query","NeedResponse":true,"Parameter":"text"})",
        std::string("{") + envelope +
            R"("Sender":"M","ReqType":"Ability","NeedResponse":true,"Parameter":{"Actions":{"Business_RUrazeApp":{"Do":"it"}}}})",
        std::string("{") + envelope +
            R"("Sender":"M","ReqType":"Ability","NeedResponse":true,"Parameter":{"Actions":{"Other":{"Do":"it"}}}})",
        std::string("{") + envelope + R"("Sender":"M","ReqType":"Ability","NeedResponse":true})",
        std::string("{") + envelope +
            R"("Sender":"M","ReqType":"event","NeedResponse":true,"Parameter":{"k":"v"}})",
        std::string("{") + envelope + R"("Sender":"M","ReqType":"","Parameter":{}})",
        std::string("{") + envelope +
            R"("Sender":"M","ReqType":"Event","NeedResponse":true,"Parameter":{"Throw":1}})",
        std::string("{") + envelope +
            R"("Sender":"M","ReqType":"Query","NeedResponse":true,"Parameter":{"Throw":1,"deep":{"a":[{"b":"\u4e2d"}]}},"Extra":{"z":1},"Result":"old"})",
        R"({"ReqType":"Event","NeedResponse":1,"Parameter":{"a":1}})",
        R"({})",
    };
    // Each side parses the text afresh, so neither sees what the other did to its request. The
    // serialized texts are compared, so the writing of the values counts too, not just their
    // meaning.
    for (const std::string& text : requests)
        EXPECT_EQ(NewResponse(processor, text), OldResponse(processor, text)) << text;
}

namespace {

// The begin and the end of every ProcessingFun scope in the capture.
std::vector<std::pair<LogRecord, LogRecord>> ProcessingFunScopes(const LogCapture& capture)
{
    std::vector<std::pair<LogRecord, LogRecord>> scopes;
    std::optional<LogRecord> begin;
    for (const LogRecord& r : capture.Records()) {
        if (r.function != "ZivovaZeruz::Processor::ProcessingFun")
            continue;
        if (r.kind == LogRecord::Kind::TraceBegin)
            begin = r;
        else if (r.kind == LogRecord::Kind::TraceEnd && begin)
            scopes.emplace_back(*begin, r);
    }
    return scopes;
}

} // namespace

// A scope names where it closed at every exit: an exception that leaves
// ProcessingFun (a "NeedResponse" that is no boolean) closes it where it
// leaves, not on the line it opened on; a handler's OrvaneException is
// dispatch done ("True").
TEST(Processor, ProcessingFunScopeEndsWhereTheDispatchLeaves)
{
    struct Case
    {
        const char* request;
        bool raises;
        const char* endMessage;
    };
    const Case cases[] = {
        {R"({"Sender":"M","ReqType":"Event","NeedResponse":"yes","Parameter":{"a":1}})", true, ""},
        {R"({"Sender":"M","ReqType":"Ability","NeedResponse":"yes","Parameter":{"Actions":{"Business_RUrazeApp":{"a":1}}}})",
         true, ""},
        {R"({"Sender":"M","ReqType":"Event","NeedResponse":true,"Parameter":{"Throw":1}})", false, "True"},
        {R"({"Sender":"M","ReqType":"Query","NeedResponse":true,"Parameter":{"a":1}})", false, "True"},
    };
    for (const Case& c : cases) {
        LogCapture capture(Level::Trace);
        AnsweringProcessor processor;
        Package request = ParsePackage(c.request);
        Package response = Processor::BeginResponse(request);
        bool raised = false;
        try {
            processor.ProcessingFun(request, response, request.GetReqType());
        } catch (const std::exception&) {
            raised = true;
        }
        EXPECT_EQ(raised, c.raises) << c.request;
        const auto scopes = ProcessingFunScopes(capture);
        ASSERT_EQ(scopes.size(), 1u) << c.request;
        EXPECT_NE(scopes[0].second.line, scopes[0].first.line) << c.request;
        EXPECT_EQ(scopes[0].second.text, c.endMessage) << c.request;
    }
}

// The stopped "Ability" dispatch closes its scope without an end message.
TEST(Processor, StoppedAbilityDispatchClosesWithoutAnEndMessage)
{
    LogCapture capture(Level::Trace);
    AnsweringProcessor processor;
    processor.StopProcessor();
    Package request = ParsePackage(
        R"({"Sender":"M","ReqType":"Ability","NeedResponse":true,"Parameter":{"Actions":{"Business_RUrazeApp":{"a":1}}}})");
    Package response = Processor::BeginResponse(request);
    EXPECT_FALSE(processor.ProcessingFun(request, response, "Ability"));
    const auto scopes = ProcessingFunScopes(capture);
    ASSERT_EQ(scopes.size(), 1u);
    EXPECT_EQ(scopes[0].second.text, "");
    EXPECT_NE(scopes[0].second.line, scopes[0].first.line);
}
