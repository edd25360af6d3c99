#include "business/RUrazeAppBusinessPlugin.h"

#include "dictionary/AppDict.h"
#include "framework/log/Log.h"
#include "framework/log/LogText.h"

#include <json/value.h>

#include <type_traits>

ZZ_LOG_UNIT("RUrazeAppBusinessPlugin");

using ZivovaZeruz::Parameter;
using ZivovaZeruz::PeerText;
using ZivovaZeruz::WrittenText;

template <auto Handler>
void RUrazeAppBusinessPlugin::Run(RUrazeAppBusinessPlugin& self, const ActionCall& call)
{
    using Self = RUrazeAppBusinessPlugin;
    using H = decltype(Handler);
    if constexpr (std::is_invocable_v<H, Self&, const Package&, const Parameter&, Parameter&>)
        (self.*Handler)(call.context, call.request, call.response);
    else if constexpr (std::is_invocable_v<H, Self&, const Package&, const Parameter&, const char*>)
        (self.*Handler)(call.context, call.request, call.word);
    else if constexpr (std::is_invocable_v<H, Self&, const Package&, const char*>)
        (self.*Handler)(call.context, call.word);
    else if constexpr (std::is_invocable_v<H, Self&, const Package&, const Parameter&>)
        (self.*Handler)(call.context, call.request);
    else if constexpr (std::is_invocable_v<H, Self&, const Package&, Parameter&>)
        (self.*Handler)(call.context, call.response);
    else
        (self.*Handler)(call.context);
}

// The 32 actions, in the order in which they are compared: the action, its
// handler, and the word the handler passes on (the action's own when none is
// given), for the handlers that forward one.
using Self = RUrazeAppBusinessPlugin;
const RUrazeAppBusinessPlugin::ActionEntry RUrazeAppBusinessPlugin::kActions[] = {
    {"InitQuery", Run<&Self::OnEvent_AppInitQuery>},
    {"MeetingStateChanged", Run<&Self::OnEvent_MeetingStateChanged>},
    {"SetMeetingID", Run<&Self::OnEvent_SetMeetingID>},
    {"AppInitialize", Run<&Self::OnEvent_AppInitialize>},
    {"Activate", Run<&Self::OnEvent_Activate>},
    {"ShareToMeeting", Run<&Self::OnEvent_Share>},
    {"ShareToProjector", Run<&Self::OnEvent_Share_Ex>},
    {"QuitApplication", Run<&Self::RUrazeApp_Quit>},
    {"Reset", Run<&Self::RUrazeApp_Reset>},
    {"ChangeLanguage", Run<&Self::RUrazeApp_ChangeLanguage>},
    {"QrCodeSaveFile", Run<&Self::RUrazeApp_SweepQrCodeSaveFile>},
    {"OpenFileList", Run<&Self::RUrazeApp_OpenFileList>},
    {"NetworkStateChange", Run<&Self::RUrazeApp_RefreshPage>},
    {"ConfigRefreshed", Run<&Self::RUrazeApp_RefreshConfig>},
    {"GetWebsocketData", Run<&Self::RUrazeApp_ProcessWebSocketMessage>},
    {"AvDeiceStateNotify", Run<&Self::RUrazeApp_ForwardNotify>},
    {"AnnotationStateNotify", Run<&Self::RUrazeApp_ForwardNotify>},
    {"AnnotationClickResult", Run<&Self::RUrazeApp_ForwardNotify>},
    {"MicLevelChangeNotify", Run<&Self::RUrazeApp_ForwardNotify>},
    {"AttendeeNumChangeNotify", Run<&Self::RUrazeApp_ForwardNotify>},
    {"StopShareRivivUdave", Run<&Self::MeetingApp_Relay>, "StopShare"},
    {"QuitRivivUdave", Run<&Self::MeetingApp_QuitRelay>},
    {"BoardShareLeaveConf", Run<&Self::MeetingApp_Relay>, "LeaveMeeting"},
    {"BoardCameraBtnClick", Run<&Self::MeetingApp_ButtonEventWithState>},
    {"BoardMicPhoneBtnClick", Run<&Self::MeetingApp_ButtonEventWithState>},
    {"BoardSpeakerBtnClick", Run<&Self::MeetingApp_ButtonEventWithState>},
    {"BoardInviteBtnClick", Run<&Self::MeetingApp_ButtonEvent>},
    {"BoardNewShareBtnClick", Run<&Self::MeetingApp_ButtonEvent>},
    {"BoardAnnotateBtnClick", Run<&Self::MeetingApp_ButtonEvent>},
    {"BoardAttendeeBtnClick", Run<&Self::MeetingApp_ButtonEvent>},
    {"SavrUrazeClicked", Run<&Self::RUrazeApp_SaveFileClicked>},
    {"ExitWithRuraze", Run<&Self::OnEvent_ExitWithRuraze>},
};

