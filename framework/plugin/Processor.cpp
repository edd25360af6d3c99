#include "framework/plugin/Processor.h"

#include "framework/log/Log.h"
#include "framework/log/LogText.h"
#include "framework/message/OrvaneException.h"

#include <json/value.h>

#include <string_view>
#include <utility>

namespace ZivovaZeruz {

ZZ_LOG_UNIT("Processor");

namespace {

constexpr std::chrono::milliseconds kRequestWait{1000};
constexpr std::chrono::milliseconds kEmptyWakePause{3};

// The processor whose transfer or processing thread is the current thread;
// lets StopProcessor know it must not join.
thread_local const Processor* t_ownerProcessor = nullptr;

class OwnThreadMark
{
public:
    explicit OwnThreadMark(const Processor* processor) { t_ownerProcessor = processor; }
    ~OwnThreadMark() { t_ownerProcessor = nullptr; }
    OwnThreadMark(const OwnThreadMark&) = delete;
    OwnThreadMark& operator=(const OwnThreadMark&) = delete;
};

void SetFailure(Package& response, const std::string& code, const std::string& message)
{
    response.SetValue("Result", "Failure");
    response.SetValue("ErrCode", code);
    response.SetValue("ErrMsg", message);
}

// A member looked up without the inserting access; null when absent.
const Json::Value* FindMember(const Json::Value& object, std::string_view key)
{
    return object.find(key.data(), key.data() + key.size());
}

// What BeginResponse leaves for CompleteResponse to copy: the costly kinds.
bool IsContainer(const Json::Value& value)
{
    return value.isObject() || value.isArray();
}

// Swaps a member out of its tree for the guard's lifetime and back in when
// it ends, however it ends; a null member is left alone.
class HeldAside
{
public:
    explicit HeldAside(Json::Value* member) : m_member(member)
    {
        if (m_member)
            m_member->swap(m_held);
    }
    ~HeldAside()
    {
        if (m_member)
            m_member->swap(m_held);
    }
    HeldAside(const HeldAside&) = delete;
    HeldAside& operator=(const HeldAside&) = delete;

    bool Holds() const { return m_member != nullptr; }

private:
    Json::Value* m_member;
    Json::Value m_held;
};

// "NeedResponse" present, not null and true. Raises Json::LogicError for a
// kind that does not convert.
bool AsksForResponse(const Package& request)
{
    const Json::Value& value = request.Value();
    if (!value.isObject())
        return false;
    const Json::Value* member = FindMember(value, "NeedResponse");
    return member && !member->isNull() && member->asBool();
}

// A member the transfer thread reads as text must not be an array or an
// object; the root must be an object. Checked without adding members.
bool IsMalformed(const Package& package)
{
    const Json::Value& value = package.Value();
    if (!value.isObject())
        return true;
    for (std::string_view key : {"Receiver", "MsgType", "Sequence"}) {
        const Json::Value* member = FindMember(value, key);
        if (member && (member->isArray() || member->isObject()))
            return true;
    }
    return false;
}

// Hands a request's bytes back to the channel's receive bound once it is
// handled, however its handling ends. Made before the request, so that it
// ends after the request is freed: the memory is free when the channel
// hears of it.
class HandledRequest
{
public:
    explicit HandledRequest(const std::shared_ptr<TransChannel>& channel) : m_channel(channel) {}
    ~HandledRequest()
    {
        if (m_channel)
            m_channel->ReleaseReceived(m_bytes);
    }
    HandledRequest(const HandledRequest&) = delete;
    HandledRequest& operator=(const HandledRequest&) = delete;

