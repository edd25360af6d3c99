// One outgoing request of the plug-in and the wait for its answer.
//
// The caller builds a session, sends its request and, when it wants an answer,
// blocks in Wait(). The transfer thread stores the answer (or a local time-out
// failure) with SetResponse and calls ProcessResponse, which wakes the waiter
// or, when nobody waits, hands the answer to the callback. An answer handed
// over after the request was sent but before Wait began is not lost: that Wait
// returns true at once.
#pragma once

#include "framework/message/Package.h"
#include "framework/message/Parameter.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace ZivovaZeruz {

using ResponseCallback = std::function<void(const Package& response, const Parameter& parameter)>;

class Session
{
public:
    Session(const char* sender, const Parameter& parameter, ResponseCallback callback);
    virtual ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    virtual Session& SetSender(const char* name);
    virtual Session& SetReceiver(const char* name); // name may be null
    virtual Session& SetNeedResponse(bool flag);
    virtual Session& SetMsgType(const char* text);
    virtual Session& SetReqType(const char* text);
    virtual Session& SetTimeout(int seconds); // not negative; non-zero makes the session blocked

    void SetSessionId(const std::string& text);

    std::string GetSequence() const;
    std::string GetReceiver() const;
    bool GetNeedResponse() const;

    // The request package; changes through it change the request.
    operator Package&();
    Package& Request() { return m_request; }
    const Package& Request() const { return m_request; }

    void SetResponse(Package response);
    Package GetResponse() const;
    // The stored response is the plug-in's own time-out failure, made when
    // no answer came in time, rather than a peer's answer.
    void SetTimedOut();
    bool TimedOut() const;

    std::uint64_t StartTime() const { return m_startTime; }
    int Timeout() const { return m_timeout; }
    bool IsBlocked() const;

    // Blocks the calling thread for up to time-out x 1.25 s. True when an
    // answer was handed over (before or during the wait). Called at most once.
    bool Wait();

    // Delivers the stored response: wakes a waiter, or runs the callback on
    // this thread when nobody waits (any more). Exceptions of the callback
    // reach the caller.
    void ProcessResponse();

    // Stores the response and wakes the caller that waits for it, or that
    // is about to (its Wait then returns at once), as ProcessResponse does.
    // Never runs the callback: when nobody waits any more (the wait gave up,
    // or the session never blocked), it returns false with the response
    // stored, and ProcessResponse, on a thread that may run the callback,
    // delivers it. For the connection's reader, which must never run one.
    bool DeliverToWaiter(const Package& response);

    // Ends the current wait at once, and makes every later Wait return false
    // at once, even when an answer is pending (the plug-in is stopping). Any
    // thread.
    void Cancel();

    // The monotonic millisecond tick the sessions use.
    static std::uint64_t NowMs();

protected:
    Package m_request;

private:
    // Under m_mutex: signals a caller that waits or is about to, and says
    // so; false when nobody does.
    bool SignalWaiterLocked();

    enum class WaitState
    {
        NotBlocked,
        Armed,
        Waiting,
        Finished
    };

    int m_timeout = 5;
    ResponseCallback m_callback;
    mutable std::mutex m_mutex;
    std::condition_variable m_event;
    bool m_signalled = false; // auto-reset: consumed by Wait
    bool m_cancelled = false;
    bool m_timedOut = false;
    WaitState m_state = WaitState::NotBlocked;
    Package m_response;
    std::uint64_t m_startTime = 0;
};

class Event : public Session
{
public:
    Event(const char* sender, const Parameter& parameter, ResponseCallback callback);
    Session& SetReceiver(const char* name) override;
};

class Query : public Session
{
public:
    Query(const char* sender, const char* sessionId, const Parameter& parameter); // sessionId may be null
    Session& SetReceiver(const char* name) override;
};

class Ability : public Session
{
public:
    Ability(const char* sender, const char* sessionId, const Parameter& parameter); // sessionId may be null
};

} // namespace ZivovaZeruz
