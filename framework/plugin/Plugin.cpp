#include "framework/plugin/Plugin.h"

#include "framework/log/Log.h"
#include "framework/message/OrvaneException.h"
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

// A receiver that addresses one application (given, and not everybody).
bool NamesOneReceiver(const char* receiver)
{
    return receiver && std::string_view(receiver) != "All";
}

} // namespace

Plugin::Plugin() : m_transContext(m_stop)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::Plugin");
}

Plugin::~Plugin()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::~Plugin");
    StopProcessor();
}

void Plugin::InitPlugin() {}

void Plugin::Initialize(const std::string& name, const std::string& address)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::Initialize");
    m_name = name;
    std::string directory = FindConfDirectory();
    if (!directory.empty()) {
        std::string script = directory + Separator() + GetScriptFileName();
        m_scriptEngine.LoadScript(script.c_str());
    } else {
        ZZ_ERROR("conf directority not exists.");
    }
    InitPlugin();
    m_transContext.Initialize(m_name,
                              [this](const char* registerName) { return CreateRegisterPkg(registerName); });
    std::shared_ptr<TransChannel> channel = m_transContext.ConnectChannel(address, m_name + "_Router");
    m_transContext.SetDefaultChannel(std::move(channel));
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
    std::string_view name = m_name;
    if (name.substr(0, prefix.size()) == prefix)
        name.remove_prefix(prefix.size());
    return "Script_" + std::string(name) + ".lua";
}

void Plugin::Start()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::Start");
    if (std::shared_ptr<TransChannel> channel = m_transContext.GetDefaultChannel())
        StartProcessor(std::move(channel));
}

void Plugin::Stop()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::Stop");
    StopProcessor();
}

bool Plugin::SetEventProcess(const std::string& name, EventProcess handler)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::SetEventProcess");
    std::string::size_type bar = name.find('|');
    std::string key = bar == std::string::npos ? name : name.substr(bar + 1);
    std::lock_guard lock(m_eventProcessesLock);
    m_eventProcesses[key] = std::move(handler);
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
    auto session = std::make_shared<Event>(m_name.c_str(), parameter, callback);
    session->SetReceiver(receiver);
    session->SetSessionId(context.GetSessionId());
    session->SetNeedResponse(wantsAnswer);
    session->SetTimeout(wantsAnswer ? timeout : 0);

    if (session->GetReceiver() == m_name) {
        ZZ_ERROR("Can't trigger your own event.");
        return false;
    }
    if (wantsAnswer && !PushRequest(session)) {
        ZZ_WARN("failure to push event into vector.");
        ZZ_TRACE_END_BOOL(false);
        return false;
    }
    if (!SendEvent(receiver, *session, callback))
        return false;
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
        if (std::shared_ptr<TransChannel> channel = m_transContext.GetDefaultChannel()) {
            const Package& request = event.Request();
            if (InfoEnabled())
                ZZ_INFO("Trigger Event: %s", request.ToString().c_str());
            if (channel->HasConnection())
                channel->DoSend(request.Serialize());
        }
    } catch (const OrvaneException& e) {
        if (NamesOneReceiver(receiver) && callback)
            PopupLastRequest();
        ZZ_ERROR("Failure to send event: %s", e.what());
        ZZ_TRACE_END_BOOL(false);
        return false;
    }
    return true;
}

bool Plugin::QueryStatus(const Package& context, const Parameter& query, Parameter& result, int timeout)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::QueryStatus");
    std::string sessionId = context.GetSessionId();
    auto session = std::make_shared<Query>(m_name.c_str(), sessionId.c_str(), query);
    session->SetReceiver("Platform");
    session->SetTimeout(timeout);
    session->SetNeedResponse(true);

    if (session->GetReceiver() == m_name) {
        ZZ_ERROR("Can't send a query request to myself.");
        return false;
    }
    if (!PushRequest(session)) {
        ZZ_WARN("failure to push query request into vector.");
        ZZ_TRACE_END_BOOL(false);
        return false;
    }
    try {
        if (std::shared_ptr<TransChannel> channel = m_transContext.GetDefaultChannel()) {
            if (InfoEnabled())
                ZZ_INFO("Request query status: %s", session->Request().ToString().c_str());
            channel->Send(session->Request());
        }
    } catch (const OrvaneException& e) {
        PopupLastRequest();
        ZZ_ERROR("Failure to send query request: %s", e.what());
        ZZ_TRACE_END_BOOL(false);
        return false;
    }

    if (session->Wait()) {
        Package response = session->GetResponse();
        ZZ_INFO("Query request response: %s", response.ToString().c_str());
        if (response.GetResult() == "Success") {
            result = response.GetParameter();
        } else {
            ZZ_WARN("Query request returns a failure: receiver=%s|code=%s|errmsg=%s", "Platform",
                    response.GetErrCode().c_str(), response.GetErrMsg().c_str());
        }
    } else {
        PopupLastRequest();
        ZZ_ERROR("Wait for query status to return failure or timeout.");
    }
    ZZ_TRACE_END_BOOL(true);
    return true;
}

bool Plugin::CapabilityCall(const Package& context, const Parameter& parameter, const char* receiver,
                            Parameter* result)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Plugin::CapabilityCall");
    std::string sessionId = context.GetSessionId();
    auto session = std::make_shared<Ability>(m_name.c_str(), sessionId.c_str(), parameter);
    session->SetReceiver(receiver);
    bool wantsAnswer = NamesOneReceiver(receiver) && result != nullptr;
    session->SetNeedResponse(wantsAnswer);
    session->SetTimeout(wantsAnswer ? kCapabilityTimeout : 0);

    if (wantsAnswer && !PushRequest(session)) {
        ZZ_WARN("GetNeedResponse failure to push event into vector.");
        ZZ_TRACE_END_BOOL(false);
        return false;
    }
    try {
        if (std::shared_ptr<TransChannel> channel = m_transContext.GetDefaultChannel()) {
            const Package& request = session->Request();
            if (InfoEnabled())
                ZZ_INFO("Capability Call: %s", request.ToString().c_str());
            if (channel->HasConnection())
                channel->DoSend(request.Serialize());
        }
    } catch (const OrvaneException& e) {
        if (wantsAnswer)
            PopupLastRequest();
        ZZ_ERROR("Failure to send function: %s", e.what());
        ZZ_TRACE_END_BOOL(false);
        return false;
    }
    if (!wantsAnswer) {
        ZZ_TRACE_END_BOOL(true);
        return true;
    }

    if (session->Wait()) {
        Package response = session->GetResponse();
        ZZ_INFO("Trigger Event response: %s", response.ToString().c_str());
        if (response.GetResult() == "Success")
            *result = response.GetParameter();
        else
            ZZ_WARN("Trigger Event returns a failure: code=%s, errmsg=%s", response.GetErrCode().c_str(),
                    response.GetErrMsg().c_str());
    } else {
        PopupLastRequest();
        ZZ_ERROR("Trigger Event to return failure or timeout.");
    }
    ZZ_TRACE_END_BOOL(true);
    return true;
}

} // namespace ZivovaZeruz
