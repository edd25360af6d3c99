#include "framework/plugin/Processor.h"

#include "framework/log/Log.h"
#include "framework/log/LogText.h"
#include "framework/message/OrvaneException.h"
#include "framework/message/ThreadGiveBack.h"
#include "framework/plugin/OwnThreadMark.h"
#include "framework/transport/ChannelReceiver.h"

#include <json/value.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

namespace ZivovaZeruz {

ZZ_LOG_UNIT("Processor");

namespace {

constexpr std::chrono::milliseconds kEmptyWakePause{3};

} // namespace

Processor::Processor() = default;

Processor::~Processor()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Processor::~Processor");
    // A plug-in has run its stop sequence by now; a processor of its own
    // stops here.
    if (!StopFinished())
        StopProcessor();
    // Only when the last owner let go on one of the processor's own threads
    // can a handle still be joinable here; that thread is past its loop and
    // cannot be joined by itself.
    if (m_transferThread.joinable())
        m_transferThread.detach();
    if (m_processingThread.joinable())
        m_processingThread.detach();
    ZZ_TRACE_CLOSE();
}

void Processor::OnEvent(const Package&, const Parameter&, Parameter&) {}

void Processor::OnQuery(const Package&, const Parameter&, Parameter&) {}

void Processor::OnAbility(const Package&, const Parameter&, Parameter&) {}

bool Processor::OnOwnThread() const
{
    const std::thread::id self = std::this_thread::get_id();
    return m_transferThreadId.load() == self || m_processingThreadId.load() == self;
}

void Processor::StartProcessor(std::shared_ptr<TransChannel> channel)
{
    if (!channel)
        return;
    {
        std::lock_guard lock(m_joinLock);
        if (!m_transferThread.joinable())
            m_transferThread = std::thread([this, channel] { TransferThread(channel); });
    }
    StartProcessingThread(std::move(channel));
}

void Processor::StartProcessingThread(std::shared_ptr<TransChannel> channel)
{
    std::lock_guard lock(m_joinLock);
    if (!m_processingThread.joinable())
        m_processingThread = std::thread([this, channel] { ProcessingThread(channel); });
}

void Processor::StopProcessor()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Processor::StopProcessor");
    if (!m_stopRequested.exchange(true)) {
        m_stop.Set();
        m_queue.Stop();
        m_pendingCalls.CancelAll();
    }
    if (OnOwnThread()) {
        ZZ_TRACE_CLOSE();
        return;
    }
    JoinThreads();
    // Refusals counted and not said yet are said now: nothing comes after.
    m_callRefusals.Flush();
    ZZ_TRACE_CLOSE();
}

void Processor::JoinThreads()
{
    std::lock_guard lock(m_joinLock);
    if (m_transferThread.joinable())
        m_transferThread.join();
    if (m_processingThread.joinable())
        m_processingThread.join();
}

bool Processor::StopFinished()
{
    std::lock_guard lock(m_joinLock);
    return m_stopRequested && !m_transferThread.joinable() && !m_processingThread.joinable();
}

void Processor::StoreEventProcess(const std::string& action, EventProcess handler)
{
    std::lock_guard lock(m_eventProcessesLock);
    m_eventProcesses[action] = std::move(handler);
}

void Processor::ProcessingThread(std::shared_ptr<TransChannel> channel)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Processor::ProcessingThread");
    OwnThreadMark mark(m_processingThreadId);
    // Requests taken from the queue in one go, processed one at a time in
    // arrival order; those left when the thread stops are never processed.
    std::deque<Package> batch;
    AnswerHold hold;
    while (!m_stop.IsSet()) {
        try {
            // Dropped at the end of the turn, however it ends: the last copy
            // of the request frees its tree and releases its bytes.
            Package request;
            if (NextRequest(batch, request))
                ProcessOneRequest(channel, request, !batch.empty(), hold);
        } catch (...) {
            ZZ_ERROR("Catch unknown exception.");
        }
        // The batch is done: what is still held back (its last request sent
        // no answer, or its answer was refused) leaves now, so that no
        // answer waits for company. After an answer sent at once, nothing
        // is left to write.
        if (hold.inBatch && batch.empty()) {
            hold = AnswerHold{};
            if (channel)
                channel->Flush();
        }
    }
    batch.clear();
    ZZ_TRACE_CLOSE();
}

