// RUrazeAppBusinessPlugin: activation, and the commands passed on to the
// whitruraze window application. Every command is one capability call to
// "RUrazeApp" that is not waited for.
#include "business/RUrazeAppBusinessPlugin.h"
#include "dictionary/AppDict.h"
#include "dictionary/XDict.h"
#include "framework/log/Log.h"
#include "framework/log/LogText.h"
#include "framework/session/Session.h"

// One handler per command follows. Each opens with ZZ_TRACE_SCOPE and finishes with
// ZZ_TRACE_CLOSE; StartPlugin repeats the closing macro before its early return, so an early
// return added to a handler should do likewise.
ZZ_LOG_UNIT("RUrazeAppBusinessPlugin");

using ZivovaZeruz::Parameter;
using ZivovaZeruz::PeerText;

namespace {

// Puts the command's name under "State"; the handlers pass the result to SendRUrazeCommand. It is
// returned by value, so a handler with an argument can add its own keys before sending.
Parameter Command(const char* state)
{
    Parameter command;
    command.SetValue("State", state);
    return command;
}

} // namespace

// Runs four steps in a fixed order: read the image file name, query the platform, show the window,
// report the status. No step's result is tested, so an earlier step that returns normally never
// holds back a later one.
void RUrazeAppBusinessPlugin::OnEvent_Activate(const ActionCall& call)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::OnEvent_Activate");
    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_Activate()...");

    // The arguments sit one level down: a request {"Parameter": {"imageFile": "a.png"}} gives
    // "a.png" here. The string goes to RUrazeApp_Show as read; only the log line gets it through
    // PeerText.
    const std::string sstrImageFile = call.request.GetValueParam("Parameter").GetValueStr("imageFile");
    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_Activate()---> Action_Parameter.GetValueStr(%s) = %s",
            "imageFile", PeerText(sstrImageFile).c_str());

    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_Activate()---> QueryPlatformParam(context);");
    QueryPlatformParam(call.context);

    // Shown whatever the platform reports as the current application.
    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_Activate()---> RUrazeApp_Show(context, sstrImageFile);");
    RUrazeApp_Show(call.context, sstrImageFile);

    ZZ_INFO(
        "RUrazeAppBusinessPlugin::OnEvent_Activate()---> ReportPlatform(context, XDict::VAL_STATUS_UNUSED, "
        "DaraDev);");
    // Comes after the show call, so the status is reported once the window has been asked for. It
    // does not depend on what RUrazeApp_Show achieved.
    ReportPlatform(call.context, XDict::VAL_STATUS_UNUSED, "DaraDev");

    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_Activate() End");
    ZZ_TRACE_CLOSE();
}

// Uses only the context of the call; nothing from the request is read or passed on, so the command
// consists of its "State" alone.
void RUrazeAppBusinessPlugin::RUrazeApp_SaveFileClicked(const ActionCall& call)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::RUrazeApp_SaveFileClicked");
    ZZ_INFO("RUrazeAppBusinessPlugin::RUrazeApp_SaveFileClicked()---> CapabilityCall(context, "
            "RUrazeApp_SaveFileClicked);");
    SendRUrazeCommand(call.context, Command("SavrUrazeClicked"));
    ZZ_TRACE_CLOSE();
}

// Sends the quit command and nothing more. Unlike RUrazeApp_Reset, it neither calls ReportUnactive
// nor triggers an event for another application.
void RUrazeAppBusinessPlugin::RUrazeApp_Quit(const ActionCall& call)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::RUrazeApp_Quit");
    ZZ_INFO("RUrazeAppBusinessPlugin::RUrazeApp_Quit()---> CapabilityCall(context, RUrazeApp_Quit);");
    SendRUrazeCommand(call.context, Command("QuitApplication"));
    ZZ_TRACE_CLOSE();
}

// Does more than its command says: after telling the window to reset, it reports the plug-in as
// unactive and sends an exit event to APP_ProjectorApp.
void RUrazeAppBusinessPlugin::RUrazeApp_Reset(const ActionCall& call)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::RUrazeApp_Reset");
    ZZ_INFO("RUrazeAppBusinessPlugin::RUrazeApp_Reset()---> CapabilityCall(context, RUrazeApp_Reset);");
    SendRUrazeCommand(call.context, Command("Reset"));

    ReportUnactive(call.context);

    // The event carries the same text under both keys, so a receiver finds "ExitRuraze" whether it
    // looks at "Action" or at "State".
    Parameter exit;
    exit.SetValue("Action", "ExitRuraze");
    exit.SetValue("State", "ExitRuraze");
    // The response callback is empty, so no code here handles an answer to the event.
    EventTrigger(call.context, exit, AppDict::APP_ProjectorApp, ZivovaZeruz::ResponseCallback{}, 5);
    ZZ_TRACE_CLOSE();
}

