#include "framework/plugin/Plugin.h"

#include "framework/log/Log.h"
#include "framework/log/LogText.h"
#include "framework/message/OrvaneException.h"
#include "framework/transport/ChannelReceiver.h"
#include "os/ExecutablePath.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

namespace ZivovaZeruz {

ZZ_LOG_UNIT("Plugin");

namespace {

constexpr int kCapabilityTimeout = 5;

const std::string& Separator()
{
    static const std::string separator(1, static_cast<char>(std::filesystem::path::preferred_separator));
    return separator;
}

bool Exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path), error);
}

// A package's text as a log line shows it (peer texts may be in it).
std::string PackageText(const Package& package)
{
    return WrittenText(package.ToString());
}

// A receiver that addresses one application (given, and not everybody).
bool NamesOneReceiver(const char* receiver)
{
    return receiver && std::string_view(receiver) != "All";
}

} // namespace

Plugin::Plugin()
    : m_transContext(std::make_unique<TransContext>(StopSignal())),
      m_scriptEngine(std::make_unique<LuaScriptEngine>())
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::Plugin");
    ZZ_TRACE_CLOSE();
}

Plugin::~Plugin()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::~Plugin");
    Shutdown();
    ZZ_TRACE_CLOSE();
}

// The stop sequence of a plug-in, written here once; Stop and the destructor
// both come here, and whichever comes second finds the work done.
//
// 1. Stop new work: set the stop flag. The transfer and processing loops end
//    at their next look at it, a request received now is no longer queued,
//    and the flag's subscribers end the channel's connect cycle and its
//    receive wait.
// 2. Wake every waiter: the processing thread's wait for a request, and the
//    wait of a pending outgoing call that a handler may be blocked in.
// 3. Join the transfer thread, then the processing thread. From here on no
//    handler runs, so nothing uses the script engine or the transport.
//    Steps 1 to 3 are the processor's StopProcessor. On one of those two
//    threads (a handler that stops the plug-in) the sequence ends after
//    step 2: a thread cannot wait for its own end, and the host's Stop or
//    the destructor finish it.
// 4. Release the script engine: its directory watchers are told to end and
//    joined.
// 5. Release the transport: each channel is closed on its strand, behind
//    the records accepted while stopping, its sockets and timers cancelled;
//    then the engine's work guard goes and its workers are joined.
// Neither of 4 and 5 uses the other; the script engine goes first so that
// every stop ends in the same order, written here rather than left to the
// members' declaration order. The request vector and queue and the handler
// table go with the object.
void Plugin::Shutdown()
{
    if (m_shutDown)
        return;
    StopProcessor();
    if (OnOwnThread())
        return;
    m_scriptEngine.reset();
    m_transContext.reset();
    m_shutDown = true;
}

std::shared_ptr<TransChannel> Plugin::DefaultChannel() const
{
    return m_transContext ? m_transContext->GetDefaultChannel() : nullptr;
}

void Plugin::InitPlugin() {}

void Plugin::Initialize(const std::string& name, const std::string& address)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::Initialize");
    if (!m_transContext || !m_scriptEngine) {
        ZZ_TRACE_CLOSE(); // stopped: nothing to start any more
        return;
    }
    SetName(name);
    std::string directory = FindConfDirectory();
    if (!directory.empty()) {
        std::string script = directory + Separator() + GetScriptFileName();
        m_scriptEngine->LoadScript(script.c_str());
    } else {
        ZZ_ERROR("conf directority not exists.");
    }
    InitPlugin();
    m_transContext->Initialize(name,
                               [this](const char* registerName) { return CreateRegisterPkg(registerName); });
    std::shared_ptr<TransChannel> channel = m_transContext->ConnectChannel(address, name + "_Router");
    m_transContext->SetDefaultChannel(std::move(channel));
    ZZ_TRACE_CLOSE();
}

std::string Plugin::FindConfDirectory() const
{
    std::string executable = os::ExecutablePath();
    if (executable.empty())
        return {};
    std::string parent = std::filesystem::path(executable).parent_path().string();
    std::string candidate = parent + Separator() + "conf";
    if (Exists(candidate))
        return candidate;
    candidate = parent + Separator() + ".." + Separator() + "conf";
    if (Exists(candidate))
        return candidate;
    return {};
}

std::string Plugin::GetScriptFileName() const
{
    constexpr std::string_view prefix = "Business_";
    std::string_view name = Name();
    if (name.substr(0, prefix.size()) == prefix)
        name.remove_prefix(prefix.size());
    return "Script_" + std::string(name) + ".lua";
}

void Plugin::Start()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::Start");
    if (std::shared_ptr<TransChannel> channel = DefaultChannel())
        StartProcessor(std::move(channel));
    ZZ_TRACE_CLOSE();
}