bool Processor::NextRequest(std::deque<Package>& batch, Package& request)
{
    ZZ_FUNCTION("ZivovaZeruz::Processor::ProcessingThread");
    if (batch.empty() && !m_queue.TakeAll(batch)) {
        ThreadGiveBack& giveBack = ThreadGiveBack::ThisThread();
        giveBack.AtParkPoint();
        // A give-back owed and not yet due: the wait lasts until it is, and
        // the next look gives back.
        if (const std::optional<std::chrono::milliseconds> due = giveBack.UntilDue()) {
            m_queue.WaitFor(*due);
            return false;
        }
        // The take above consumed the signal, but never the queue's stop:
        // a stop raised before it, between it and the wait, or during the
        // wait ends the wait all the same.
        if (!m_queue.Wait() || m_stop.IsSet())
            return false;
        if (!m_queue.TakeAll(batch)) {
            ZZ_WARN("No request information in the request queue");
            m_stop.SleepFor(kEmptyWakePause);
            return false;
        }
    }
    if (m_stop.IsSet())
        return false;
    request = batch.front(); // shares the JSON value
    batch.pop_front();
    return true;
}

// One request: build the response, dispatch, answer when asked to. Returns to
// the loop, which looks at the stop flag again.
void Processor::ProcessOneRequest(const std::shared_ptr<TransChannel>& channel, const Package& request,
                                  bool moreBehind, AnswerHold& hold)
{
    ZZ_FUNCTION("ZivovaZeruz::Processor::ProcessingThread");
    const auto started = std::chrono::steady_clock::now();
    Package response = Envelope::BeginResponse(request);

    if (InfoEnabled())
        ZZ_INFO("Request: %s", WrittenText(request.ToString()).c_str());

    if (!ProcessingFun(request, response, request.GetReqType()))
        return;

    try {
        if (!Envelope::AsksForResponse(request))
            return;
        if (m_stop.IsSet())
            return;
        Envelope::CompleteResponse(request, response);
        if (InfoEnabled())
            ZZ_INFO("Response: %s", WrittenText(response.ToString()).c_str());
        if (channel && channel->HasConnection())
            channel->DoSend(response.Serialize(), HoldOrSend(hold, started, moreBehind));
    } catch (const OrvaneException& e) {
        ZZ_ERROR("Send response packet failed: %s", e.what());
    }
}

SendMode Processor::HoldOrSend(AnswerHold& hold, std::chrono::steady_clock::time_point started,
                               bool moreBehind)
{
    if (moreBehind) {
        const auto now = std::chrono::steady_clock::now();
        if (!hold.since)
            hold.since = now;
        if (now - started < m_answerHoldBudget && now - *hold.since < m_answerHoldBudget) {
            hold.inBatch = true;
            return SendMode::Hold;
        }
    }
    // Sent now, with whatever was held before it.
    hold.since.reset();
    return SendMode::WriteNow;
}

EventProcess Processor::FindEventProcess(const Parameter& input) const
{
    const Json::Value& value = input.Value();
    if (!value.isObject())
        return {};
    const Json::Value* action = Envelope::FindMember(value, "Action");
    if (!action || !action->isString())
        return {};
    std::lock_guard lock(m_eventProcessesLock);
    auto found = m_eventProcesses.find(action->asString());
    if (found == m_eventProcesses.end())
        return {};
    return found->second;
}

bool Processor::ProcessingFun(const Package& request, Package& response, std::string requestType)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Processor::ProcessingFun");
    try {
        if (requestType == "Ability") {
            if (!DispatchAbility(request, response)) {
                // Stopping: no handler ran, and the scope closes without an
                // end message.
                ZZ_TRACE_CLOSE();
                return false;
            }
        } else if (requestType == "Query") {
            Parameter output;
            OnQuery(request, request.GetParameter(), output);
            response.SetValue("Result", "Success");
            response.SetParameter(output);
        } else if (requestType == "Event") {
            DispatchEvent(request, response);
        } else {
            Envelope::SetFailure(response, "999", "Request type error.");
        }
    } catch (const OrvaneException& e) {
        Envelope::SetFailure(response, "999", e.what());
    } catch (...) {
        // Any other exception leaves for the processing loop; the scope
        // still names where it closed.
        ZZ_TRACE_CLOSE();
        throw;
    }
    ZZ_TRACE_END_BOOL(true);
    return true;
}

bool Processor::DispatchAbility(const Package& request, Package& response)
{
    if (m_stop.IsSet())
        return false;
    Parameter input = request.GetParameter().GetValueParam("Actions").GetValueParam(m_name);
    if (input.IsEmpty()) {
        Envelope::SetFailure(response, "999", "Action [" + m_name + "] is not defined");
        return true;
    }
    bool answer = request.GetNeedResponse();
    Parameter output;
    OnAbility(request, input, output);
    if (answer) {
        response.SetValue("Result", "Success");
        response.SetParameter(output);
    }
    return true;
}

