/*
 * Leads every handler into Act, which stores the call, wakes waiting tests and then carries out
 * the action that the input asks for. Outgoing calls that return are stored by Record, and
 * responses by the closure from RecordingCallback. The three lists share one mutex and one
 * condition variable; tests read them as copies or block in the WaitFor methods until a list has
 * reached a size.
 */
#include "tests/unit/plugin/TestPlugin.h"

#include "framework/message/OrvaneException.h"

#include <stdexcept>
#include <utility>

namespace RurazePluginTest {

using ZivovaZeruz::Package;
using ZivovaZeruz::Parameter;

namespace {

// The input's text member, or null when it has none (an absent receiver).
std::string TextOr(const Parameter& input, const char* key, bool& present)
{
    // `present` tells a missing or non-text member from an empty text, since both return an empty
    // string. The isObject test comes first because jsoncpp's member lookups are not meant for
    // arrays or plain values.
    const Json::Value& value = input.Value();
    present = value.isObject() && value.isMember(key) && value[key].isString();
    return present ? value[key].asString() : std::string();
}

} // namespace

TestPlugin::TestPlugin(std::vector<std::string> namedHandlers) : m_namedHandlers(std::move(namedHandlers)) {}

TestPlugin::~TestPlugin()
{
    // The lists and the mutex are destroyed right after this body, so the plug-in is stopped while
    // handlers and callbacks can still use them.
    Stop();
}

void TestPlugin::InitPlugin()
{
    for (const std::string& name : m_namedHandlers) {
        // The key is what follows the first '|': "A|B" gives "B". Without a '|', find returns
        // npos, and npos + 1 wraps to 0, so the whole name is the key.
        std::string key = name.substr(name.find('|') + 1);
        // `key` is captured by value because the loop's string ends with each pass, while the
        // handler is called later.
        SetEventProcess(name, [this, key](const Package& request, const Parameter& input, Parameter& output) {
            Act(key, request, input, output);
        });
    }
}

void TestPlugin::OnEvent(const Package& request, const Parameter& input, Parameter& output)
{
    Act("OnEvent", request, input, output);
}

void TestPlugin::OnQuery(const Package& request, const Parameter& input, Parameter& output)
{
    Act("OnQuery", request, input, output);
}

void TestPlugin::OnAbility(const Package& request, const Parameter& input, Parameter& output)
{
    Act("OnAbility", request, input, output);
}

void TestPlugin::Act(const std::string& handler, const Package& request, const Parameter& input,
                     Parameter& output)
{
    {
        // The call is recorded before any action, so a handler that throws is still counted. The
        // lock ends with this block because Record and the callbacks take the same mutex, which
        // must not be locked twice by one thread.
        std::lock_guard lock(m_mutex);
        m_calls.push_back({handler, request.Clone(), Parameter(input.GetJson()), std::this_thread::get_id()});
    }
    m_changed.notify_all();

    // Read without the inserting access, so that the echo is the input as given.
    bool hasAction = false;
    std::string action = TextOr(input, "Do", hasAction);
    if (action == "orvane")
        throw ZivovaZeruz::OrvaneException(input.GetValueStr("Text"));
    if (action == "runtime")
        throw std::runtime_error("not a framework exception");

    OutgoingResult outcome;
    outcome.call = action;
    outcome.thread = std::this_thread::get_id();
    bool hasReceiver = false;
    std::string to = TextOr(input, "To", hasReceiver);
    // The pointer refers into `to`, which has to live until the calls below return. A missing "To"
    // gives null, an empty one gives a pointer to an empty string.
    const char* receiver = hasReceiver ? to.c_str() : nullptr;
    // Only "query" and "ability" look at this flag; an "event" or "stop" with "Outcome" set takes
    // the ordinary path below.
    const bool reportOutcome = input.Value().isObject() && input.Value().isMember("Outcome");
    if (reportOutcome && (action == "query" || action == "ability")) {
        CallResult call;
        if (action == "query")
            call = QueryStatus(request, input.GetValueParam("Query"), input.GetValueInt("Timeout"));
        else
            call = CapabilityCall(request, input.GetValueParam("Call"), receiver);
        outcome.outcome = call.outcome;
        outcome.result = call.answer;
        output.SetValue("Outcome", OutcomeName(call.outcome));
        output.SetValue("Result", outcome.result);
        Record(outcome);
        return;
    }
    if (action == "query") {
        outcome.returned =
            QueryStatus(request, input.GetValueParam("Query"), outcome.result, input.GetValueInt("Timeout"));
    } else if (action == "event") {
        ZivovaZeruz::ResponseCallback callback;
        // Presence alone counts: "NoCallback" with any value, even false, leaves the callback
        // empty.
        if (!input.IsMember("NoCallback"))
            callback = RecordingCallback();
        outcome.returned = EventTrigger(request, input.GetValueParam("Event"), receiver, std::move(callback),
                                        input.GetValueInt("Timeout"));
    } else if (action == "stop") {
        Stop();
        outcome.returned = true;
    } else if (action == "ability") {
        bool withResult = !input.IsMember("NoResult");
        outcome.returned = CapabilityCall(request, input.GetValueParam("Call"), receiver,
                                          withResult ? &outcome.result : nullptr);
    } else {
        // The echo path returns without Record, and so do the two throwing actions, so
        // WaitForOutgoing does not count them.
        output.SetValue("Handler", handler);
        output.SetValue("Echo", input);
        return;
    }
    output.SetValue("Returned", outcome.returned ? "true" : "false");
    output.SetValue("Result", outcome.result);
    Record(outcome);
}

void TestPlugin::Record(const OutgoingResult& outcome)
{
    {
        std::lock_guard lock(m_mutex);
        m_outgoing.push_back(outcome);
    }
    m_changed.notify_all();
}

const char* TestPlugin::OutcomeName(CallOutcome outcome)
{
    switch (outcome) {
    case CallOutcome::NotSent:
        return "NotSent";
    case CallOutcome::Sent:
        return "Sent";
    case CallOutcome::Answered:
        return "Answered";
    case CallOutcome::Failed:
        return "Failed";
    case CallOutcome::TimedOut:
        return "TimedOut";
    case CallOutcome::Cancelled:
        return "Cancelled";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when an enumerator is added but not named here.
    return "unknown";
}

ZivovaZeruz::ResponseCallback TestPlugin::RecordingCallback()
{
    // The closure holds `this`, so the plug-in must outlive each use of it. The stored thread id
    // is that of whoever runs the callback.
    return [this](const Package& response, const Parameter& parameter) {
        {
            std::lock_guard lock(m_mutex);
            m_callbacks.push_back(
                {response.Clone(), Parameter(parameter.GetJson()), std::this_thread::get_id()});
        }
        m_changed.notify_all();
    };
}

std::vector<HandlerCall> TestPlugin::Calls() const
{
    std::lock_guard lock(m_mutex);
    // The returned copy is made before the lock is released, so a test can walk it while handlers
    // keep adding.
    return m_calls;
}

std::vector<CallbackCall> TestPlugin::Callbacks() const
{
    std::lock_guard lock(m_mutex);
    return m_callbacks;
}

std::vector<OutgoingResult> TestPlugin::Outgoing() const
{
    std::lock_guard lock(m_mutex);
    return m_outgoing;
}

// `items` must be one of the lists guarded by m_mutex, since the predicate reads its size under
// that lock. `count` is a total since construction, not a number of new entries: with three calls
// stored, waiting for three returns at once. A timeout returns false.
template <typename T>
bool TestPlugin::WaitForSize(const std::vector<T>& items, std::size_t count,
                             std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return items.size() >= count; });
}

bool TestPlugin::WaitForCalls(std::size_t count, std::chrono::milliseconds timeout) const
{
    return WaitForSize(m_calls, count, timeout);
}

bool TestPlugin::WaitForCallbacks(std::size_t count, std::chrono::milliseconds timeout) const
{
    return WaitForSize(m_callbacks, count, timeout);
}

bool TestPlugin::WaitForOutgoing(std::size_t count, std::chrono::milliseconds timeout) const
{
    return WaitForSize(m_outgoing, count, timeout);
}

std::thread::id TestPlugin::ProcessingThreadId() const
{
    std::lock_guard lock(m_mutex);
    // The id comes from the first recorded call, so a test that calls Act itself before any
    // handler ran gets its own thread's id. A default id stands for no thread.
    return m_calls.empty() ? std::thread::id() : m_calls.front().thread;
}

} // namespace RurazePluginTest
