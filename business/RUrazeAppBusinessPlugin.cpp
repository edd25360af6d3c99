/*
 * Routes what reaches the plug-in to handlers and sends commands on to the application. Events are
 * looked up by their Action text in one table, kActions, while four further events get their own
 * callbacks in InitPlugin. Queries take another path: OnQuery answers only those that ask for a
 * version, by calling the application and handing its answer back. The helpers at the end build
 * the parameter such calls share and reduce their outcome to a bool.
 */
#include "business/RUrazeAppBusinessPlugin.h"

#include "dictionary/AppDict.h"
#include "framework/log/Log.h"
#include "framework/log/LogText.h"

#include <json/value.h>

ZZ_LOG_UNIT("RUrazeAppBusinessPlugin");

using ZivovaZeruz::Parameter;
using ZivovaZeruz::PeerText;
using ZivovaZeruz::WrittenText;

// The 32 actions, in the order in which they are compared: the action, its
// handler, and the word the handler passes on (the action's own when none is
// given), for the handlers that forward one.
using Self = RUrazeAppBusinessPlugin;
// OnEvent compares these texts exactly, letter case included, and the first match wins. Their
// spelling is therefore part of the protocol: correcting one here alone would send that action to
// the warning for unknown ones. The third field serves handlers shared by several actions:
// StopShareRivivUdave hands MeetingApp_Relay the word StopShare, while MicLevelChangeNotify, which
// has none, hands on its own name.
const RUrazeAppBusinessPlugin::ActionEntry RUrazeAppBusinessPlugin::kActions[] = {
    {"InitQuery", &Self::OnEvent_AppInitQuery},
    {"MeetingStateChanged", &Self::OnEvent_MeetingStateChanged},
    {"SetMeetingID", &Self::OnEvent_SetMeetingID},
    {"AppInitialize", &Self::OnEvent_AppInitialize},
    {"Activate", &Self::OnEvent_Activate},
    {"ShareToMeeting", &Self::OnEvent_Share},
    {"ShareToProjector", &Self::OnEvent_Share_Ex},
    {"QuitApplication", &Self::RUrazeApp_Quit},
    {"Reset", &Self::RUrazeApp_Reset},
    {"ChangeLanguage", &Self::RUrazeApp_ChangeLanguage},
    {"QrCodeSaveFile", &Self::RUrazeApp_SweepQrCodeSaveFile},
    {"OpenFileList", &Self::RUrazeApp_OpenFileList},
    {"NetworkStateChange", &Self::RUrazeApp_RefreshPage},
    {"ConfigRefreshed", &Self::RUrazeApp_RefreshConfig},
    {"GetWebsocketData", &Self::RUrazeApp_ProcessWebSocketMessage},
    {"AvDeiceStateNotify", &Self::RUrazeApp_ForwardNotify},
    {"AnnotationStateNotify", &Self::RUrazeApp_ForwardNotify},
    {"AnnotationClickResult", &Self::RUrazeApp_ForwardNotify},
    {"MicLevelChangeNotify", &Self::RUrazeApp_ForwardNotify},
    {"AttendeeNumChangeNotify", &Self::RUrazeApp_ForwardNotify},
    {"StopShareRivivUdave", &Self::MeetingApp_Relay, "StopShare"},
    {"QuitRivivUdave", &Self::MeetingApp_QuitRelay},
    {"BoardShareLeaveConf", &Self::MeetingApp_Relay, "LeaveMeeting"},
    {"BoardCameraBtnClick", &Self::MeetingApp_ButtonEventWithState},
    {"BoardMicPhoneBtnClick", &Self::MeetingApp_ButtonEventWithState},
    {"BoardSpeakerBtnClick", &Self::MeetingApp_ButtonEventWithState},
    {"BoardInviteBtnClick", &Self::MeetingApp_ButtonEvent},
    {"BoardNewShareBtnClick", &Self::MeetingApp_ButtonEvent},
    {"BoardAnnotateBtnClick", &Self::MeetingApp_ButtonEvent},
    {"BoardAttendeeBtnClick", &Self::MeetingApp_ButtonEvent},
    {"SavrUrazeClicked", &Self::RUrazeApp_SaveFileClicked},
    {"ExitWithRuraze", &Self::OnEvent_ExitWithRuraze},
};

RUrazeAppBusinessPlugin::RUrazeAppBusinessPlugin()
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::RUrazeAppBusinessPlugin");
    ZZ_TRACE_CLOSE();
}

RUrazeAppBusinessPlugin::~RUrazeAppBusinessPlugin()
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::~RUrazeAppBusinessPlugin");
    // Called here, while this class's members and overrides still exist; by the time the base
    // class's destructor runs they are gone.
    Stop();
    ZZ_TRACE_CLOSE();
}

