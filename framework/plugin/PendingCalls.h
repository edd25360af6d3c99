// The request vector: the plug-in's outgoing requests that wait for an
// answer, at most kLimit at a time. An answer finds its request by
// "Sequence"; a request whose time-out passed is answered here with the
// local "Response timeout." failure; the stop sequence cancels every wait.
//
// Threads: pushed and popped by the thread making the outgoing call (a
// handler on the processing thread, or any thread of the host), which also
// runs the waiting hook; answers and time-out checks run on the transfer
// thread, which sets that hook; CancelAll runs in StopProcessor. Nothing here blocks but for the vector's
// own lock; no response callback runs under it, only the waiting hook.
#pragma once

#include "framework/session/Session.h"
#include "framework/transport/StopFlag.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ZivovaZeruz {

class PendingCalls
{
public:
    static constexpr std::size_t kLimit = 1;

    explicit PendingCalls(const StopFlag& stop) : m_stop(stop) {}
    PendingCalls(const PendingCalls&) = delete;
    PendingCalls& operator=(const PendingCalls&) = delete;

    // False when the vector is full. A session pushed once the stop flag is
    // set is cancelled first, so waiting for it returns false at once. Runs
    // the waiting hook on this thread, under the vector's lock.
    bool Push(std::shared_ptr<Session> session);
    // Drops the newest entry (the caller's own, when its sending failed or
    // its wait ran out); nothing when empty.
    void PopLast();
    // Takes the entry of this "Sequence" out; null when there is none.
    std::shared_ptr<Session> Popup(const std::string& sequence);
    // Answers every entry whose time-out passed with the local failure and
    // removes it. The answers are delivered after the lock is released, so a
    // response callback run from here may make the next outgoing call.
    void CheckTimeout();
    // Ends the wait of every entry (the plug-in stops).
    void CancelAll();

    // Whether a call waits for its answer now.
    bool HasWaiting() const;
    // How long until the earliest time-out is due (CheckTimeout answers it
    // then); nothing while no call waits.
    std::optional<std::chrono::milliseconds> UntilNextTimeout() const;
    // While it lives, `hook` runs whenever a call is pushed (on the pushing
    // thread, under the vector's lock, so it must not call back into the
    // vector): a thread that sleeps while nothing waits goes back to
    // watching the time-outs. Once the destructor returns the hook does not
    // run any more. One at a time.
    class WaitingHook
    {
    public:
        WaitingHook(PendingCalls& calls, std::function<void()> hook);
        ~WaitingHook();
        WaitingHook(const WaitingHook&) = delete;
        WaitingHook& operator=(const WaitingHook&) = delete;

    private:
        PendingCalls& m_calls;
    };

private:
    void SetWaitingHook(std::function<void()> hook);

    const StopFlag& m_stop;
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<Session>> m_sessions;
    std::function<void()> m_waitingHook;
};

} // namespace ZivovaZeruz
