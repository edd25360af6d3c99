// RUrazeAppBusinessPlugin: the traffic between the whitruraze and the meeting
// client (notifications forwarded to the whitruraze application, button
// clicks and requests relayed to the meeting client), and the small named
// handlers. None of these waits for an answer.
#include "business/RUrazeAppBusinessPlugin.h"

#include "dictionary/AppDict.h"
#include "framework/log/Log.h"
#include "framework/session/Session.h"

ZZ_LOG_UNIT("RUrazeAppBusinessPlugin");

using ZivovaZeruz::Package;
using ZivovaZeruz::Parameter;

void RUrazeAppBusinessPlugin::RUrazeApp_ForwardNotify(const Package& context, const Parameter& request,
                                                      const char* notification)
{
    Parameter command;
    command.SetValue("State", notification);
    command.SetValue("Parameter", request.GetValueParam("Parameter"));
    SendRUrazeCommand(context, command);
}

void RUrazeAppBusinessPlugin::MeetingApp_Relay(const Package& context, const char* word)
{
    Parameter command;
    command.SetValue("Action", word);
    command.SetValue("State", word);
    Parameter actions;
    actions.SetValue(AppDict::APP_MeetingApp, command);
    Parameter parameter;
    parameter.SetValue("Actions", actions);
    CapabilityCall(context, parameter, AppDict::APP_MeetingApp, nullptr);
}

void RUrazeAppBusinessPlugin::MeetingApp_QuitRelay(const Package& context, const Parameter& request)
{
    // Only flag 1 asks for the exit through the meeting client; anything else,
    // a missing flag included, just tells the platform the whitruraze is gone.
    if (request.GetValueInt("savaFlag") == 1)
        MeetingApp_Relay(context, "ExitRuraze");
    else
        ReportUnactive(context);
}

void RUrazeAppBusinessPlugin::MeetingApp_ButtonEvent(const Package& context, const char* action)
{
    Parameter event;
    event.SetValue("Action", action);
    EventTrigger(context, event, AppDict::APP_MeetingApp, ZivovaZeruz::ResponseCallback{}, 5);
}

void RUrazeAppBusinessPlugin::MeetingApp_ButtonEventWithState(const Package& context, const Parameter& request,
                                                              const char* action)
{
    Parameter event;
    event.SetValue("Action", action);
    event.SetValue("State", request.GetValueInt("State"));
    EventTrigger(context, event, AppDict::APP_MeetingApp, ZivovaZeruz::ResponseCallback{}, 5);
}

void RUrazeAppBusinessPlugin::reportNavigateError_SaveFileTool(const Package& context, const Parameter& request,
                                                               Parameter& response)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::reportNavigateError_SaveFileTool");
    ZZ_INFO("RUrazeAppBusinessPlugin::reportNavigateError_SaveFileTool()...");
    if (CallFunction(AppDict::FUNC_Platform_ReportNetStatus, context, request, response)) {
        ZZ_INFO("RUrazeAppBusinessPlugin::reportNavigateError_SaveFileTool()---> "
                "CallFunction(AppDict::FUNC_Platform_ReportNetStatus, context, request, response) = TRUE;");
        response.SetValue("Result", "Succ");
    } else {
        ZZ_ERROR("RUrazeAppBusinessPlugin::reportNavigateError_SaveFileTool()---> "
                 "CallFunction(AppDict::FUNC_Platform_ReportNetStatus, context, request, response) = FALSE;");
        response.SetValue("Result", "Fail");
    }
}

void RUrazeAppBusinessPlugin::reportNavigateError_OpenFileTool(const Package& context, const Parameter& request,
                                                               Parameter& response)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::reportNavigateError_OpenFileTool");
    ZZ_INFO("RUrazeAppBusinessPlugin::reportNavigateError_OpenFileTool()...");
    if (CallFunction(AppDict::FUNC_Platform_ReportNetStatus, context, request, response)) {
        ZZ_INFO("RUrazeAppBusinessPlugin::onNavigateError_OpenFileTool()---> "
                "CallFunction(AppDict::FUNC_Platform_ReportNetStatus, context, request, response) = TRUE;");
        response.SetValue("Result", "Succ");
    } else {
        ZZ_ERROR("RUrazeAppBusinessPlugin::onNavigateError_OpenFileTool()---> "
                 "CallFunction(AppDict::FUNC_Platform_ReportNetStatus, context, request, response) = FALSE;");
        response.SetValue("Result", "Fail");
    }
}

void RUrazeAppBusinessPlugin::WindowShowed(const Package& /*context*/, const Parameter& /*request*/,
                                           Parameter& response)
{
    response.SetValue("aaasdf", "gwdsdf");
}