void Processor::DispatchEvent(const Package& request, Package& response)
{
    bool answer = request.GetNeedResponse();
    Parameter input = request.GetParameter();
    Parameter output;
    if (EventProcess handler = FindEventProcess(input))
        handler(request, input, output);
    else
        OnEvent(request, input, output);
    if (answer) {
        response.SetValue("Result", "Success");
        response.SetParameter(output);
    }
}

void Processor::TransferThread(std::shared_ptr<TransChannel> channel)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Processor::TransferThread");
    OwnThreadMark mark(m_transferThreadId);
    // While no call waits there is no time-out to watch (ReceiveNext); a
    // call pushed wakes the receive wait, however this thread ends.
    ChannelReceiver receiver(*channel);
    PendingCalls::WaitingHook wake(m_pendingCalls, [channel] {
        ChannelReceiver side(*channel);
        side.SetCallWaiting(true);
        side.WakeRecv();
    });
    // From here on the channel's worker sorts what it receives, and wakes
    // this thread for the responses it hands over.
    m_sortingChannel = channel.get();
    try {
        receiver.SetReceiveSink(this);
    } catch (const std::exception&) {
        // What the channel had queued could not all be sorted; the rest is
        // sorted as it comes.
        ZZ_ERROR("Catch unknown exception.");
    }
    while (!m_stop.IsSet()) {
        try {
            TransferOne(receiver);
        } catch (const OrvaneException& e) {
            ZZ_ERROR("ReceiverProc()| %s", e.what());
            m_stop.SleepFor(std::chrono::milliseconds(500));
        } catch (const std::exception&) {
            // Memory for a package or its sorting could not be had: that
            // package is lost, and receiving goes on.
            ZZ_ERROR("Catch unknown exception.");
        }
    }
    // The sorting ends before anything it uses goes.
    receiver.SetReceiveSink(nullptr);
    // Whatever ended the loop, the channel reads no more past its bound.
    receiver.SetCallWaiting(false);
    {
        std::deque<HandedOver> dropped;
        std::lock_guard lock(m_handOverLock);
        dropped.swap(m_handedOver);
        m_handingOver = false;
    }
    m_readRequests.clear();
    // What was received and is never handled now goes here, on the thread
    // that parsed it and beside the processing thread's own end, rather than
    // one by one on the host's thread when the plug-in object goes: a flood's
    // backlog made StopPlugin take several milliseconds.
    m_queue.DropAll();
    receiver.DropReceived();
    ZZ_TRACE_CLOSE();
}

void Processor::TransferOne(ChannelReceiver& channel)
{
    // The receive below is where this thread parks.
    ThreadGiveBack::ThisThread().AtParkPoint();
    Package package = ReceiveNext(channel);
    if (m_stop.IsSet())
        return;
    if (!package.IsEmpty()) {
        SortPackage(package);
        QueueReadRequests();
    }
    DeliverHandedOver();
    if (m_stop.IsSet())
        return;
    CheckRequestTimeout();
}

Package Processor::ReceiveNext(ChannelReceiver& channel)
{
    // With no call waiting there is no time-out to watch. A call pushed after
    // this look still ends the wait: the vector's waiting hook wakes it.
    // While one waits, the wait ends when its time-out is due, so that its
    // time-out answer comes on time and its wait limit stays the backstop.
    const std::optional<std::chrono::milliseconds> timeoutDue = m_pendingCalls.UntilNextTimeout();
    // The channel reads past its bound only while a call waits; a push after
    // this look sets it again from the hook.
    channel.SetCallWaiting(timeoutDue.has_value());
    // A refusal that starts a summary wakes this wait (Plugin).
    const std::optional<std::chrono::milliseconds> summaryDue = m_callRefusals.UntilDue();
    std::optional<std::chrono::milliseconds> due = timeoutDue;
    for (const std::optional<std::chrono::milliseconds>& other :
         {summaryDue, ThreadGiveBack::ThisThread().UntilDue()})
        if (other)
            due = due ? std::min(*due, *other) : *other;
    Package package = due ? channel.Recv(*due) : channel.RecvUntilWoken();
    if (summaryDue)
        m_callRefusals.SayDue();
    return package;
}