void RUrazeAppBusinessPlugin::RUrazeApp_ChangeLanguage(const ActionCall& call)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::RUrazeApp_ChangeLanguage");
    ZZ_INFO("RUrazeAppBusinessPlugin::RUrazeApp_ChangeLanguage()...");

    const std::string language = call.request.GetValueParam("Parameter").GetValueStr("Language");
    ZZ_INFO(
        "RUrazeAppBusinessPlugin::RUrazeApp_ChangeLanguage()---> Action_Parameter.GetValueStr(Language) = %s",
        PeerText(language).c_str());

    // Command sets only "State", and the argument gets a key of its own: a request with the
    // language "en" leads to {"State": "ChangeLanguage", "Language": "en"}. The language is not
    // compared with any list first.
    Parameter command = Command("ChangeLanguage");
    command.SetValue("Language", language);
    ZZ_INFO("RUrazeAppBusinessPlugin::RUrazeApp_ChangeLanguage()---> CapabilityCall(context, "
            "RUrazeApp_ChangeLanguage);");
    SendRUrazeCommand(call.context, command);
    ZZ_TRACE_CLOSE();
}

// Sends the same "QuitApplication" state as RUrazeApp_Quit, so the receiver cannot tell from the
// command which of the two handlers ran.
void RUrazeAppBusinessPlugin::RUrazeApp_SweepQrCodeSaveFile(const ActionCall& call)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::RUrazeApp_SweepQrCodeSaveFile");
    ZZ_INFO("RUrazeAppBusinessPlugin::RUrazeApp_SweepQrCodeSaveFile()...");
    // The whitruraze application answers a saved QR-code file by quitting.
    SendRUrazeCommand(call.context, Command("QuitApplication"));
    ZZ_TRACE_CLOSE();
}

void RUrazeAppBusinessPlugin::RUrazeApp_OpenFileList(const ActionCall& call)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::RUrazeApp_OpenFileList");
    ZZ_INFO("RUrazeAppBusinessPlugin::RUrazeApp_OpenFileList()...");

    const std::string url = call.request.GetValueParam("Parameter").GetValueStr("FileListUrl");
    ZZ_INFO("RUrazeAppBusinessPlugin::RUrazeApp_OpenFileList()---> Action_Parameter.GetValueStr(FileListUrl) "
            "= %s",
            PeerText(url).c_str());

    // The address is forwarded unchanged under the key it came in with, beside the "State" that
    // names the command.
    Parameter command = Command("OpenFileList");
    command.SetValue("FileListUrl", url);
    SendRUrazeCommand(call.context, command);
    ZZ_TRACE_CLOSE();
}

void RUrazeAppBusinessPlugin::RUrazeApp_RefreshPage(const ActionCall& call)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::RUrazeApp_RefreshPage");
    ZZ_INFO("RUrazeAppBusinessPlugin::RUrazeApp_RefreshPage()...");
    // The network state itself is not passed on; the page just reloads.
    SendRUrazeCommand(call.context, Command("RefreshWebPage"));
    ZZ_TRACE_CLOSE();
}

// A bare signal: no configuration values travel with the command.
void RUrazeAppBusinessPlugin::RUrazeApp_RefreshConfig(const ActionCall& call)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::RUrazeApp_RefreshConfig");
    ZZ_INFO("RUrazeAppBusinessPlugin::RUrazeApp_RefreshConfig()...");
    SendRUrazeCommand(call.context, Command("ConfigRefreshed"));
    ZZ_TRACE_CLOSE();
}

void RUrazeAppBusinessPlugin::RUrazeApp_ProcessWebSocketMessage(const ActionCall& call)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::RUrazeApp_ProcessWebSocketMessage");
    ZZ_INFO("RUrazeAppBusinessPlugin::RUrazeApp_ProcessWebSocketMessage()...");
    Parameter command = Command("GetWebsocketData");
    // Here the whole nested object is copied over instead of one string from it, so this handler
    // needs no knowledge of the message's fields. A request {"Parameter": {"x": "1"}} becomes
    // {"State": "GetWebsocketData", "Parameter": {"x": "1"}}.
    command.SetValue("Parameter", call.request.GetValueParam("Parameter"));
    SendRUrazeCommand(call.context, command);
    ZZ_TRACE_CLOSE();
}
