// The base of every plug-in object: the sorting of what the router channel
// receives, the transfer thread, which watches the time-outs of the outgoing
// calls and delivers their answers, and the processing thread, which
// dispatches received requests to the handlers by "ReqType" and sends the
// answers. The requests received wait in a RequestQueue, the outgoing calls
// that wait for an answer in PendingCalls; both belong to the processor.
//
// Threads: both threads are owned by the processor and joined by
// StopProcessor. The channel's completion worker sorts each package as it is
// cut (the processor is the channel's ReceiveSink while the transfer thread
// runs), in arrival order: it drops what is not addressed to the plug-in or
// to "All", takes a response's pending call out of the request vector, and
// queues requests for the processing thread, those of one read together. It
// is the connection's only reader, so it never runs a response callback: it
// wakes a caller that waits for the matched response itself
// (Session::DeliverToWaiter), and hands the response of a call that nobody
// waits for any more to the transfer thread, which runs its callback;
// requests that arrive behind a response still on its way follow it through
// the transfer thread. Either way a response reaches its caller before a
// request that came after it is handled. The handlers (OnEvent, OnQuery,
// OnAbility and the named handlers of the event-process table) run on the
// processing thread, one request at a time. Time-out failures of outgoing
// requests are delivered on the transfer thread.
//
// Idle, neither thread wakes: the processing thread waits for a request or
// the stop without a time limit, and so does the transfer thread for a
// response to deliver while no outgoing call waits for an answer. A call pushed into the
// request vector wakes it, and it wakes when that call's time-out is due (at
// most 500 ms apart) until the vector is empty again; meanwhile the channel
// reads on past its receive bound, so that the answer is not stuck behind
// requests. Each received package carries its charge against the channel's
// receive bound (ReceivedCharge): the bytes are released when the last copy
// of the request is dropped, wherever that is, and count towards that
// thread's give-back. Each thread gives the allocator's free memory back at
// its own park point once it has freed enough (ThreadGiveBack); neither is
// woken for it, but a thread that parks owing a give-back not yet due parks
// only until it is due, once.
//
// Lifetime: the handlers are virtual, so a derived class must stop the
// threads (StopProcessor, or Plugin::Stop) in its own destructor; the base
// destructor runs only after the derived members are gone and stops them too
// late to protect those members.
#pragma once

#include "framework/message/Envelope.h"
#include "framework/message/Package.h"
#include "framework/message/Parameter.h"
#include "framework/plugin/CallRefusals.h"
#include "framework/plugin/PendingCalls.h"
#include "framework/plugin/RequestQueue.h"
#include "framework/session/Session.h"
#include "framework/transport/ReceiveSink.h"
#include "framework/transport/StopFlag.h"
#include "framework/transport/TransChannel.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ZivovaZeruz {

class ChannelReceiver;

// A named handler, with the shape of the request handlers.
using EventProcess =
    std::function<void(const Package& context, const Parameter& request, Parameter& response)>;

class Processor : private ReceiveSink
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

    // The request vector (PendingCalls), under the names the log gives it.
    bool PushRequest(std::shared_ptr<Session> session) { return m_pendingCalls.Push(std::move(session)); }
    void PopupLastRequest() { m_pendingCalls.PopLast(); }
    std::shared_ptr<Session> PopupRequest(const std::string& sequence)
    {
        return m_pendingCalls.Popup(sequence);
    }
    void CheckRequestTimeout() { m_pendingCalls.CheckTimeout(); }

    // The framed register record; name may be null (the own name is used).
    // Called by the transport's threads; reads only the name.
    std::string CreateRegisterPkg(const char* name);

    // The request queue (RequestQueue). EnqueueRequest is the sorting's;
    // DequeueRequest stays for a caller that takes one request at
    // a time, as the processing thread once did.
    void EnqueueRequest(const Package& request) { m_queue.Enqueue(request); }
    Package DequeueRequest() { return m_queue.Dequeue(); }

    // The turn-round of a request into its response (Envelope), under the
    // names the processor gives it.
    static Package BeginResponse(const Package& request) { return Envelope::BeginResponse(request); }
    static void CompleteResponse(const Package& request, Package& response)
    {
        Envelope::CompleteResponse(request, response);
    }

    // Dispatches one request to its handler and records the outcome in the
    // response. False only for an "Ability" request while stopping (no
    // handler ran, nothing to answer).
    bool ProcessingFun(const Package& request, Package& response, std::string requestType);

protected:
    virtual void OnEvent(const Package& request, const Parameter& input, Parameter& output);
    virtual void OnQuery(const Package& request, const Parameter& input, Parameter& output);
    virtual void OnAbility(const Package& request, const Parameter& input, Parameter& output);

    // The plug-in's name: set before the threads start, read by them.
    const std::string& Name() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }

    // The log of the plug-in's own calls whose records the channel refused;
    // the transfer thread says its summaries when due, the stop the rest.
    CallRefusals& RefusedCalls() { return m_callRefusals; }

    // The stop flag, for the parts of the plug-in whose waits it ends.
    StopFlag& StopSignal() { return m_stop; }
    bool Stopping() const { return m_stop.IsSet(); }

    // Stores the handler an "Event" request with this "Action" reaches
    // instead of OnEvent. Any thread, also while the threads run.
    void StoreEventProcess(const std::string& action, EventProcess handler);

    // Starts the processing thread alone, on `channel` or on none (answers
    // then go nowhere), when it is not running yet: for a processor fed
    // through EnqueueRequest. StartProcessor starts it with the transfer
    // thread.
    void StartProcessingThread(std::shared_ptr<TransChannel> channel);

    // For the tests: runs on the processing thread each time it is about to
    // park, between the take that consumed the queue's signal and the wait.
    // Set before the thread starts.
    void SetRequestWaitWindowHook(std::function<void()> hook) { m_queue.SetWaitWindowHook(std::move(hook)); }

    // For the tests: how quick a handler must be, and how long at most an
    // answer is held back behind the next ones of its batch (500 us unless
    // set). Set before the threads start.
    void SetAnswerHoldBudget(std::chrono::microseconds budget) { m_answerHoldBudget = budget; }

    // Whether the calling thread is this processor's transfer or processing
    // thread.
    bool OnOwnThread() const;
    // Whether StopProcessor ran to its end: flag set, both threads joined.
    bool StopFinished();

