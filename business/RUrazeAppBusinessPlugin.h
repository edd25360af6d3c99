// The whitruraze's business plug-in. The framework hands it every event and
// query addressed to Business_RUrazeApp (and to "All"); it turns them into
// commands for the whitruraze window application, the meeting client, the
// projector and the platform, and remembers three items of the platform's
// meeting status to decide whether the whitruraze is shown and what it is told
// when shown.
//
// Threads: every handler runs on the framework's processing thread, one
// request at a time, so the three members need no lock. A handler that waits
// (a status query, a capability call with a result object) holds that thread
// until the answer comes or the wait ends. Construction, InitPlugin and
// destruction run on the host's thread (StartPlugin / StopPlugin).
//
// The handlers are defined in four more source files of this class, one per
// flow: RUrazeAppBusinessPluginPlatform.cpp (platform status, show and hide),
// RUrazeAppBusinessPluginWindow.cpp (activation and window commands),
// RUrazeAppBusinessPluginShare.cpp (sharing) and
// RUrazeAppBusinessPluginNotify.cpp (notifications, relays, named handlers).
#pragma once

#include "framework/message/Package.h"
#include "framework/message/Parameter.h"
#include "framework/plugin/Plugin.h"

#include <string>

class RUrazeAppBusinessPlugin : public ZivovaZeruz::Plugin
{
public:
    using Package = ZivovaZeruz::Package;
    using Parameter = ZivovaZeruz::Parameter;

    RUrazeAppBusinessPlugin();
    // Stops the threads before the members go: the base destructor would stop
    // them only after this class's members were destroyed, while a handler
    // could still be reading them.
    ~RUrazeAppBusinessPlugin() override;

protected:
    // Dispatches by the request's "Action" (exact, case-sensitive); an unknown
    // action is only logged. Only "InitQuery" writes the response.
    void OnEvent(const Package& context, const Parameter& request, Parameter& response) override;
    // Answers a query holding "RUrazeVersion" with the whitruraze application's
    // answer to "GetVersion"; any other query keeps the framework's response.
    void OnQuery(const Package& context, const Parameter& request, Parameter& response) override;
    // Registers the four named handlers; runs once, before any thread exists.
    void InitPlugin() override;

private:
    // What every action's handler is given: the request's package and
    // parameter, the response, and the word it forwards (the action's own
    // unless its table row names another).
    struct ActionCall
    {
        const Package& context;
        const Parameter& request;
        Parameter& response;
        const char* word;
    };
    using ActionHandler = void (RUrazeAppBusinessPlugin::*)(const ActionCall& call);

    // One row of the action table: the action, its handler, and the word the
    // handler forwards when it is not the action itself.
    struct ActionEntry
    {
        const char* action;
        ActionHandler handler;
        const char* word = nullptr;
    };
    static const ActionEntry kActions[];

    // Platform status flows.
    void OnEvent_AppInitQuery(const ActionCall& call);
    void OnEvent_AppInitialize(const ActionCall& call);
    void OnEvent_ExitWithRuraze(const ActionCall& call);
    void OnEvent_MeetingStateChanged(const ActionCall& call);
    void OnEvent_SetMeetingID(const ActionCall& call);
    void QueryPlatformParam(const Package& context);
    void RUrazeApp_Show(const Package& context, std::string sstrImageFile);
    void RUrazeApp_Hide(const Package& context);
    void ReportPlatform(const Package& context, const std::string& status, const std::string& type);
    void ReportUnactive(const Package& context);

    // Activation and whitruraze window commands.
    void OnEvent_Activate(const ActionCall& call);
    void RUrazeApp_SaveFileClicked(const ActionCall& call);
    void RUrazeApp_Quit(const ActionCall& call);
    void RUrazeApp_Reset(const ActionCall& call);
    void RUrazeApp_ChangeLanguage(const ActionCall& call);
    void RUrazeApp_SweepQrCodeSaveFile(const ActionCall& call);
    void RUrazeApp_OpenFileList(const ActionCall& call);
    void RUrazeApp_RefreshPage(const ActionCall& call);
    void RUrazeApp_RefreshConfig(const ActionCall& call);
    void RUrazeApp_ProcessWebSocketMessage(const ActionCall& call);

    // Sharing.
    void OnEvent_Share(const ActionCall& call);
    void OnEvent_Share_Ex(const ActionCall& call);
    void WindowStatusChanged(const Package& context, const Parameter& request, Parameter& response);
    bool ReportShownWindow(const Package& context);
    void ShareShownWindow(const Package& context, int hwnd, Parameter& response);

    // Notifications, relays to the meeting client and the named handlers.
    void RUrazeApp_ForwardNotify(const ActionCall& call);
    void MeetingApp_Relay(const ActionCall& call);
    void MeetingApp_QuitRelay(const ActionCall& call);
    void MeetingApp_ButtonEvent(const ActionCall& call);
    void MeetingApp_ButtonEventWithState(const ActionCall& call);
    void reportNavigateError_OpenFileTool(const Package& context, const Parameter& request,
                                          Parameter& response);
    void reportNavigateError_SaveFileTool(const Package& context, const Parameter& request,
                                          Parameter& response);
    // Both navigation-error handlers: the platform's network-status function,
    // then "Result" "Succ" or "Fail"; they differ only in their log texts.
    struct NavigateErrorTexts
    {
        const char* function;
        const char* entry;
        const char* success;
        const char* failure;
    };
    void ReportNavigateError(const NavigateErrorTexts& texts, const Package& context,
                             const Parameter& request, Parameter& response);
    void WindowShowed(const Package& context, const Parameter& request, Parameter& response);

    // The capability-call parameter Actions / application / command.
    static Parameter ActionsFor(const char* application, const Parameter& command);
    // Sends Actions / RUrazeApp / command to the whitruraze application without
    // waiting; the result is not looked at.
    bool SendRUrazeCommand(const Package& context, const Parameter& command);
    // A status query to the platform. True only when the platform's success
    // answer arrived; result then holds its parameter, otherwise result is an
    // empty parameter.
    bool QueryPlatform(const Package& context, const Parameter& query, Parameter& result, int timeout);

    std::string m_sstrMeetingStatus;
    std::string m_sstrMeetingType;
    std::string m_sstrCurrentApp;
};
