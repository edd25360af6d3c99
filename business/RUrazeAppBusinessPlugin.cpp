#include "business/RUrazeAppBusinessPlugin.h"

#include "dictionary/AppDict.h"
#include "framework/log/Log.h"

#include <json/value.h>

ZZ_LOG_UNIT("RUrazeAppBusinessPlugin");

using ZivovaZeruz::Package;
using ZivovaZeruz::Parameter;

namespace {

// Lives only in local result objects; no message carries it.
constexpr char kUnansweredMarker[] = "RUrazeAppBusinessPlugin|Unanswered";

} // namespace

// Handlers of the 32 actions, in the order in which the action is compared.
// Each row adapts the common handler shape to what its operation takes.
const RUrazeAppBusinessPlugin::ActionEntry RUrazeAppBusinessPlugin::kActions[] = {
    {"InitQuery", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter&,
                     Parameter& response) { self.OnEvent_AppInitQuery(context, response); }},
    {"MeetingStateChanged",
     [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter& request, Parameter&) {
         self.OnEvent_MeetingStateChanged(context, request);
     }},
    {"SetMeetingID", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter& request,
                        Parameter&) { self.OnEvent_SetMeetingID(context, request); }},
    {"AppInitialize", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter&,
                         Parameter&) { self.OnEvent_AppInitialize(context); }},
    {"Activate", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter& request,
                    Parameter&) { self.OnEvent_Activate(context, request); }},
    {"ShareToMeeting", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter& request,
                          Parameter&) { self.OnEvent_Share(context, request); }},
    {"ShareToProjector", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter& request,
                            Parameter&) { self.OnEvent_Share_Ex(context, request); }},
    {"QuitApplication", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter&,
                           Parameter&) { self.RUrazeApp_Quit(context); }},
    {"Reset", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter&,
                 Parameter&) { self.RUrazeApp_Reset(context); }},
    {"ChangeLanguage", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter& request,
                          Parameter&) { self.RUrazeApp_ChangeLanguage(context, request); }},
    {"QrCodeSaveFile", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter&,
                          Parameter&) { self.RUrazeApp_SweepQrCodeSaveFile(context); }},
    {"OpenFileList", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter& request,
                        Parameter&) { self.RUrazeApp_OpenFileList(context, request); }},
    {"NetworkStateChange", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter& request,
                              Parameter&) { self.RUrazeApp_RefreshPage(context, request); }},
    {"ConfigRefreshed", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter&,
                           Parameter&) { self.RUrazeApp_RefreshConfig(context); }},
    {"GetWebsocketData", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter& request,
                            Parameter&) { self.RUrazeApp_ProcessWebSocketMessage(context, request); }},
    {"AvDeiceStateNotify",
     [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter& request, Parameter&) {
         self.RUrazeApp_ForwardNotify(context, request, "AvDeiceStateNotify");
     }},
    {"AnnotationStateNotify",
     [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter& request, Parameter&) {
         self.RUrazeApp_ForwardNotify(context, request, "AnnotationStateNotify");
     }},
    {"AnnotationClickResult",
     [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter& request, Parameter&) {
         self.RUrazeApp_ForwardNotify(context, request, "AnnotationClickResult");
     }},
    {"MicLevelChangeNotify",
     [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter& request, Parameter&) {
         self.RUrazeApp_ForwardNotify(context, request, "MicLevelChangeNotify");
     }},
    {"AttendeeNumChangeNotify",
     [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter& request, Parameter&) {
         self.RUrazeApp_ForwardNotify(context, request, "AttendeeNumChangeNotify");
     }},
    {"StopShareRivivUdave", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter&,
                               Parameter&) { self.MeetingApp_Relay(context, "StopShare"); }},
    {"QuitRivivUdave", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter& request,
                          Parameter&) { self.MeetingApp_QuitRelay(context, request); }},
    {"BoardShareLeaveConf", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter&,
                               Parameter&) { self.MeetingApp_Relay(context, "LeaveMeeting"); }},
    {"BoardCameraBtnClick",
     [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter& request, Parameter&) {
         self.MeetingApp_ButtonEventWithState(context, request, "BoardCameraBtnClick");
     }},
    {"BoardMicPhoneBtnClick",
     [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter& request, Parameter&) {
         self.MeetingApp_ButtonEventWithState(context, request, "BoardMicPhoneBtnClick");
     }},
    {"BoardSpeakerBtnClick",
     [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter& request, Parameter&) {
         self.MeetingApp_ButtonEventWithState(context, request, "BoardSpeakerBtnClick");
     }},
    {"BoardInviteBtnClick", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter&,
                               Parameter&) { self.MeetingApp_ButtonEvent(context, "BoardInviteBtnClick"); }},
    {"BoardNewShareBtnClick",
     [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter&, Parameter&) {
         self.MeetingApp_ButtonEvent(context, "BoardNewShareBtnClick");
     }},
    {"BoardAnnotateBtnClick",
     [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter&, Parameter&) {
         self.MeetingApp_ButtonEvent(context, "BoardAnnotateBtnClick");
     }},
    {"BoardAttendeeBtnClick",
     [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter&, Parameter&) {
         self.MeetingApp_ButtonEvent(context, "BoardAttendeeBtnClick");
     }},
    {"SavrUrazeClicked", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter&,
                            Parameter&) { self.RUrazeApp_SaveFileClicked(context); }},
    {"ExitWithRuraze", [](RUrazeAppBusinessPlugin& self, const Package& context, const Parameter&,
                          Parameter&) { self.OnEvent_ExitWithRuraze(context); }},
};