private:
    void TransferThread(std::shared_ptr<TransChannel> channel);
    // One turn of the transfer loop: receive, sort, look at the time-outs.
    void TransferOne(ChannelReceiver& channel);
    void ProcessingThread(std::shared_ptr<TransChannel> channel);
    // Waits for what the transfer thread has to do: without a time limit
    // while no call waits for an answer and no summary of refused calls is
    // due, else until the earliest of those is due (within the channel's
    // 500 ms); the sorting wakes it for a response to deliver. Says the
    // summaries due. A package the channel still queues (no sink) is
    // returned for sorting here.
    Package ReceiveNext(ChannelReceiver& channel);
    // The oldest request of the batch, waiting for some when it is empty;
    // false when there is nothing to process (the loop looks at the flag).
    // Before it parks, it gives memory back when its thread owes it.
    bool NextRequest(std::deque<Package>& batch, Package& request);
    // The answers of a batch held back for one gathered write: since when
    // (none while nothing is), and whether any was in this batch, which
    // then ends with a flush.
    struct AnswerHold
    {
        std::optional<std::chrono::steady_clock::time_point> since;
        bool inBatch = false;
    };
    // `moreBehind`: further requests of the batch wait, so the response may
    // be held back for one gathered write with theirs (HoldOrSend).
    void ProcessOneRequest(const std::shared_ptr<TransChannel>& channel, const Package& request,
                           bool moreBehind, AnswerHold& hold);
    // Held back only behind a quick handler (`started` is when this
    // request's turn began), and not for long; otherwise sent at once.
    SendMode HoldOrSend(AnswerHold& hold, std::chrono::steady_clock::time_point started, bool moreBehind);
    // The dispatch of one "ReqType"; the response records the outcome.
    bool DispatchAbility(const Package& request, Package& response);
    void DispatchEvent(const Package& request, Package& response);
    // The handler stored for an "Event" request's "Action", or an empty one.
    EventProcess FindEventProcess(const Parameter& input) const;
    // The channel's sink, on its strand (or on the transfer thread for what
    // the channel queued before): each package in arrival order, then the
    // end of a read, which queues its requests at once.
    void Sort(Package&& package) noexcept override;
    void ReadDone() noexcept override;
    // Nothing more once the processor stops.
    bool Accepting() const noexcept override { return !m_stop.IsSet(); }
    // Copies of a package share its tree (and its charge).
    void SortPackage(const Package& package);
    void QueueReadRequests();
    // The transfer thread's part of the sorting: the responses handed over,
    // and the requests that came behind them, in order.
    void DeliverHandedOver();
    void DeliverResponse(const std::shared_ptr<Session>& session, const Package& response);
    void JoinThreads();

    std::string m_name;
    StopFlag m_stop;
    // The answers of a batch are held back for one gathered write only
    // behind handlers quicker than this, and for no longer than this since
    // the first one held: a slow handler never keeps the answers before it
    // waiting long.
    std::chrono::microseconds m_answerHoldBudget{500};
    RequestQueue m_queue;
    // The requests of the read being sorted (the sorting's own).
    std::vector<Package> m_readRequests;
    // What the sorting hands to the transfer thread: a response with its
    // call, or a request that came behind one (no call). While anything is
    // handed over and not yet delivered, requests go this way too.
    struct HandedOver
    {
        Package package;
        std::shared_ptr<Session> session;
    };
    std::mutex m_handOverLock;
    std::deque<HandedOver> m_handedOver;
    bool m_handingOver = false;
    // The channel the sorting wakes the transfer thread on; set while the
    // processor is its sink.
    TransChannel* m_sortingChannel = nullptr;
    PendingCalls m_pendingCalls{m_stop};
    CallRefusals m_callRefusals;

    std::map<std::string, EventProcess> m_eventProcesses;
    // Guards m_eventProcesses, so that a handler stored after the start
    // cannot race the processing thread's look-up.
    mutable std::mutex m_eventProcessesLock;

    std::thread m_transferThread;
    std::thread m_processingThread;
    // The ids of the two threads while they run (empty otherwise).
    std::atomic<std::thread::id> m_transferThreadId;
    std::atomic<std::thread::id> m_processingThreadId;
    // Set by the first StopProcessor, which alone raises the flag and wakes
    // the waiters.
    std::atomic<bool> m_stopRequested{false};
    // Serialises starting and joining the two threads.
    std::mutex m_joinLock;
};

} // namespace ZivovaZeruz
