#include "framework/plugin/Processor.h"

#include "framework/log/Log.h"
#include "framework/log/LogText.h"
#include "framework/message/OrvaneException.h"
#include "framework/message/ThreadGiveBack.h"
#include "framework/plugin/OwnThreadMark.h"

#include <json/value.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

namespace ZivovaZeruz {

ZZ_LOG_UNIT("Processor");

namespace {

constexpr std::chrono::milliseconds kEmptyWakePause{3};

// Hands a request's bytes back to the channel's receive bound once it is
// handled, however its handling ends, after the request is freed (made
// before it, so it ends after it); a request SpentRequests keeps (HandedOn)
// is released by whoever frees it there.
class HandledRequest
{
public:
    explicit HandledRequest(const std::shared_ptr<TransChannel>& channel) : m_channel(channel) {}
    ~HandledRequest()
    {
        if (m_channel && m_bytes)
            m_channel->ReleaseReceived(*m_bytes);
    }
    HandledRequest(const HandledRequest&) = delete;
    HandledRequest& operator=(const HandledRequest&) = delete;

    void Of(const Package& request) { m_bytes = request.GetReceivedBytes(); }
    void HandedOn() { m_bytes.reset(); }

private:
    const std::shared_ptr<TransChannel>& m_channel;
    std::optional<std::size_t> m_bytes; // none while no request was taken
};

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
    while (!m_stop.IsSet()) {
        try {
            HandledRequest handled(channel);
            Package request;
            if (!NextRequest(channel.get(), batch, request))
                continue;
            handled.Of(request);
            ProcessOneRequest(channel, request, !batch.empty());
            if (m_spentRequests.Keep(request))
                handled.HandedOn();
        } catch (...) {
            ZZ_ERROR("Catch unknown exception.");
        }
    }
    FreeSpentRequests(channel.get());
    ZZ_TRACE_CLOSE();
}

bool Processor::NextRequest(TransChannel* channel, std::deque<Package>& batch, Package& request)
{
    ZZ_FUNCTION("ZivovaZeruz::Processor::ProcessingThread");
    if (batch.empty() && !m_queue.TakeAll(batch)) {
        FreeSpentRequests(channel); // nothing is kept while idle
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
                                  bool moreBehind)
{
    ZZ_FUNCTION("ZivovaZeruz::Processor::ProcessingThread");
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
            channel->DoSend(response.Serialize(), moreBehind ? SendMode::WriteLater : SendMode::WriteNow);
    } catch (const OrvaneException& e) {
        ZZ_ERROR("Send response packet failed: %s", e.what());
    }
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
    PendingCalls::WaitingHook wake(m_pendingCalls, [channel] {
        channel->SetCallWaiting(true);
        channel->WakeRecv();
    });
    while (!m_stop.IsSet()) {
        try {
            TransferOne(*channel);
        } catch (const OrvaneException& e) {
            ZZ_ERROR("ReceiverProc()| %s", e.what());
            m_stop.SleepFor(std::chrono::milliseconds(500));
        } catch (const std::exception&) {
            // Memory for a package or its sorting could not be had: that
            // package is lost, and receiving goes on.
            ZZ_ERROR("Catch unknown exception.");
        }
    }
    // Whatever ended the loop, the channel reads no more past its bound.
    channel->SetCallWaiting(false);
    // What was received and is never handled now goes here, on the thread
    // that parsed it and beside the processing thread's own end, rather than
    // one by one on the host's thread when the plug-in object goes: a flood's
    // backlog made StopPlugin take several milliseconds.
    m_queue.DropAll();
    channel->DropReceived();
    FreeSpentRequests(channel.get());
    ZZ_TRACE_CLOSE();
}

void Processor::TransferOne(TransChannel& channel)
{
    FreeSpentRequests(&channel);
    // The receive below is where this thread parks.
    ThreadGiveBack::ThisThread().AtParkPoint();
    Package package = ReceiveNext(channel);
    if (m_stop.IsSet())
        return;
    if (!package.IsEmpty() && !SortPackage(channel, package))
        return;
    if (m_stop.IsSet())
        return;
    CheckRequestTimeout();
}

Package Processor::ReceiveNext(TransChannel& channel)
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

// Keeps what is addressed to this plug-in or to "All": responses go to their
// pending request, requests to the queue. A package whose members cannot be
// read as text is dropped before any getter would raise on it.
bool Processor::SortPackage(TransChannel& channel, const Package& package)
{
    ZZ_FUNCTION("ZivovaZeruz::Processor::TransferThread");
    if (Envelope::IsMalformed(package)) {
        ZZ_WARN("Malformed package dropped: %s", WrittenText(package.ToString()).c_str());
        return false;
    }
    std::string receiver = package.GetReceiver();
    if (receiver != "All" && receiver != m_name) {
        ZZ_WARN("Request receiver is not equal to [%s] or [%s], ignore the package", m_name.c_str(), "All");
        return false;
    }
    std::string type = package.GetMsgType();
    if (type == "Response") {
        DeliverResponse(package);
    } else if (type == "Request") {
        if (!m_stop.IsSet()) {
            // Counted with the channel's receive bound until the processing
            // thread has handled it.
            channel.HoldReceived(package.GetReceivedBytes());
            try {
                m_queue.Enqueue(package);
            } catch (...) {
                channel.ReleaseReceived(package.GetReceivedBytes());
                throw;
            }
        }
    } else {
        ZZ_WARN("unknown package type [%s]", PeerText(type).c_str());
    }
    return true;
}

void Processor::DeliverResponse(const Package& response)
{
    ZZ_FUNCTION("ZivovaZeruz::Processor::TransferThread");
    std::shared_ptr<Session> session = PopupRequest(response.GetSequence());
    if (!session) {
        ZZ_ERROR("The response package session was not found.");
        return;
    }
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