    void Of(const Package& request) { m_bytes = request.GetReceivedBytes(); }

private:
    const std::shared_ptr<TransChannel>& m_channel;
    std::size_t m_bytes = 0;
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
    return t_ownerProcessor == this;
}

void Processor::StartProcessor(std::shared_ptr<TransChannel> channel)
{
    if (!channel)
        return;
    std::lock_guard lock(m_joinLock);
    if (!m_transferThread.joinable())
        m_transferThread = std::thread([this, channel] { TransferThread(channel); });
    if (!m_processingThread.joinable())
        m_processingThread = std::thread([this, channel] { ProcessingThread(channel); });
}

void Processor::StopProcessor()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Processor::StopProcessor");
    if (!m_stopRequested.exchange(true)) {
        m_stop.Set();
        SignalRequestEvent();
        CancelPendingRequests();
    }
    if (OnOwnThread()) {
        ZZ_TRACE_CLOSE();
        return;
    }
    JoinThreads();
    ZZ_TRACE_CLOSE();
}

void Processor::CancelPendingRequests()
{
    std::lock_guard lock(m_requestsLock);
    for (const std::shared_ptr<Session>& session : m_requests)
        session->Cancel();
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

void Processor::SignalRequestEvent()
{
    {
        std::lock_guard lock(m_requestQueueLock);
        m_requestSignalled = true;
    }
    m_requestEvent.notify_one();
}

bool Processor::WaitRequestEvent(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_requestQueueLock);
    m_processingWaits = true;
    const bool signalled = m_requestEvent.wait_for(lock, timeout, [this] { return m_requestSignalled; });
    m_processingWaits = false;
    if (!signalled)
        return false;
    m_requestSignalled = false;
    return true;
}

void Processor::EnqueueRequest(const Package& request)
{
    bool wake = false;
    {
        std::lock_guard lock(m_requestQueueLock);
        m_requestQueue.push_back(request);
        m_requestSignalled = true;
        wake = m_processingWaits;
    }
    // A thread that is busy finds the request when it next looks at the
    // queue; a notify would only cost it a futex call.
    if (wake)
        m_requestEvent.notify_one();
}

Package Processor::DequeueRequest()
{
    std::lock_guard lock(m_requestQueueLock);
    if (m_requestQueue.empty())
        return Package();
    Package request = m_requestQueue.front(); // shares the JSON value
    m_requestQueue.pop_front();
    // The signal stood for requests that are all taken now; left set, it
    // would end the next wait at once on an empty queue.
    if (m_requestQueue.empty())
        m_requestSignalled = false;
    return request;
}

bool Processor::TakeRequests(std::deque<Package>& batch)
{
    std::lock_guard lock(m_requestQueueLock);
    m_requestSignalled = false;
    if (m_requestQueue.empty())
        return false;
    if (batch.empty()) {
        batch.swap(m_requestQueue);
    } else {
        for (Package& request : m_requestQueue)
            batch.push_back(std::move(request));
        m_requestQueue.clear();
    }
    return true;
}

void Processor::ProcessingThread(std::shared_ptr<TransChannel> channel)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Processor::ProcessingThread");
    OwnThreadMark mark(this);
    // Requests taken from the queue in one go, processed one at a time in
    // arrival order; those left when the thread stops are never processed.
    std::deque<Package> batch;
    while (!m_stop.IsSet()) {
        try {
            if (batch.empty() && !TakeRequests(batch)) {
                if (!WaitRequestEvent(kRequestWait))
                    continue;
                if (m_stop.IsSet())
                    break;
                if (!TakeRequests(batch)) {
                    ZZ_WARN("No request information in the request queue");
                    m_stop.SleepFor(kEmptyWakePause);
                    continue;
                }
            }
            if (m_stop.IsSet())
                break;
            HandledRequest handled(channel);
            Package request = batch.front(); // shares the JSON value
            batch.pop_front();
            handled.Of(request);
            ProcessOneRequest(channel, request, !batch.empty());
        } catch (...) {
            ZZ_ERROR("Catch unknown exception.");
        }
    }
    ZZ_TRACE_CLOSE();
}

