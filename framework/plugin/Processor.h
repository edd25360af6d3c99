// The base of every plug-in object: the transfer thread, which receives and
// sorts packages from the router channel, and the processing thread, which
// dispatches received requests to the handlers by "ReqType" and sends the
// answers. Also keeps the request vector of outgoing requests that wait for
// an answer.
//
// Threads: both threads are owned by the processor and joined by
// StopProcessor. The handlers (OnEvent, OnQuery, OnAbility and the named
// handlers of the event-process table) run on the processing thread, one
// request at a time. Responses and time-out failures of outgoing requests are
// delivered on the transfer thread.
//
// Lifetime: the handlers are virtual, so a derived class must stop the
// threads (StopProcessor, or Plugin::Stop) in its own destructor; the base
// destructor runs only after the derived members are gone and stops them too
// late to protect those members.
#pragma once

#include "framework/message/Package.h"
#include "framework/message/Parameter.h"
#include "framework/session/Session.h"
#include "framework/transport/StopFlag.h"
#include "framework/transport/TransChannel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ZivovaZeruz {

// A named handler, with the shape of the request handlers.
using EventProcess =
    std::function<void(const Package& context, const Parameter& request, Parameter& response)>;

class Processor
{
public:
    Processor();
    // Stops and joins both threads (see the lifetime note above). Should the
    // last owner let go on one of the processor's own threads, that thread
    // cannot join itself and is detached instead; it is past its loop then.
    virtual ~Processor();
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    // Starts the transfer and processing threads on the channel (those not
    // running yet). Called from the host's thread. The stop flag is never
    // cleared: after StopProcessor, threads started again end at once.
    void StartProcessor(std::shared_ptr<TransChannel> channel);

    // Sets the stop flag (which also ends the channel's receive wait and the
    // transport's timers), wakes the processing thread, cancels the wait of
    // every pending outgoing request, then joins both threads; each of these
    // once, whoever calls how often. Blocks until the request being processed
    // is done; with nothing to do it returns at once. Called from one of the
    // processor's own threads (a handler or a response callback) it does
    // everything but the joining, since a thread cannot wait for its own end;
    // the next call from outside joins them.
    void StopProcessor();

    // The request vector (at most m_requestLimit pending outgoing requests).
    // Any thread. A session pushed while the processor stops is cancelled
    // first, so waiting for it returns false at once.
    bool PushRequest(std::shared_ptr<Session> session);
    void PopupLastRequest();
    std::shared_ptr<Session> PopupRequest(const std::string& sequence);
    // Answers every pending request whose time-out passed with the local
    // "Response timeout." failure and removes it. The failures are delivered
    // after the request vector lock is released, so a response callback run
    // from here may make outgoing calls.
    void CheckRequestTimeout();

    // The framed register record; name may be null (the own name is used).
    // Called by the transport's threads; reads only the name.
    std::string CreateRegisterPkg(const char* name);

    // The request queue. EnqueueRequest is called by the transfer thread and
    // wakes the processing thread only when it is parked in its wait.
    // DequeueRequest takes the oldest request (an empty package when none
    // waits); taking the last one also consumes the pending signal, which
    // was raised for requests now taken.
    void EnqueueRequest(const Package& request);
    Package DequeueRequest();

    // The response to `request` before dispatch: every member of the request
    // but an object or array "Parameter", turned round ("MsgType" "Response", "Sender" and
    // "Receiver" swapped, "All" for an empty sender). The request's
    // "Parameter" is not copied here: the dispatch replaces it in every
    // answer but a failure, and CompleteResponse adds it to those.
    static Package BeginResponse(const Package& request);
    // Gives a response that the dispatch left without "Parameter" the
    // request's one, as a full copy of the request would have had it.
    static void CompleteResponse(const Package& request, Package& response);

    // Dispatches one request to its handler and records the outcome in the
    // response. False only for an "Ability" request while stopping (no
    // handler ran, nothing to answer).
    bool ProcessingFun(const Package& request, Package& response, std::string requestType);

protected:
    virtual void OnEvent(const Package& request, const Parameter& input, Parameter& output);
    virtual void OnQuery(const Package& request, const Parameter& input, Parameter& output);
    virtual void OnAbility(const Package& request, const Parameter& input, Parameter& output);

    void TransferThread(std::shared_ptr<TransChannel> channel);
    void ProcessingThread(std::shared_ptr<TransChannel> channel);

    // The handler stored for an "Event" request's "Action", or an empty one.
    EventProcess FindEventProcess(const Parameter& input) const;

    // Whether the calling thread is this processor's transfer or processing
    // thread.
    bool OnOwnThread() const;
    // Whether StopProcessor ran to its end: flag set, both threads joined.
    bool StopFinished();

    std::string m_name;
    StopFlag m_stop;
    std::thread m_transferThread;
    std::thread m_processingThread;
    std::vector<std::shared_ptr<Session>> m_requests;
    std::mutex m_requestsLock;
    unsigned m_requestLimit = 1;
    std::map<std::string, EventProcess> m_eventProcesses;
    // Guards m_eventProcesses, so that a handler stored after the start
    // cannot race the processing thread's look-up.
    mutable std::mutex m_eventProcessesLock;
    std::deque<Package> m_requestQueue;
    std::mutex m_requestQueueLock;
    // The auto-reset request event: signalled per enqueued request and by
    // StopProcessor. m_requestSignalled is guarded by m_requestQueueLock.
    std::condition_variable m_requestEvent;
    bool m_requestSignalled = false;
    // The processing thread is parked in its wait (guarded by the same
    // lock): only then does an enqueue notify.
    bool m_processingWaits = false;

private:
    void SignalRequestEvent();
    // True when the event was signalled within the time (and consumes it).
    bool WaitRequestEvent(std::chrono::milliseconds timeout);
    // Moves every queued request behind those in `batch` and consumes the
    // pending signal; false when nothing was queued.
    bool TakeRequests(std::deque<Package>& batch);
    // `moreBehind`: further requests of the batch wait, so the response can
    // go out in one gathered write with theirs.
    void ProcessOneRequest(const std::shared_ptr<TransChannel>& channel, const Package& request,
                           bool moreBehind);
    // False for a package that is not this plug-in's (foreign or malformed):
    // the transfer loop then skips the time-out check.
    bool SortPackage(TransChannel& channel, const Package& package);
    void DeliverResponse(const Package& response);
    void CancelPendingRequests();
    void JoinThreads();

    // Set by the first StopProcessor, which alone raises the flag and wakes
    // the waiters.
    std::atomic<bool> m_stopRequested{false};
    // Serialises starting and joining the two threads.
    std::mutex m_joinLock;
};

} // namespace ZivovaZeruz