// Binds four events to member functions. Each lambda holds a bare this, which does not keep the
// plug-in alive, so none of them may run after its destruction.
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

// Finds the handler for the request's action and runs it on the calling thread. The handler gets
// the caller's own response to fill; for an action not in the table the response stays as it came.
void RUrazeAppBusinessPlugin::OnEvent(const Package& context, const Parameter& request, Parameter& response)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::OnEvent");
    // Checked first so that the request is not turned into text when the line would not be logged.
    if (ZivovaZeruz::InfoEnabled())
        ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent()---> Parameter = %s",
                WrittenText(request.ToString()).c_str());

    const std::string action = request.GetValueStr("Action");
    for (const ActionEntry& entry : kActions) {
        if (action == entry.action) {
            (this->*entry.handler)({context, request, response, entry.word ? entry.word : entry.action});
            // The trace scope is closed by hand on each way out of OnEvent and OnQuery, so a new
            // return needs its own close.
            ZZ_TRACE_CLOSE();
            return;
        }
    }
    // The action is the sender's text, so it goes through PeerText before it reaches the log.
    ZZ_WARN("RUrazeAppBusinessPlugin::OnEvent()---> Parameter.GetValueStr(%s) = %s; Undefine ...", "Action",
            PeerText(action).c_str());
    ZZ_TRACE_CLOSE();
}

// Serves version queries only, recognised by a RUrazeVersion member whatever its value. The call
// to the application is made within this method, so the query waits for its outcome.
void RUrazeAppBusinessPlugin::OnQuery(const Package& context, const Parameter& request, Parameter& response)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::OnQuery");
    if (ZivovaZeruz::InfoEnabled())
        ZZ_INFO("RUrazeAppBusinessPlugin::OnQuery()---> Parameter = %s",
                WrittenText(request.ToString()).c_str());

    // A query whose parameter is not an object (a text, an array) has no
    // members; asking it would raise and leave the query unanswered.
    const Json::Value& value = request.Value();
    // The order matters: isMember may be asked only once isObject has held, and || stops at the
    // first test that decides.
    if (!value.isObject() || !value.isMember("RUrazeVersion")) {
        ZZ_TRACE_CLOSE();
        return;
    }

    Parameter command;
    command.SetValue("State", "GetVersion");
    // Gives Actions, in it a member named after the application, and in that State with
    // GetVersion.
    Parameter parameter = ActionsFor(AppDict::APP_RUrazeApp, command);

    // The whitruraze application's answer, when it is a success, becomes the
    // query's answer; otherwise the query keeps the framework's response.
    const CallResult call = CapabilityCall(context, parameter, AppDict::APP_RUrazeApp);
    if (call.outcome == CallOutcome::Answered) {
        // Replaces the response as a whole; nothing set in it before is merged in.
        response = call.answer;
        ZZ_INFO("get RurazeVersion successful");
    } else {
        ZZ_INFO("get RurazeVersion failed");
    }
    ZZ_TRACE_CLOSE();
}

// Wraps a command in two levels: the application's name around the command, then Actions around
// that. The inner level has to be complete before it is set into the outer one. OnQuery and
// SendRUrazeCommand both build their parameter here, so a change of shape reaches both.
Parameter RUrazeAppBusinessPlugin::ActionsFor(const char* application, const Parameter& command)
{
    Parameter actions;
    actions.SetValue(application, command);
    Parameter parameter;
    parameter.SetValue("Actions", actions);
    return parameter;
}

// Sends a command whose answer is of no interest: the caller learns only the bool that
// CapabilityCall yields. OnQuery uses the form without the last argument because it needs the
// outcome and the answer.
bool RUrazeAppBusinessPlugin::SendRUrazeCommand(const Package& context, const Parameter& command)
{
    Parameter parameter = ActionsFor(AppDict::APP_RUrazeApp, command);
    return CapabilityCall(context, parameter, AppDict::APP_RUrazeApp, nullptr);
}

// Returns true only for the outcome Answered; any other outcome gives false, without telling the
// caller which it was.
bool RUrazeAppBusinessPlugin::QueryPlatform(const Package& context, const Parameter& query, Parameter& result,
                                            int timeout)
{
    CallResult call = QueryStatus(context, query, timeout);
    const bool answered = call.outcome == CallOutcome::Answered;
    // Result is written in both cases: after a failure it is an empty Parameter, so a caller that
    // reuses the object does not read an earlier answer as a new one.
    result = answered ? call.answer : Parameter();
    return answered;
}