void Plugin::Stop()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::Stop");
    Shutdown();
    ZZ_TRACE_CLOSE();
}

bool Plugin::SetEventProcess(const std::string& name, EventProcess handler)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::SetEventProcess");
    std::string::size_type bar = name.find('|');
    std::string key = bar == std::string::npos ? name : name.substr(bar + 1);
    StoreEventProcess(key, std::move(handler));
    ZZ_TRACE_CLOSE();
    return true;
}

bool Plugin::CallFunction(const std::string&, const Package&, const Parameter&, Parameter&)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::CallFunction");
    ZZ_TRACE_END_BOOL(false);
    return false;
}

bool Plugin::EventTrigger(const Package& context, const Parameter& parameter, const char* receiver,
                          ResponseCallback callback, int timeout)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::EventTrigger");
    bool wantsAnswer = NamesOneReceiver(receiver) && static_cast<bool>(callback);
    auto session = std::make_shared<Event>(Name().c_str(), parameter, callback);
    session->SetReceiver(receiver);
    session->SetSessionId(context.GetSessionId());
    session->SetNeedResponse(wantsAnswer);
    session->SetTimeout(wantsAnswer ? timeout : 0);

    if (session->GetReceiver() == Name()) {
        ZZ_ERROR("Can't trigger your own event.");
        ZZ_TRACE_CLOSE();
        return false;
    }
    if (wantsAnswer && !PushRequest(session)) {
        ZZ_WARN("failure to push event into vector.");
        ZZ_TRACE_END_BOOL(false);
        return false;
    }
    if (!SendEvent(receiver, *session, callback)) {
        ZZ_TRACE_CLOSE();
        return false;
    }
    // A successful wait carries the answer or the local time-out failure; the
    // second ProcessResponse hands it to the callback on this thread.
    if (wantsAnswer && session->Wait())
        session->ProcessResponse();
    ZZ_TRACE_END_BOOL(true);
    return true;
}

bool Plugin::SendEvent(const char* receiver, Session& event, const ResponseCallback& callback)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::GetDefaultChannel");
    try {
        if (std::shared_ptr<TransChannel> channel = DefaultChannel()) {
            const Package& request = event.Request();
            if (InfoEnabled())
                ZZ_INFO("Trigger Event: %s", PackageText(request).c_str());
            if (std::string record = request.Serialize();
                channel->HasConnection() && !channel->DoSend(record))
                SayRefused(CallRefusals::Kind::TriggerEvent, record.size(), *channel);
        }
    } catch (const OrvaneException& e) {
        if (NamesOneReceiver(receiver) && callback)
            PopupLastRequest();
        ZZ_ERROR("Failure to send event: %s", e.what());
        ZZ_TRACE_END_BOOL(false);
        return false;
    }
    ZZ_TRACE_CLOSE();
    return true;
}

bool Plugin::QueryStatus(const Package& context, const Parameter& query, Parameter& result, int timeout)
{
    CallResult call = QueryStatus(context, query, timeout);
    if (call.outcome == CallOutcome::Answered)
        result = call.answer;
    return call.outcome != CallOutcome::NotSent;
}

Plugin::CallResult Plugin::QueryStatus(const Package& context, const Parameter& query, int timeout)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::QueryStatus");
    std::string sessionId = context.GetSessionId();
    auto session = std::make_shared<Query>(Name().c_str(), sessionId.c_str(), query);
    session->SetReceiver("Platform");
    session->SetTimeout(timeout);
    session->SetNeedResponse(true);

    if (session->GetReceiver() == Name()) {
        ZZ_ERROR("Can't send a query request to myself.");
        ZZ_TRACE_CLOSE();
        return {};
    }
    if (!PushRequest(session)) {
        ZZ_WARN("failure to push query request into vector.");
        ZZ_TRACE_END_BOOL(false);
        return {};
    }
    try {
        if (std::shared_ptr<TransChannel> channel = DefaultChannel()) {
            if (InfoEnabled())
                ZZ_INFO("Request query status: %s", PackageText(session->Request()).c_str());
            if (std::string record = session->Request().Serialize(); !channel->DoSend(record))
                SayRefused(CallRefusals::Kind::QueryStatus, record.size(), *channel);
        }
    } catch (const OrvaneException& e) {
        PopupLastRequest();
        ZZ_ERROR("Failure to send query request: %s", e.what());
        ZZ_TRACE_END_BOOL(false);
        return {};
    }

    static constexpr AnswerLines kLines{
        zzFunction,
        "Query request response: ",
        [](const Package& response) {
            ZZ_WARN("Query request returns a failure: receiver=%s|code=%s|errmsg=%s", "Platform",
                    PeerText(response.GetErrCode()).c_str(), PeerText(response.GetErrMsg()).c_str());
        },
        "Wait for query status to return failure or timeout.",
    };
    CallResult call = AwaitAnswer(*session, kLines);
    ZZ_TRACE_END_BOOL(true);
    return call;
}

