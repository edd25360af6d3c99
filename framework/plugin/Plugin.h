// The base of a concrete plug-in: a Processor with a transport context to the
// router and a script engine. Initialize names it, loads its script, lets the
// derived class register its handlers (InitPlugin) and starts connecting;
// Start and Stop run and end its threads. The outgoing calls send events,
// status queries and capability calls, waiting for answers where they must.
//
// Lifetime: a derived plug-in that overrides the handlers must call Stop() in
// its own destructor. ~Plugin stops too, but it runs after the derived members
// are destroyed, while a handler could still be using them. Stop runs the
// whole stop sequence (Plugin.cpp): after it the threads are joined and the
// script engine and the transport are gone; the plug-in cannot be started
// again, and a later Stop or the destructor find nothing left to do.
#pragma once

#include "framework/plugin/Processor.h"
#include "framework/script/LuaScriptEngine.h"
#include "framework/session/Session.h"
#include "framework/transport/TransContext.h"

#include <atomic>
#include <memory>
#include <string>

namespace ZivovaZeruz {

class Plugin : public Processor
{
public:
    // How an outgoing call that may wait ended. The public calls report true
    // for every outcome but NotSent, so they cannot tell an answer from a
    // failure answer or a time-out; the overloads below can.
    enum class CallOutcome
    {
        NotSent,   // refused (the request vector is full, a query to itself) or its sending raised
        Sent,      // sent without waiting: no answer was wanted
        Answered,  // the receiver's "Success" answer came
        Failed,    // the receiver answered with anything but "Success"
        TimedOut,  // no answer in time: the local time-out failure came instead, or the wait ran out
        Cancelled, // the plug-in stopped while the call waited
    };
    struct CallResult
    {
        CallOutcome outcome = CallOutcome::NotSent;
        Parameter answer; // the "Parameter" of a "Success" answer; empty for every other outcome
    };

    Plugin();
    // Runs the stop sequence unless Stop ran it already.
    ~Plugin() override;

    // Runs on the host's thread; reports nothing. Sets the name, loads the
    // script from the configuration directory, calls InitPlugin and starts
    // connecting to the router in the background (it does not wait for it).
    void Initialize(const std::string& name, const std::string& address);
    // Starts the threads on the default channel; nothing without one.
    void Start();
    // Runs the stop sequence: blocks until both threads have ended (a pending
    // outgoing call of a handler stops waiting at once), then releases the
    // script engine and the transport. From a handler it ends the work and
    // wakes the waiters only; the host's Stop or the destructor finish it.
    void Stop();

    // The channel to the router; empty before Initialize and after Stop.
    std::shared_ptr<TransChannel> DefaultChannel() const;

    // Stores the handler under the text after the first "|" of the name (the
    // whole name when it has none); always true. An "Event" request whose
    // "Parameter" has that key as its text "Action" reaches this handler
    // instead of OnEvent, on the processing thread.
    bool SetEventProcess(const std::string& name, EventProcess handler);

    // Named functions of other applications are not carried out here: always
    // false, nothing sent, response untouched.
    bool CallFunction(const std::string& function, const Package& context, const Parameter& request,
                      Parameter& response);

    // The outgoing calls. They run on the calling thread and block it while
    // they wait (at most time-out x 1.25 s; at once when the plug-in stops).
    // receiver is an application name, "All" or null. Only one call that
    // waits for an answer can be pending at a time; a second one fails.
    // EventTrigger runs the callback on the calling thread when the answer
    // (or the local time-out failure) came while it waited.
    bool EventTrigger(const Package& context, const Parameter& parameter, const char* receiver,
                      ResponseCallback callback, int timeout);
    bool SendEvent(const char* receiver, Session& event, const ResponseCallback& callback);
    // Both fill the result only from a "Success" answer and leave it as it
    // was otherwise; they are written on the overloads below.
    bool QueryStatus(const Package& context, const Parameter& query, Parameter& result, int timeout);
    bool CapabilityCall(const Package& context, const Parameter& parameter, const char* receiver,
                        Parameter* result);

    // "conf", then "../conf" beside the host executable; empty when neither
    // exists. The ".." is kept in the text.
    std::string FindConfDirectory() const;
    // "Script_" + the name without a leading "Business_" + ".lua".
    std::string GetScriptFileName() const;

protected:
    // Runs in Initialize on the host's thread before any thread of the
    // plug-in exists: the place to call SetEventProcess.
    virtual void InitPlugin();

    // The waiting calls as the public ones make them (the same messages, the
    // same log lines), reporting how they ended. The capability call is the
    // one with a result object: it waits when the receiver names one
    // application and reports Sent for "All" or null.
    CallResult QueryStatus(const Package& context, const Parameter& query, int timeout);
    CallResult CapabilityCall(const Package& context, const Parameter& parameter, const char* receiver);

    // Owned through pointers so that the stop sequence releases them in its
    // own order; empty after it.
    std::unique_ptr<TransContext> m_transContext;
    std::unique_ptr<LuaScriptEngine> m_scriptEngine;

private:
    void Shutdown();
    // The capability call behind both overloads; answerWanted stands for a
    // result object given.
    CallResult SendCapability(const Package& context, const Parameter& parameter, const char* receiver,
                              bool answerWanted);
    // The lines a waiting call writes about its answer, under its own
    // function name: the answer's text behind `answered`, `failure` for an
    // answer other than "Success", `noAnswer` when the wait ended empty.
    struct AnswerLines
    {
        const char* function;
        const char* answered;
        void (*failure)(const Package& response);
        const char* noAnswer;
    };
    // Waits for the answer of the call pushed as `session` and says how it
    // ended; a wait that ended empty takes the call out of the vector.
    CallResult AwaitAnswer(Session& session, const AnswerLines& lines);
    // A call's record of `bytes` was refused by `channel`: said in full or
    // summed up (CallRefusals).
    void SayRefused(CallRefusals::Kind kind, std::size_t bytes, TransChannel& channel);
    // Reads the answer a waiting call was woken with.
    static CallOutcome OutcomeOfAnswer(const Session& session, const Package& response);
    // What a wait that ended without an answer means.
    CallOutcome OutcomeOfEmptyWait() const;

    std::atomic<bool> m_shutDown{false};
};

} // namespace ZivovaZeruz
