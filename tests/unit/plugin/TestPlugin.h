// A small plug-in for the framework's tests. Every handler records what it
// got (and on which thread) and then acts on its input's "Do" member:
//   "orvane"   raise OrvaneException with the input's "Text";
//   "runtime"  raise std::runtime_error;
//   "query"    QueryStatus with the input's "Query" and "Timeout";
//   "event"    EventTrigger to the input's "To" with a recording callback
//              (or without one when "NoCallback" is set) and "Timeout";
//   "ability"  CapabilityCall to the input's "To" with a result object
//              (without one when "NoResult" is set);
//   "stop"     Stop the plug-in from inside the handler;
//   anything else: the output gets "Handler" (which handler ran) and "Echo"
//   (the input).
// The outcome of an outgoing call is written into the output ("Returned",
// "Result") and recorded for the test. With "Outcome" set in the input, a
// query or capability call goes through the overload that reports how it
// ended, and the output gets "Outcome" (OutcomeName) and "Result" instead.
#pragma once

#include "framework/message/Package.h"
#include "framework/plugin/Plugin.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace RurazePluginTest {

struct HandlerCall
{
    std::string handler; // "OnEvent", "OnQuery", "OnAbility" or the key of a named handler
    ZivovaZeruz::Package request;
    ZivovaZeruz::Parameter input;
    std::thread::id thread;
};

struct CallbackCall
{
    ZivovaZeruz::Package response;
    ZivovaZeruz::Parameter parameter;
    std::thread::id thread;
};

struct OutgoingResult
{
    std::string call;
    bool returned = false;
    std::optional<ZivovaZeruz::Plugin::CallOutcome> outcome; // set by the reporting overloads only
    ZivovaZeruz::Parameter result;
    std::thread::id thread;
};

class TestPlugin : public ZivovaZeruz::Plugin
{
public:
    // Named handlers stored by InitPlugin through SetEventProcess.
    explicit TestPlugin(std::vector<std::string> namedHandlers = {});
    ~TestPlugin() override;

    // Both forms of the waiting calls, so that a test can also make them
    // from its own thread.
    using ZivovaZeruz::Plugin::CapabilityCall;
    using ZivovaZeruz::Plugin::QueryStatus;
    // Whether the calling thread is the transfer or the processing thread.
    using ZivovaZeruz::Processor::OnOwnThread;
    using ZivovaZeruz::Processor::SetAnswerHoldBudget;

    static const char* OutcomeName(CallOutcome outcome);

    std::vector<HandlerCall> Calls() const;
    std::vector<CallbackCall> Callbacks() const;
    std::vector<OutgoingResult> Outgoing() const;

    bool WaitForCalls(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    bool WaitForCallbacks(std::size_t count,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    bool WaitForOutgoing(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // The handlers' own actions, public for tests that call them directly.
    void Act(const std::string& handler, const ZivovaZeruz::Package& request,
             const ZivovaZeruz::Parameter& input, ZivovaZeruz::Parameter& output);
    ZivovaZeruz::ResponseCallback RecordingCallback();

    // The processing thread's id, known once a handler ran.
    std::thread::id ProcessingThreadId() const;

protected:
    void InitPlugin() override;
    void OnEvent(const ZivovaZeruz::Package& request, const ZivovaZeruz::Parameter& input,
                 ZivovaZeruz::Parameter& output) override;
    void OnQuery(const ZivovaZeruz::Package& request, const ZivovaZeruz::Parameter& input,
                 ZivovaZeruz::Parameter& output) override;
    void OnAbility(const ZivovaZeruz::Package& request, const ZivovaZeruz::Parameter& input,
                   ZivovaZeruz::Parameter& output) override;

private:
    void Record(const OutgoingResult& outcome);
    template <typename T>
    bool WaitForSize(const std::vector<T>& items, std::size_t count, std::chrono::milliseconds timeout) const;

    std::vector<std::string> m_namedHandlers;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<HandlerCall> m_calls;
    std::vector<CallbackCall> m_callbacks;
    std::vector<OutgoingResult> m_outgoing;
};

} // namespace RurazePluginTest