RUrazeAppBusinessPlugin::RUrazeAppBusinessPlugin()
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::RUrazeAppBusinessPlugin");
    ZZ_TRACE_CLOSE();
}

RUrazeAppBusinessPlugin::~RUrazeAppBusinessPlugin()
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::~RUrazeAppBusinessPlugin");
    Stop();
    ZZ_TRACE_CLOSE();
}

void RUrazeAppBusinessPlugin::InitPlugin()
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::InitPlugin");
    SetEventProcess(AppDict::EVENT_RUrazeApp_reportNavigateError_OpenFileTool,
                    [this](const Package& context, const Parameter& request, Parameter& response) {
                        reportNavigateError_OpenFileTool(context, request, response);
                    });
    SetEventProcess(AppDict::EVENT_RUrazeApp_reportNavigateError_SaveFileTool,
                    [this](const Package& context, const Parameter& request, Parameter& response) {
                        reportNavigateError_SaveFileTool(context, request, response);
                    });
    SetEventProcess(AppDict::EVENT_RUrazeApp_WindowStatusChanged,
                    [this](const Package& context, const Parameter& request, Parameter& response) {
                        WindowStatusChanged(context, request, response);
                    });
    SetEventProcess(AppDict::EVENT_RUrazeApp_WindowShowed,
                    [this](const Package& context, const Parameter& request, Parameter& response) {
                        WindowShowed(context, request, response);
                    });
    ZZ_TRACE_CLOSE();
}

void RUrazeAppBusinessPlugin::OnEvent(const Package& context, const Parameter& request, Parameter& response)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::OnEvent");
    if (ZivovaZeruz::InfoEnabled())
        ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent()---> Parameter = %s",
                WrittenText(request.ToString()).c_str());

    const std::string action = request.GetValueStr("Action");
    for (const ActionEntry& entry : kActions) {
        if (action == entry.action) {
            entry.run(*this, {context, request, response, entry.word ? entry.word : entry.action});
            ZZ_TRACE_CLOSE();
            return;
        }
    }
    ZZ_WARN("RUrazeAppBusinessPlugin::OnEvent()---> Parameter.GetValueStr(%s) = %s; Undefine ...", "Action",
            PeerText(action).c_str());
    ZZ_TRACE_CLOSE();
}

void RUrazeAppBusinessPlugin::OnQuery(const Package& context, const Parameter& request, Parameter& response)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::OnQuery");
    if (ZivovaZeruz::InfoEnabled())
        ZZ_INFO("RUrazeAppBusinessPlugin::OnQuery()---> Parameter = %s",
                WrittenText(request.ToString()).c_str());

    // A query whose parameter is not an object (a text, an array) has no
    // members; asking it would raise and leave the query unanswered.
    const Json::Value& value = request.Value();
    if (!value.isObject() || !value.isMember("RUrazeVersion")) {
        ZZ_TRACE_CLOSE();
        return;
    }

    Parameter command;
    command.SetValue("State", "GetVersion");
    Parameter parameter = ActionsFor(AppDict::APP_RUrazeApp, command);

    // The whitruraze application's answer, when it is a success, becomes the
    // query's answer; otherwise the query keeps the framework's response.
    const CallResult call = CapabilityCall(context, parameter, AppDict::APP_RUrazeApp);
    if (call.outcome == CallOutcome::Answered) {
        response = call.answer;
        ZZ_INFO("get RurazeVersion successful");
    } else {
        ZZ_INFO("get RurazeVersion failed");
    }
    ZZ_TRACE_CLOSE();
}

Parameter RUrazeAppBusinessPlugin::ActionsFor(const char* application, const Parameter& command)
{
    Parameter actions;
    actions.SetValue(application, command);
    Parameter parameter;
    parameter.SetValue("Actions", actions);
    return parameter;
}

bool RUrazeAppBusinessPlugin::SendRUrazeCommand(const Package& context, const Parameter& command)
{
    Parameter parameter = ActionsFor(AppDict::APP_RUrazeApp, command);
    return CapabilityCall(context, parameter, AppDict::APP_RUrazeApp, nullptr);
}

bool RUrazeAppBusinessPlugin::QueryPlatform(const Package& context, const Parameter& query, Parameter& result,
                                            int timeout)
{
    CallResult call = QueryStatus(context, query, timeout);
    const bool answered = call.outcome == CallOutcome::Answered;
    result = answered ? call.answer : Parameter();
    return answered;
}