void Processor::Sort(Package&& package) noexcept
{
    ZZ_FUNCTION("ZivovaZeruz::Processor::TransferThread");
    try {
        SortPackage(package);
    } catch (const std::exception&) {
        // Memory for the package's sorting could not be had: that package is
        // lost, and receiving goes on.
        ZZ_ERROR("Catch unknown exception.");
    }
}

void Processor::ReadDone() noexcept
{
    ZZ_FUNCTION("ZivovaZeruz::Processor::TransferThread");
    try {
        QueueReadRequests();
    } catch (const std::exception&) {
        m_readRequests.clear();
        ZZ_ERROR("Catch unknown exception.");
    }
}

// Keeps what is addressed to this plug-in or to "All": responses go to their
// pending call (through the transfer thread), requests to the queue. A
// package whose members cannot be read as text is dropped before any getter
// would raise on it.
void Processor::SortPackage(const Package& package)
{
    ZZ_FUNCTION("ZivovaZeruz::Processor::TransferThread");
    if (Envelope::IsMalformed(package)) {
        ZZ_WARN("Malformed package dropped: %s", WrittenText(package.ToString()).c_str());
        return;
    }
    std::string receiver = package.GetReceiver();
    if (receiver != "All" && receiver != m_name) {
        ZZ_WARN("Request receiver is not equal to [%s] or [%s], ignore the package", m_name.c_str(), "All");
        return;
    }
    std::string type = package.GetMsgType();
    if (type == "Response") {
        std::shared_ptr<Session> session = PopupRequest(package.GetSequence());
        if (!session) {
            ZZ_ERROR("The response package session was not found.");
            return;
        }
        // The requests of this read that came before it go first.
        QueueReadRequests();
        // A caller that waits is woken from here: it has its answer before
        // any request behind it is queued.
        if (session->DeliverToWaiter(package))
            return;
        // Nobody waits any more: the callback runs on the transfer thread,
        // and the requests behind the response follow it there.
        {
            std::lock_guard lock(m_handOverLock);
            m_handedOver.push_back(HandedOver{package, std::move(session)});
            m_handingOver = true;
        }
        if (m_sortingChannel)
            ChannelReceiver(*m_sortingChannel).WakeRecv();
    } else if (type == "Request") {
        if (m_stop.IsSet())
            return;
        bool handedOver = false;
        {
            std::lock_guard lock(m_handOverLock);
            if (m_handingOver) {
                // Behind a response on its way: it follows it.
                m_handedOver.push_back(HandedOver{package, nullptr});
                handedOver = true;
            }
        }
        if (!handedOver) {
            m_readRequests.push_back(package);
            return;
        }
        // The transfer thread is woken for it too: its loop may have failed
        // on the way after the response, leaving this one to wait.
        if (m_sortingChannel)
            ChannelReceiver(*m_sortingChannel).WakeRecv();
    } else {
        ZZ_WARN("unknown package type [%s]", PeerText(type).c_str());
    }
}

void Processor::QueueReadRequests()
{
    m_queue.EnqueueAll(m_readRequests);
}

void Processor::DeliverHandedOver()
{
    ZZ_FUNCTION("ZivovaZeruz::Processor::TransferThread");
    for (;;) {
        HandedOver next;
        {
            std::lock_guard lock(m_handOverLock);
            if (m_handedOver.empty()) {
                // Only now may the sorting queue requests itself again: every
                // one handed over before is in the queue.
                m_handingOver = false;
                return;
            }
            next = std::move(m_handedOver.front());
            m_handedOver.pop_front();
        }
        if (next.session) {
            DeliverResponse(next.session, next.package);
        } else if (!m_stop.IsSet()) {
            try {
                m_queue.Enqueue(next.package);
            } catch (const std::exception&) {
                // That request is lost to the failed allocation; those behind
                // it still go on.
                ZZ_ERROR("Catch unknown exception.");
            }
        }
    }
}

void Processor::DeliverResponse(const std::shared_ptr<Session>& session, const Package& response)
{
    ZZ_FUNCTION("ZivovaZeruz::Processor::TransferThread");
    session->SetResponse(response);
    try {
        session->ProcessResponse();
    } catch (...) {
        // A response callback that raised: the transfer thread must go on.
        ZZ_ERROR("Catch unknown exception.");
    }
}

std::string Processor::CreateRegisterPkg(const char* name)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Processor::CreateRegisterPkg");
    Package package = Envelope::RegisterRecord(name ? std::string(name) : m_name);
    ZZ_TRACE_END("%s", package.ToString().c_str());
    return package.Serialize();
}

} // namespace ZivovaZeruz
