// RUrazeAppBusinessPlugin: the traffic between the whitruraze and the meeting
// client (notifications forwarded to the whitruraze application, button
// clicks and requests relayed to the meeting client), and the small named
// handlers. None of these waits for an answer.
#include "business/RUrazeAppBusinessPlugin.h"
#include "dictionary/AppDict.h"
#include "framework/log/Log.h"
#include "framework/session/Session.h"

// Carries notifications to the whitruraze application and button clicks or requests to the meeting
// client, and answers a few named requests with small fixed results. The relaying handlers send
// the word found in the ActionCall, so one body can serve several actions. Traffic to the meeting
// client leaves either as a capability call or as an event, while a quit request may become a
// status report to the platform instead. The remembered meeting status is neither read nor changed
// here.
ZZ_LOG_UNIT("RUrazeAppBusinessPlugin");

// The request's nested "Parameter" travels on whole under the same key and is not checked here, so
// its contents are a matter between the sender and the whitruraze application.
void RUrazeAppBusinessPlugin::RUrazeApp_ForwardNotify(const ActionCall& call)
{
    Parameter command;
    command.SetValue("State", call.word);
    command.SetValue("Parameter", call.request.GetValueParam("Parameter"));
    SendRUrazeCommand(call.context, command);
}

// Nothing from the request itself is sent. The word stands under both keys: for "ExitRuraze" the
// command is Action=ExitRuraze, State=ExitRuraze.
void RUrazeAppBusinessPlugin::MeetingApp_Relay(const ActionCall& call)
{
    Parameter command;
    command.SetValue("Action", call.word);
    command.SetValue("State", call.word);
    Parameter parameter = ActionsFor(AppDict::APP_MeetingApp, command);
    CapabilityCall(call.context, parameter, AppDict::APP_MeetingApp, nullptr);
}

// The relay takes its word from the ActionCall, so a second one is built here to replace this
// action's own word. It only refers to the caller's objects, which is enough because the relay
// finishes with them before it returns.
void RUrazeAppBusinessPlugin::MeetingApp_QuitRelay(const ActionCall& call)
{
    // Only flag 1 asks for the exit through the meeting client; anything else,
    // a missing flag included, just tells the platform the whitruraze is gone.
    if (call.request.GetValueInt("savaFlag") == 1)
        MeetingApp_Relay({call.context, call.request, call.response, "ExitRuraze"});
    else
        ReportUnactive(call.context);
}

void RUrazeAppBusinessPlugin::MeetingApp_ButtonEvent(const ActionCall& call)
{
    Parameter event;
    event.SetValue("Action", call.word);
    EventTrigger(call.context, event, AppDict::APP_MeetingApp, ZivovaZeruz::ResponseCallback{}, 5);
}

// The state is read as a number from the top level of the request, beside "Action", not from a
// nested "Parameter".
void RUrazeAppBusinessPlugin::MeetingApp_ButtonEventWithState(const ActionCall& call)
{
    Parameter event;
    event.SetValue("Action", call.word);
    event.SetValue("State", call.request.GetValueInt("State"));
    EventTrigger(call.context, event, AppDict::APP_MeetingApp, ZivovaZeruz::ResponseCallback{}, 5);
}

void RUrazeAppBusinessPlugin::ReportNavigateError(const NavigateErrorTexts& texts, const Package& context,
                                                  const Parameter& request, Parameter& response)
{
    ZZ_TRACE_SCOPE_NAMED(texts.function);
    ZZ_LOG_IN(Info, texts.function, "%s", texts.entry);
    if (CallFunction(AppDict::FUNC_Platform_ReportNetStatus, context, request, response)) {
        ZZ_LOG_IN(Info, texts.function, "%s", texts.success);
        // Written after the platform's function has had the same response object, so this value
        // replaces a "Result" the function may have left there.
        response.SetValue("Result", "Succ");
    } else {
        ZZ_LOG_IN(Error, texts.function, "%s", texts.failure);
        response.SetValue("Result", "Fail");
    }
    ZZ_TRACE_CLOSE();
}

void RUrazeAppBusinessPlugin::reportNavigateError_SaveFileTool(const Package& context,
                                                               const Parameter& request, Parameter& response)
{
    static constexpr NavigateErrorTexts kTexts{
        "RUrazeAppBusinessPlugin::reportNavigateError_SaveFileTool",
        "RUrazeAppBusinessPlugin::reportNavigateError_SaveFileTool()...",
        "RUrazeAppBusinessPlugin::reportNavigateError_SaveFileTool()---> "
        "CallFunction(AppDict::FUNC_Platform_ReportNetStatus, context, request, response) = TRUE;",
        "RUrazeAppBusinessPlugin::reportNavigateError_SaveFileTool()---> "
        "CallFunction(AppDict::FUNC_Platform_ReportNetStatus, context, request, response) = FALSE;",
    };
    ReportNavigateError(kTexts, context, request, response);
}

void RUrazeAppBusinessPlugin::reportNavigateError_OpenFileTool(const Package& context,
                                                               const Parameter& request, Parameter& response)
{
    static constexpr NavigateErrorTexts kTexts{
        "RUrazeAppBusinessPlugin::reportNavigateError_OpenFileTool",
        "RUrazeAppBusinessPlugin::reportNavigateError_OpenFileTool()...",
        "RUrazeAppBusinessPlugin::onNavigateError_OpenFileTool()---> "
        "CallFunction(AppDict::FUNC_Platform_ReportNetStatus, context, request, response) = TRUE;",
        "RUrazeAppBusinessPlugin::onNavigateError_OpenFileTool()---> "
        "CallFunction(AppDict::FUNC_Platform_ReportNetStatus, context, request, response) = FALSE;",
    };
    ReportNavigateError(kTexts, context, request, response);
}

// The answer is one constant pair, whatever the request holds.
void RUrazeAppBusinessPlugin::WindowShowed(const Package& /*context*/, const Parameter& /*request*/,
                                           Parameter& response)
{
    response.SetValue("aaasdf", "gwdsdf");
}
