// The requests received for this plug-in and not yet processed, with the
// auto-reset event that tells the processing thread of them.
//
// Threads: the transfer thread enqueues; the processing thread waits and
// takes; StopProcessor stops it from any thread. Only Wait blocks: it parks
// the processing thread, without a time limit, until a request is enqueued
// or Signal is called (either one since the last wait ended counts), or the
// queue is stopped. A request enqueued while the processing thread is busy
// raises the signal without a notify: the thread finds it when it next
// takes.
//
// The stop is not a signal: a take consumes the signal, and a stop raised as
// a signal just before that take would be consumed with it and leave the
// next wait parked for good. Stop is kept apart and never consumed, so that
// every wait after it, and the one that runs when it comes, ends.
#pragma once

#include "framework/message/Package.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace ZivovaZeruz {

class RequestQueue
{
public:
    RequestQueue() = default;
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    // Appends a request (it shares the JSON value) and raises the signal.
    void Enqueue(const Package& request);
    // The oldest request, an empty package when none waits; taking the last
    // one also consumes the signal, which was raised for requests now taken.
    // Kept beside the batch take for callers that want one request at a
    // time; the processing thread itself takes batches.
    Package Dequeue();
    // Moves every queued request behind those in `batch` and consumes the
    // signal; false when nothing was queued.
    bool TakeAll(std::deque<Package>& batch);

    // Frees every queued request, leaving the signal as it is (a wait it
    // should end still ends). For the thread that parsed them, at its end.
    void DropAll();

    // Raises the signal without a request: ends the current or next Wait.
    void Signal();
    // Ends the current Wait and every later one at once; nothing takes it
    // back. Any thread.
    void Stop();
    // Blocks until the signal is raised, then consumes it; false, at once,
    // when the queue is stopped (before or during the wait).
    bool Wait();
    // The same wait, ended also once `limit` has passed: for a thread that
    // owes a give-back of memory that is not due yet. True when the signal
    // ended it, false at the limit or the stop.
    bool WaitFor(std::chrono::milliseconds limit);

    // For the tests: runs at the start of every Wait, on the waiting thread,
    // before Wait looks at the signal or the stop. That is the window between
    // the take that consumed the signal and the wait. Set it before the
    // waiting thread starts.
    void SetWaitWindowHook(std::function<void()> hook) { m_waitWindowHook = std::move(hook); }

private:
    enum class WaitEnd
    {
        Signal,
        Stop,
        Limit
    };
    // Without a limit for nothing.
    WaitEnd WaitSignal(std::optional<std::chrono::milliseconds> limit);

    std::mutex m_lock;
    std::deque<Package> m_requests;
    std::condition_variable m_event;
    bool m_signalled = false;
    bool m_stopped = false;
    // The processing thread is parked in Wait: only then does an enqueue
    // notify.
    bool m_waiting = false;
    std::function<void()> m_waitWindowHook;
};

} // namespace ZivovaZeruz