bool Plugin::CapabilityCall(const Package& context, const Parameter& parameter, const char* receiver,
                            Parameter* result)
{
    CallResult call = SendCapability(context, parameter, receiver, result != nullptr);
    if (result && call.outcome == CallOutcome::Answered)
        *result = call.answer;
    return call.outcome != CallOutcome::NotSent;
}

Plugin::CallResult Plugin::CapabilityCall(const Package& context, const Parameter& parameter,
                                          const char* receiver)
{
    return SendCapability(context, parameter, receiver, true);
}

Plugin::CallResult Plugin::SendCapability(const Package& context, const Parameter& parameter,
                                          const char* receiver, bool answerWanted)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::CapabilityCall");
    std::string sessionId = context.GetSessionId();
    auto session = std::make_shared<Ability>(Name().c_str(), sessionId.c_str(), parameter);
    session->SetReceiver(receiver);
    bool wantsAnswer = NamesOneReceiver(receiver) && answerWanted;
    session->SetNeedResponse(wantsAnswer);
    session->SetTimeout(wantsAnswer ? kCapabilityTimeout : 0);

    if (wantsAnswer && !PushRequest(session)) {
        ZZ_WARN("GetNeedResponse failure to push event into vector.");
        ZZ_TRACE_END_BOOL(false);
        return {};
    }
    try {
        if (std::shared_ptr<TransChannel> channel = DefaultChannel()) {
            const Package& request = session->Request();
            if (InfoEnabled())
                ZZ_INFO("Capability Call: %s", PackageText(request).c_str());
            if (std::string record = request.Serialize();
                channel->HasConnection() && !channel->DoSend(record))
                SayRefused(CallRefusals::Kind::CapabilityCall, record.size(), *channel);
        }
    } catch (const OrvaneException& e) {
        if (wantsAnswer)
            PopupLastRequest();
        ZZ_ERROR("Failure to send function: %s", e.what());
        ZZ_TRACE_END_BOOL(false);
        return {};
    }
    if (!wantsAnswer) {
        ZZ_TRACE_END_BOOL(true);
        return {CallOutcome::Sent, {}};
    }

    static constexpr AnswerLines kLines{
        zzFunction,
        "Trigger Event response: ",
        [](const Package& response) {
            ZZ_WARN("Trigger Event returns a failure: code=%s, errmsg=%s",
                    PeerText(response.GetErrCode()).c_str(), PeerText(response.GetErrMsg()).c_str());
        },
        "Trigger Event to return failure or timeout.",
    };
    CallResult call = AwaitAnswer(*session, kLines);
    ZZ_TRACE_END_BOOL(true);
    return call;
}

void Plugin::SayRefused(CallRefusals::Kind kind, std::size_t bytes, TransChannel& channel)
{
    // The transfer thread may be parked without a limit: it says the
    // summary once it is due.
    if (RefusedCalls().Refused(kind, bytes))
        ChannelReceiver(channel).WakeRecv();
}

// Writes the lines of how the wait ended under the call's own function name.
Plugin::CallResult Plugin::AwaitAnswer(Session& session, const AnswerLines& lines)
{
    CallResult call;
    if (!session.Wait()) {
        PopupLastRequest();
        ZZ_LOG_IN(Error, lines.function, "%s", lines.noAnswer);
        call.outcome = OutcomeOfEmptyWait();
        return call;
    }
    Package response = session.GetResponse();
    ZZ_LOG_IN(Info, lines.function, "%s%s", lines.answered, PackageText(response).c_str());
    call.outcome = OutcomeOfAnswer(session, response);
    if (call.outcome == CallOutcome::Answered)
        call.answer = response.GetParameter();
    else
        lines.failure(response);
    return call;
}

Plugin::CallOutcome Plugin::OutcomeOfAnswer(const Session& session, const Package& response)
{
    if (response.GetResult() == "Success")
        return CallOutcome::Answered;
    return session.TimedOut() ? CallOutcome::TimedOut : CallOutcome::Failed;
}

// A wait ends empty when it ran out before the time-out check answered, or
// when the stop sequence cancelled it.
Plugin::CallOutcome Plugin::OutcomeOfEmptyWait() const
{
    return Stopping() ? CallOutcome::Cancelled : CallOutcome::TimedOut;
}

} // namespace ZivovaZeruz