RUrazeAppBusinessPlugin::RUrazeAppBusinessPlugin()
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::RUrazeAppBusinessPlugin");
}

RUrazeAppBusinessPlugin::~RUrazeAppBusinessPlugin()
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::~RUrazeAppBusinessPlugin");
    Stop();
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
}

void RUrazeAppBusinessPlugin::OnEvent(const Package& context, const Parameter& request, Parameter& response)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::OnEvent");
    if (ZivovaZeruz::InfoEnabled())
        ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent()---> Parameter = %s", request.ToString().c_str());

    const std::string action = request.GetValueStr("Action");
    for (const ActionEntry& entry : kActions) {
        if (action == entry.action) {
            entry.run(*this, context, request, response);
            return;
        }
    }
    ZZ_WARN("RUrazeAppBusinessPlugin::OnEvent()---> Parameter.GetValueStr(%s) = %s; Undefine ...", "Action",
            action.c_str());
}

void RUrazeAppBusinessPlugin::OnQuery(const Package& context, const Parameter& request, Parameter& response)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::OnQuery");
    if (ZivovaZeruz::InfoEnabled())
        ZZ_INFO("RUrazeAppBusinessPlugin::OnQuery()---> Parameter = %s", request.ToString().c_str());

    // A query whose parameter is not an object (a text, an array) has no
    // members; asking it would raise and leave the query unanswered.
    const Json::Value& value = request.Value();
    if (!value.isObject() || !value.isMember("RUrazeVersion"))
        return;

    Parameter command;
    command.SetValue("State", "GetVersion");
    Parameter parameter = ActionsFor(AppDict::APP_RUrazeApp, command);

    // The whitruraze application's answer, when it is a success, becomes the
    // query's answer; otherwise the query keeps the framework's response.
    Parameter answer = UnansweredResult();
    const bool sent = CapabilityCall(context, parameter, AppDict::APP_RUrazeApp, &answer);
    if (sent && IsAnswered(answer)) {
        response = answer;
        ZZ_INFO("get RurazeVersion successful");
    } else {
        ZZ_INFO("get RurazeVersion failed");
    }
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

Parameter RUrazeAppBusinessPlugin::UnansweredResult()
{
    Parameter result;
    result.SetValue(kUnansweredMarker, 1);
    return result;
}

bool RUrazeAppBusinessPlugin::IsAnswered(const Parameter& result)
{
    const Json::Value& value = result.Value();
    return !(value.isObject() && value.isMember(kUnansweredMarker));
}

bool RUrazeAppBusinessPlugin::QueryPlatform(const Package& context, const Parameter& query, Parameter& result,
                                            int timeout)
{
    result = UnansweredResult();
    const bool answered = QueryStatus(context, query, result, timeout) && IsAnswered(result);
    if (!answered)
        result = Parameter();
    return answered;
}