Package Processor::BeginResponse(const Package& request)
{
    Package response;
    const Json::Value& value = request.Value();
    if (value.isObject()) {
        // The envelope is copied whole (one copy of the member tree is far
        // cheaper than a lookup and an insert per member), with a container
        // parameter held aside meanwhile.
        Json::Value& source = request.Value();
        const Json::Value* found = FindMember(source, "Parameter");
        HeldAside held(found && IsContainer(*found) ? &source["Parameter"] : nullptr);
        Json::Value& envelope = response.Value();
        envelope = value;
        if (held.Holds())
            envelope.removeMember("Parameter");
    } else {
        // Not an envelope: the setters below raise on it, as on a copy.
        response = request.Clone();
    }
    response.SetValue("MsgType", "Response");
    response.SetValue("Sender", request.GetReceiver());
    std::string sender = request.GetSender();
    response.SetValue("Receiver", sender.empty() ? std::string("All") : sender);
    return response;
}

void Processor::CompleteResponse(const Package& request, Package& response)
{
    const Json::Value& value = request.Value();
    if (!value.isObject())
        return;
    // The dispatch's getters may have added a null "Parameter" to the
    // request; a scalar one was copied by BeginResponse already.
    const Json::Value* parameter = FindMember(value, "Parameter");
    if (!parameter || !IsContainer(*parameter))
        return;
    Json::Value& envelope = response.Value();
    if (envelope.isObject() && !FindMember(envelope, "Parameter"))
        envelope["Parameter"] = *parameter;
}

// One request: build the response, dispatch, answer when asked to. Returns to
// the loop, which looks at the stop flag again.
void Processor::ProcessOneRequest(const std::shared_ptr<TransChannel>& channel, const Package& request,
                                  bool moreBehind)
{
    ZZ_FUNCTION("ZivovaZeruz::Processor::ProcessingThread");
    Package response = BeginResponse(request);

    if (InfoEnabled())
        ZZ_INFO("Request: %s", WrittenText(request.ToString()).c_str());

    if (!ProcessingFun(request, response, request.GetReqType()))
        return;

    try {
        if (!AsksForResponse(request))
            return;
        if (m_stop.IsSet())
            return;
        CompleteResponse(request, response);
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
    const Json::Value* action = FindMember(value, "Action");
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
            if (m_stop.IsSet()) {
                ZZ_TRACE_END_BOOL(false);
                return false;
            }
            Parameter input = request.GetParameter().GetValueParam("Actions").GetValueParam(m_name);
            if (input.IsEmpty()) {
                SetFailure(response, "999", "Action [" + m_name + "] is not defined");
            } else {
                bool answer = request.GetNeedResponse();
                Parameter output;
                OnAbility(request, input, output);
                if (answer) {
                    response.SetValue("Result", "Success");
                    response.SetParameter(output);
                }
            }
        } else if (requestType == "Query") {
            Parameter output;
            OnQuery(request, request.GetParameter(), output);
            response.SetValue("Result", "Success");
            response.SetParameter(output);
        } else if (requestType == "Event") {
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
        } else {
            SetFailure(response, "999", "Request type error.");
        }
    } catch (const OrvaneException& e) {
        SetFailure(response, "999", e.what());
    }
    ZZ_TRACE_END_BOOL(true);
    return true;
}

void Processor::TransferThread(std::shared_ptr<TransChannel> channel)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Processor::TransferThread");
    OwnThreadMark mark(this);
    while (!m_stop.IsSet()) {
        Package package;
        try {
            package = channel->Recv();
        } catch (const OrvaneException& e) {
            ZZ_ERROR("ReceiverProc()| %s", e.what());
            m_stop.SleepFor(std::chrono::milliseconds(500));
            continue;
        }
        if (m_stop.IsSet())
            break;
        if (package.IsEmpty()) {
            CheckRequestTimeout();
            continue;
        }
        if (!SortPackage(*channel, package))
            continue;
        if (m_stop.IsSet())
            break;
        CheckRequestTimeout();
    }
    ZZ_TRACE_CLOSE();
}

// Keeps what is addressed to this plug-in or to "All": responses go to their
// pending request, requests to the queue. A package whose members cannot be
// read as text is dropped before any getter would raise on it.
bool Processor::SortPackage(TransChannel& channel, const Package& package)
{
    ZZ_FUNCTION("ZivovaZeruz::Processor::TransferThread");
    if (IsMalformed(package)) {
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
            EnqueueRequest(package);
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

bool Processor::PushRequest(std::shared_ptr<Session> session)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Processor::PushRequest");
    std::lock_guard lock(m_requestsLock);
    if (m_requests.size() < m_requestLimit) {
        // StopProcessor sets the flag before it cancels the vector's entries
        // under this lock, so a session added after that is cancelled here.
        if (m_stop.IsSet())
            session->Cancel();
        m_requests.push_back(std::move(session));
        ZZ_TRACE_END_BOOL(true);
        return true;
    }
    ZZ_INFO("Request vector is full [%d].", static_cast<int>(m_requests.size()));
    ZZ_TRACE_END_BOOL(false);
    return false;
}

void Processor::PopupLastRequest()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Processor::PopupLastRequest");
    std::lock_guard lock(m_requestsLock);
    if (!m_requests.empty())
        m_requests.pop_back();
    ZZ_TRACE_CLOSE();
}

std::shared_ptr<Session> Processor::PopupRequest(const std::string& sequence)
{
    std::lock_guard lock(m_requestsLock);
    for (auto entry = m_requests.begin(); entry != m_requests.end(); ++entry) {
        if ((*entry)->GetSequence() == sequence) {
            std::shared_ptr<Session> session = std::move(*entry);
            m_requests.erase(entry);
            return session;
        }
    }
    return nullptr;
}

void Processor::CheckRequestTimeout()
{
    ZZ_FUNCTION("ZivovaZeruz::Processor::CheckRequestTimeout");
    std::vector<std::shared_ptr<Session>> expired;
    {
        std::lock_guard lock(m_requestsLock);
        std::uint64_t now = Session::NowMs();
        for (auto entry = m_requests.begin(); entry != m_requests.end();) {
            const Session& session = **entry;
            std::uint64_t limit = static_cast<std::uint64_t>(session.Timeout()) * 1000u;
            if (now - session.StartTime() > limit) {
                expired.push_back(std::move(*entry));
                entry = m_requests.erase(entry);
            } else {
                ++entry;
            }
        }
    }
    for (const std::shared_ptr<Session>& session : expired) {
        // Everything is read from the copy, which nobody else can see.
        Package response = session->Request().Clone();
        std::string sender = response.GetSender();
        std::string receiver = response.GetReceiver();
        response.SetValue("Receiver", sender.empty() ? std::string("All") : sender);
        response.SetValue("MsgType", "Response");
        response.SetValue("Sender", receiver);
        response.SetValue("Result", "Failure");
        response.SetValue("ErrCode", "998");
        response.SetValue("ErrMsg", "Response timeout.");
        session->SetTimedOut();
        session->SetResponse(response);
        try {
            session->ProcessResponse();
        } catch (...) {
            // A callback that raised must not cost the other expired requests
            // their answers, nor the transfer thread its life.
            ZZ_ERROR("Catch unknown exception.");
        }
    }
}

std::string Processor::CreateRegisterPkg(const char* name)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Processor::CreateRegisterPkg");
    std::string sender = name ? std::string(name) : m_name;
    Package package;
    package.SetValue("Sequence", "SEQ" + Package::GenSequence());
    package.SetValue("Receiver", "Platform");
    package.SetValue("SessionId", sender + Package::GenSequence());
    package.SetValue("Sender", sender);
    package.SetValue("MsgType", "Request");
    package.SetValue("Timeout", 5);
    package.SetValue("ReqType", "RegTrace");
    ZZ_TRACE_END("%s", package.ToString().c_str());
    return package.Serialize();
}

} // namespace ZivovaZeruz
