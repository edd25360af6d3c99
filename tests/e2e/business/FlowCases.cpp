/*
 * Builds the table of cases the parameterised flow test runs. One group of helpers makes the
 * messages the plug-in must send, another the requests a peer sends, and each table function
 * combines them into named cases for one area. The tables are joined on the first call and kept.
 * Exchanges of one case run against the same plug-in, so a later one can check what an earlier one
 * stored; each case starts with a fresh plug-in. Parameters are compared as JSON values, where 1
 * and "1" differ, while log lines are exact text.
 */
#include "tests/e2e/business/FlowCases.h"

#include <ostream>
#include <string>

namespace RurazeBusinessTest {

namespace {

using RurazeLog::Level;

// ---- what the plug-in sends -------------------------------------------------

// A command to the whitruraze window application: Actions / RUrazeApp / command.
Outgoing ToRUraze(const std::string& command)
{
    // The command is spliced in as JSON text, not as a string, and the final braces close Actions
    // and the whole parameter: {"State":"Hide"} becomes
    // {"Actions":{"RUrazeApp":{"State":"Hide"}}}. The reply stays None, which suits a message that
    // wants no answer.
    return {"Ability", "RUrazeApp", false, 0, R"({"Actions":{"RUrazeApp":)" + command + "}}"};
}

// A capability call to one application that is not waited for.
Outgoing ToApp(const std::string& app, const std::string& command)
{
    // The application is named twice, as the receiver and as the key under Actions.
    return {"Ability", app, false, 0, R"({"Actions":{")" + app + R"(":)" + command + "}}"};
}

Outgoing ToMeetingApp(const std::string& command)
{
    return ToApp("MeetingApp", command);
}

// A notification event (no callback: not waited for).
Outgoing EventTo(const std::string& businessName, const std::string& parameter)
{
    return {"Event", businessName, false, 0, parameter};
}

// A question to the platform that the plug-in waits on. The time-out is part of what is checked.
// Reply::None lets that wait run out; with Failure the answer is still sent along, so a case can
// show that a refused answer is not used.
Outgoing PlatformQuery(const std::string& query, int timeout, Reply reply, const std::string& answer = "null")
{
    return {"Query", "Business_Platform", true, timeout, query, reply, answer};
}

// Lists the members asked for, each with an empty value. The platform's answers in the cases use
// the same keys, and some leave a few of them out.
const std::string kStatusQuery =
    R"({"PrimaryScreen":"","MeetingStatus":"","MeetingType":"","CurrentApp":""})";

// The status question carries a time-out of 1, the other platform queries in these tables 5.
Outgoing StatusQuery(Reply reply, const std::string& answer = "null")
{
    return PlatformQuery(kStatusQuery, 1, reply, answer);
}

// The three texts go into JSON strings without escaping, so they must hold no quote or backslash;
// that is why the image paths use forward slashes. An empty text is still sent as "", not left
// out.
Outgoing ShowCommand(const std::string& status, const std::string& type, const std::string& image)
{
    return ToRUraze(R"({"State":"Show","MeetingStatus":")" + status + R"(","MeetingType":")" + type +
                    R"(","imageFile":")" + image + R"("})");
}

// The message to all applications that follows each show command. Pass true just when the status
// of that show command is InUse: only then does the plug-in also hide the meeting prompt.
Outgoing ShowBroadcast(bool inUse)
{
    // The object is left open so that the PromptApp member can still be appended; the two braces
    // added at the end close it and the parameter around it.
    std::string actions = R"({"ProjectorApp":{"State":"PinShow"},"ScreensaverApp":{"Time":30},)"
                          R"("ToolbarApp":{"State":"Hide"})";
    if (inUse)
        actions += R"(,"PromptApp":{"State":"MeetingPromptHide"})";
    return {"Ability", "All", false, 0, R"({"Actions":)" + actions + "}}"};
}

Outgoing HideCommand()
{
    return ToRUraze(R"({"State":"Hide"})");
}

// Sent last by each activation. RUrazeStatus is UnUsed even in the case where the meeting status
// is InUse, so it does not follow the meeting.
Outgoing ActivationReport()
{
    return EventTo("Business_Platform",
                   R"({"Action":"StateChanged","Parameter":{"State":"Activate","RUrazeStatus":"UnUsed",)"
                   R"("RUrazeType":"DaraDev","BusinessStatus":"Start","BusinessCnt":1}})");
}

// The counterpart sent on a reset and on most quits. It carries neither RUrazeStatus nor
// RUrazeType, but BusinessCnt is 1 here too.
Outgoing DeactivationReport()
{
    return EventTo("Business_Platform",
                   R"({"Action":"StateChanged","Parameter":{"State":"UnActivate","BusinessStatus":"Stop",)"
                   R"("BusinessCnt":1}})");
}

// Only the application, the state and the window handle vary. The handle is written as a JSON
// number: 4660 must arrive as 4660, not as "4660".
Outgoing ShareCommand(const std::string& app, const std::string& state, int hwnd)
{
    return ToApp(app, R"({"State":")" + state + R"(","shareType":"shareRuraze","shareHwnd":)" +
                          std::to_string(hwnd) +
                          R"(,"shareMonitor":"True","Module":"RUrazeApp","EnShare":"True",)"
                          R"("shareInScreen":"PrimaryScreen"})");
}

// Unlike the other capability calls here this one waits for its answer, with a time-out of 5,
// because the answer is what the requester gets back.
Outgoing VersionCall(Reply reply, const std::string& answer = "null")
{
    return {"Ability", "RUrazeApp", true, 5, R"({"Actions":{"RUrazeApp":{"State":"GetVersion"}}})",
            reply,     answer};
}

// ---- what a peer sends --------------------------------------------------------

Exchange Event(const std::string& parameter, std::vector<Outgoing> outgoing, std::string answer = "null")
{
    // Keeps the defaults of Exchange: request type "Event", and an answer is wanted. Unless a case
    // names another, the expected answer is JSON null.
    Exchange exchange;
    exchange.parameter = parameter;
    exchange.outgoing = std::move(outgoing);
    exchange.answer = std::move(answer);
    return exchange;
}

// An event whose sender asks for no answer.
Exchange Notice(const std::string& parameter, std::vector<Outgoing> outgoing)
{
    // The answer stays at its default, which the runner does not check when none is wanted; the
    // outgoing messages are checked as usual.
    Exchange exchange = Event(parameter, std::move(outgoing));
    exchange.needResponse = false;
    return exchange;
}

Exchange Query(const std::string& parameter, std::vector<Outgoing> outgoing, std::string answer)
{
    // Differs from an event in the request type alone; the answer has no default, so each query
    // case states what comes back.
    Exchange exchange = Event(parameter, std::move(outgoing), std::move(answer));
    exchange.reqType = "Query";
    return exchange;
}

// Adds log expectations to a finished exchange: logs must have been written, absent must not. Both
// lists are replaced, not extended, so a second With() around the same exchange would drop the
// first one's lines.
Exchange With(Exchange exchange, std::vector<LogLine> logs, std::vector<LogLine> absent = {})
{
    exchange.logs = std::move(logs);
    exchange.absent = std::move(absent);
    return exchange;
}

// Constants in one file are initialised in the order they are defined, so this prefix must stay
// above the log lines built from it.
const std::string kPlugin = "RUrazeAppBusinessPlugin::";

LogLine Info(const std::string& text)
{
    return {Level::Info, text};
}

LogLine Error(const std::string& text)
{
    return {Level::Error, text};
}

LogLine Warn(const std::string& text)
{
    return {Level::Warn, text};
}

// A full answer naming RUrazeApp as current. With Success its values show up in the show command;
// with Failure the same text proves that the plug-in ignores a refused answer.
const std::string kRUrazeAnswer = R"({"PrimaryScreen":"1","MeetingStatus":"InUse","MeetingType":"Video",)"
                                  R"("CurrentApp":"RUrazeApp"})";
// The two ways a status query brings nothing: False when the platform refuses or stays silent,
// NULL when it answers with an empty object.
const LogLine kQueryFalse = Error(kPlugin + "QueryPlatformParam()---> QueryStatus() = False; return;");
const LogLine kQueryNull = Error(kPlugin + "QueryPlatformParam()---> QueryStatus() = NULL; return;");
// Logged at Info level, and also when the platform gave no usable answer, not just when it named
// another application.
const LogLine kNotCurrent = Info("CURRENT_APP is not AppDict::APP_RUrazeApp");

// InitQuery: the platform's answer becomes the answer.
std::vector<FlowCase> InitQueryCases()
{
    // A successful answer is handed on whole: Count was never asked for and still comes back, and
    // even {} passes without the error line. A refusal and silence both end in null with the error
    // line, and the parameter of the refusal is dropped. The last case shows that the platform is
    // asked even if the requester wants no answer.
    return {
        {"InitQuery_PlatformAnswers",
         {With(Event(R"({"Action":"InitQuery"})",
                     {PlatformQuery(R"({"PrimaryScreen":""})", 5, Reply::Success,
                                    R"({"PrimaryScreen":"DISPLAY1","Count":2})")},
                     R"({"PrimaryScreen":"DISPLAY1","Count":2})"),
               {Info(kPlugin + "OnEvent_AppInitQuery()...")}, {Error("QueryStatus unsuccessful")})}},
        {"InitQuery_PlatformEmptyObject",
         {With(Event(R"({"Action":"InitQuery"})",
                     {PlatformQuery(R"({"PrimaryScreen":""})", 5, Reply::Success, "{}")}, "{}"),
               {}, {Error("QueryStatus unsuccessful")})}},
        {"InitQuery_PlatformFails",
         {With(
             Event(R"({"Action":"InitQuery"})",
                   {PlatformQuery(R"({"PrimaryScreen":""})", 5, Reply::Failure, R"({"PrimaryScreen":"X"})")},
                   "null"),
             {Error("QueryStatus unsuccessful")})}},
        {"InitQuery_PlatformSilent",
         {With(Event(R"({"Action":"InitQuery"})", {PlatformQuery(R"({"PrimaryScreen":""})", 5, Reply::None)},
                     "null"),
               {Error("QueryStatus unsuccessful")})}},
        {"InitQuery_NoResponseWanted",
         {Notice(R"({"Action":"InitQuery"})",
                 {PlatformQuery(R"({"PrimaryScreen":""})", 5, Reply::Success, R"({"PrimaryScreen":"1"})")})}},
    };
}

// MeetingStateChanged / SetMeetingID.
std::vector<FlowCase> MeetingStateCases()
{
    // Status, type and current application are stored, but only status and shareType are
    // forwarded; a missing member goes out as an empty text. In the second case RUrazeApp is
    // stored first and then wiped by a request without Parameter. The silent platform changes
    // nothing after that, so the hide command can only come from the emptied value. SetMeetingID
    // reads the id beside Action: "m-42" wins over "nested", and a nested id alone gives "".
    return {
        {"MeetingStateChanged_Forwards",
         {With(Event(R"({"Action":"MeetingStateChanged","Parameter":{"MeetingStatus":"InUse",)"
                     R"("MeetingType":"Video","CurrentApp":"MeetingApp","shareType":"screen"}})",
                     {ToRUraze(
                         R"({"State":"MeetingStateChanged","MeetingStatus":"InUse","shareType":"screen"})")}),
               {Info(kPlugin + "OnEvent_MeetingStateChanged()..."),
                Info(kPlugin + "OnEvent_MeetingStateChanged()---> m_sstrMeetingStatus = InUse"),
                Info(kPlugin + "OnEvent_MeetingStateChanged()---> m_sstrMeetingType = Video"),
                Info(kPlugin + "OnEvent_MeetingStateChanged()---> m_sstrCurrentApp = MeetingApp")}),
          // The stored current application is what the window-status report carries.
          With(Event(R"({"Action":"WindowStatusChanged","RUraze_HWnd":1,"RURAZE_Windows_Status":"Show"})", {},
                     R"({"Action":"WindowStatusChanged","RUraze_HWnd":1,"RURAZE_Windows_Status":"Show"})"),
               {Info(kPlugin + "WindowStatusChanged()---> CallFunction(AppDict::FUNC_Platform_ReportStatus); "
                               "param = {\"CurrentApp\":\"MeetingApp\"}")})}},
        {"MeetingStateChanged_WithoutParameterEmptiesAll",
         {Event(
              R"({"Action":"MeetingStateChanged","Parameter":{"MeetingStatus":"InUse","CurrentApp":"RUrazeApp"}})",
              {ToRUraze(R"({"State":"MeetingStateChanged","MeetingStatus":"InUse","shareType":""})")}),
          With(Event(R"({"Action":"MeetingStateChanged"})",
                     {ToRUraze(R"({"State":"MeetingStateChanged","MeetingStatus":"","shareType":""})")}),
               {Info(kPlugin + "OnEvent_MeetingStateChanged()---> m_sstrCurrentApp = ")}),
          // The emptied current application makes the next start-up hide.
          Event(R"({"Action":"AppInitialize"})", {StatusQuery(Reply::None), HideCommand()})}},
        {"SetMeetingID_FromTopLevel",
         {Event(R"({"Action":"SetMeetingID","MeetingId":"m-42","Parameter":{"MeetingId":"nested"}})",
                {ToRUraze(R"({"MeetingId":"m-42","State":"MeetingId"})")})}},
        {"SetMeetingID_OnlyNestedIsEmpty",
         {Notice(R"({"Action":"SetMeetingID","Parameter":{"MeetingId":"m-42"}})",
                 {ToRUraze(R"({"MeetingId":"","State":"MeetingId"})")})}},
    };
}

// AppInitialize: show or hide by the platform's current application.
std::vector<FlowCase> AppInitializeCases()
{
    // The window is shown only if the current application is exactly RUrazeApp; "rurazeapp", no
    // value and a failed query on a fresh plug-in all hide it. A show is two messages, the command
    // and then the broadcast. A failed query keeps what was stored before, which the last case
    // proves: the first exchange stores RUrazeApp, InUse and Video, and the second shows with the
    // same values although the platform is silent.
    return {
        {"AppInitialize_CurrentAppIsRUraze",
         {With(
             Event(R"({"Action":"AppInitialize"})", {StatusQuery(Reply::Success, kRUrazeAnswer),
                                                     ShowCommand("InUse", "Video", ""), ShowBroadcast(true)}),
             {Info(kPlugin + "QueryPlatformParam()---> QueryStatus(AppDict::APP_Platform, Timeout=1);"),
              // The writer puts the members in key order.
              Info(kPlugin + "QueryPlatformParam()---> QueryStatus(context, AppDict::APP_Platform) = "
                             R"({"CurrentApp":"RUrazeApp","MeetingStatus":"InUse","MeetingType":"Video",)"
                             R"("PrimaryScreen":"1"})"),
              Info(kPlugin + "QueryPlatformParam()---> m_sstrMeetingStatus = InUse"),
              Info(kPlugin + "QueryPlatformParam()---> m_sstrMeetingType = Video"),
              Info(kPlugin + "QueryPlatformParam()---> m_sstrCurrentApp = RUrazeApp"),
              Info(kPlugin + "QueryPlatformParam() End"),
              Info(kPlugin + "OnEvent_AppInitialize()---> RUrazeApp_Show(context);"),
              Info(kPlugin + "RUrazeApp_Show()---> CapabilityCall(context, RUrazeApp_Show);"),
              Info(kPlugin + "RUrazeApp_Show() End"), Info(kPlugin + "OnEvent_AppInitialize() End")},
             {Error("CapabilityCall RUraze show failed")})}},
        {"AppInitialize_CurrentAppOtherCase",
         {With(Event(R"({"Action":"AppInitialize"})",
                     {StatusQuery(Reply::Success, R"({"MeetingStatus":"InUse","CurrentApp":"rurazeapp"})"),
                      HideCommand()}),
               {Info(kPlugin + "OnEvent_AppInitialize()---> RUrazeApp_Hide(context);"),
                Info(kPlugin + "RUrazeApp_Hide()---> CapabilityCall(context, RUrazeApp_Hide);")})}},
        {"AppInitialize_NoCurrentApp",
         {Event(R"({"Action":"AppInitialize"})",
                {StatusQuery(Reply::Success, R"({"MeetingStatus":"Idle","MeetingType":"Audio"})"),
                 HideCommand()})}},
        {"AppInitialize_PlatformSilent",
         {With(Event(R"({"Action":"AppInitialize"})", {StatusQuery(Reply::None), HideCommand()}),
               {kQueryFalse}, {Info(kPlugin + "QueryPlatformParam() End")})}},
        {"AppInitialize_PlatformFails",
         {With(Event(R"({"Action":"AppInitialize"})",
                     {StatusQuery(Reply::Failure, kRUrazeAnswer), HideCommand()}),
               {kQueryFalse})}},
        {"AppInitialize_PlatformEmptyObject",
         {With(Event(R"({"Action":"AppInitialize"})", {StatusQuery(Reply::Success, "{}"), HideCommand()}),
               {kQueryNull})}},
        {"AppInitialize_SilentPlatformKeepsPreviousState",
         {Event(R"({"Action":"AppInitialize"})", {StatusQuery(Reply::Success, kRUrazeAnswer),
                                                  ShowCommand("InUse", "Video", ""), ShowBroadcast(true)}),
          Event(R"({"Action":"AppInitialize"})",
                {StatusQuery(Reply::None), ShowCommand("InUse", "Video", ""), ShowBroadcast(true)})}},
    };
}

// ExitWithRuraze: always ends hidden.
std::vector<FlowCase> ExitCases()
{
    // The first answer names RUrazeApp as current, which would make AppInitialize show the window;
    // here the hide command must follow all the same.
    return {
        {"ExitWithRuraze_PlatformAnswers",
         {With(Event(R"({"Action":"ExitWithRuraze"})",
                     {StatusQuery(Reply::Success, kRUrazeAnswer), HideCommand()}),
               {Info(kPlugin + "OnEvent_ExitWithRuraze()..."),
                Info(kPlugin + "OnEvent_ExitWithRuraze() End")})}},
        {"ExitWithRuraze_PlatformSilent",
         {Event(R"({"Action":"ExitWithRuraze"})", {StatusQuery(Reply::None), HideCommand()})}},
    };
}

// Activate.
std::vector<FlowCase> ActivateCases()
{
    // Activation shows the window whatever the current application is: the first case has
    // HomepageApp there. The order is fixed as query, show command, broadcast, report. When the
    // platform is silent on a fresh plug-in, status and type go out empty, and so does the image
    // if the request names none. With InUse the broadcast also hides the prompt.
    return {
        {"Activate_WithImage",
         {With(
             Event(
                 R"({"Action":"Activate","Parameter":{"imageFile":"C:/img/a.png"}})",
                 {StatusQuery(Reply::Success,
                              R"({"MeetingStatus":"Idle","MeetingType":"Audio","CurrentApp":"HomepageApp"})"),
                  ShowCommand("Idle", "Audio", "C:/img/a.png"), ShowBroadcast(false), ActivationReport()}),
             {Info(kPlugin + "OnEvent_Activate()..."),
              Info(kPlugin + "OnEvent_Activate()---> Action_Parameter.GetValueStr(imageFile) = C:/img/a.png"),
              Info(kPlugin +
                   "OnEvent_Activate()---> ReportPlatform(context, XDict::VAL_STATUS_UNUSED, DaraDev);"),
              Info(kPlugin + "ReportPlatform()..."), Info(kPlugin + "OnEvent_Activate() End")})}},
        {"Activate_NoImagePlatformSilent",
         {Event(R"({"Action":"Activate"})", {StatusQuery(Reply::None), ShowCommand("", "", ""),
                                             ShowBroadcast(false), ActivationReport()})}},
        {"Activate_InUse",
         {Notice(R"({"Action":"Activate","Parameter":{"imageFile":"b.jpg"}})",
                 {StatusQuery(Reply::Success, kRUrazeAnswer), ShowCommand("InUse", "Video", "b.jpg"),
                  ShowBroadcast(true), ActivationReport()})}},
    };
}

// Sharing.
std::vector<FlowCase> ShareCases()
{
    // Sharing to the meeting is sent at once, with handle 0 if the request gives none. Sharing to
    // the projector first asks the platform and goes out only when the answer is exactly
    // RUrazeApp, so "RUrazeAPP" sends nothing, nor does a refusal that carries the right name. The
    // answer serves this one decision: the exchange after it reports an empty CurrentApp. That
    // exchange also leaves out the window handle, which comes back as null.
    return {
        {"ShareToMeeting",
         {With(Event(R"({"Action":"ShareToMeeting","Parameter":{"RUraze_HWnd":4660}})",
                     {ShareCommand("MeetingApp", "StartShare", 4660)}),
               {Info(kPlugin + "OnEvent_Share()..."),
                Info(kPlugin + "OnEvent_Share()---> Action_Parameter.GetValueInt(RUraze_HWnd) = 4660;"),
                Info(kPlugin + "OnEvent_Share()---> CapabilityCall(context, StartShare, MeetingApp);")})}},
        {"ShareToMeeting_WithoutParameter",
         {Event(R"({"Action":"ShareToMeeting"})", {ShareCommand("MeetingApp", "StartShare", 0)})}},
        {"ShareToProjector_RUrazeIsCurrent",
         {With(Event(R"({"Action":"ShareToProjector","Parameter":{"RUraze_HWnd":77}})",
                     {PlatformQuery(R"({"CurrentApp":"CurrentApp"})", 5, Reply::Success,
                                    R"({"CurrentApp":"RUrazeApp"})"),
                      ShareCommand("ProjectorApp", "StartShare_Projector", 77)}),
               {Info(kPlugin + "OnEvent_Share_Ex success"),
                Info(kPlugin + "OnEvent_Share_Ex()---> Action_Parameter.GetValueInt(RUraze_HWnd) = 77;"),
                Info(kPlugin +
                     "OnEvent_Share_Ex()---> CapabilityCall(context, StartShare_Projector, ProjectorApp);")},
               {kNotCurrent}),
          // The answer was not stored as the current application.
          With(Event(R"({"Action":"WindowStatusChanged","RURAZE_Windows_Status":"Show"})", {},
                     R"({"Action":"WindowStatusChanged","RURAZE_Windows_Status":"Show","RUraze_HWnd":null})"),
               {Info(kPlugin + "WindowStatusChanged()---> CallFunction(AppDict::FUNC_Platform_ReportStatus); "
                               "param = {\"CurrentApp\":\"\"}")})}},
        {"ShareToProjector_OtherIsCurrent",
         {With(Event(R"({"Action":"ShareToProjector","Parameter":{"RUraze_HWnd":77}})",
                     {PlatformQuery(R"({"CurrentApp":"CurrentApp"})", 5, Reply::Success,
                                    R"({"CurrentApp":"MeetingApp"})")}),
               {Info(kPlugin + "OnEvent_Share_Ex success"), kNotCurrent})}},
        {"ShareToProjector_OtherLetterCase",
         {With(Event(R"({"Action":"ShareToProjector","Parameter":{"RUraze_HWnd":77}})",
                     {PlatformQuery(R"({"CurrentApp":"CurrentApp"})", 5, Reply::Success,
                                    R"({"CurrentApp":"RUrazeAPP"})")}),
               {kNotCurrent})}},
        {"ShareToProjector_PlatformSilent",
         {With(Event(R"({"Action":"ShareToProjector","Parameter":{"RUraze_HWnd":77}})",
                     {PlatformQuery(R"({"CurrentApp":"CurrentApp"})", 5, Reply::None)}),
               {Info(kPlugin + "OnEvent_Share_Ex failed"), kNotCurrent},
               {Info(kPlugin + "OnEvent_Share_Ex success")})}},
        {"ShareToProjector_PlatformFails",
         {With(Event(R"({"Action":"ShareToProjector"})",
                     {PlatformQuery(R"({"CurrentApp":"CurrentApp"})", 5, Reply::Failure,
                                    R"({"CurrentApp":"RUrazeApp"})")}),
               {Info(kPlugin + "OnEvent_Share_Ex failed"), kNotCurrent})}},
    };
}

// Window commands.
std::vector<FlowCase> WindowCommandCases()
{
    // Most commands turn the action into a State for the window. Some do not map one to one:
    // QrCodeSaveFile sends the quit command, and NetworkStateChange sends RefreshWebPage and drops
    // its parameter. A missing text such as Language goes out as "", whereas a missing Parameter
    // passed on whole goes out as null. The nested GetWebsocketData value mixes numbers, texts, a
    // boolean and a fraction, so any change of kind on the way would show.
    return {
        {"QuitApplication",
         {With(Event(R"({"Action":"QuitApplication"})", {ToRUraze(R"({"State":"QuitApplication"})")}),
               {Info(kPlugin + "RUrazeApp_Quit()---> CapabilityCall(context, RUrazeApp_Quit);")})}},
        {"Reset_ThreeMessagesInOrder",
         {With(Event(R"({"Action":"Reset"})",
                     {ToRUraze(R"({"State":"Reset"})"), DeactivationReport(),
                      EventTo("Business_ProjectorApp", R"({"Action":"ExitRuraze","State":"ExitRuraze"})")}),
               {Info(kPlugin + "RUrazeApp_Reset()---> CapabilityCall(context, RUrazeApp_Reset);"),
                Info(kPlugin + "ReportUnactive()...")})}},
        {"ChangeLanguage",
         {With(Event(R"({"Action":"ChangeLanguage","Parameter":{"Language":"en-US"}})",
                     {ToRUraze(R"({"State":"ChangeLanguage","Language":"en-US"})")}),
               {Info(kPlugin + "RUrazeApp_ChangeLanguage()..."),
                Info(kPlugin +
                     "RUrazeApp_ChangeLanguage()---> CapabilityCall(context, RUrazeApp_ChangeLanguage);")})}},
        {"ChangeLanguage_Missing",
         {Event(R"({"Action":"ChangeLanguage"})",
                {ToRUraze(R"({"State":"ChangeLanguage","Language":""})")})}},
        {"QrCodeSaveFile_SendsQuit",
         {Event(R"({"Action":"QrCodeSaveFile"})", {ToRUraze(R"({"State":"QuitApplication"})")})}},
        {"OpenFileList",
         {With(Event(R"({"Action":"OpenFileList","Parameter":{"FileListUrl":"http://files/list?id=3"}})",
                     {ToRUraze(R"({"State":"OpenFileList","FileListUrl":"http://files/list?id=3"})")}),
               {Info(kPlugin + "RUrazeApp_OpenFileList()---> Action_Parameter.GetValueStr(FileListUrl) = "
                               "http://files/list?id=3")})}},
        {"NetworkStateChange_RefreshesOnly",
         {Event(R"({"Action":"NetworkStateChange","Parameter":{"NetStatus":"Down","Extra":1}})",
                {ToRUraze(R"({"State":"RefreshWebPage"})")})}},
        {"ConfigRefreshed",
         {With(Notice(R"({"Action":"ConfigRefreshed"})", {ToRUraze(R"({"State":"ConfigRefreshed"})")}),
               {Info(kPlugin + "RUrazeApp_RefreshConfig()...")})}},
        {"GetWebsocketData_PassesParameterWhole",
         {Event(
             R"({"Action":"GetWebsocketData","Parameter":{"cmd":"open","n":[1,"2",{"d":true}],"r":1.5}})",
             {ToRUraze(
                 R"({"State":"GetWebsocketData","Parameter":{"cmd":"open","n":[1,"2",{"d":true}],"r":1.5}})")})}},
        {"GetWebsocketData_WithoutParameter",
         {Event(R"({"Action":"GetWebsocketData"})",
                {ToRUraze(R"({"State":"GetWebsocketData","Parameter":null})")})}},
        {"SavrUrazeClicked",
         {With(
             Event(R"({"Action":"SavrUrazeClicked"})", {ToRUraze(R"({"State":"SavrUrazeClicked"})")}),
             {Info(kPlugin +
                   "RUrazeApp_SaveFileClicked()---> CapabilityCall(context, RUrazeApp_SaveFileClicked);")})}},
    };
}

// A notification the whitruraze application gets with its parameter.
FlowCase ForwardCase(const std::string& name)
{
    // The action's name becomes the State and the parameter passes unchanged. It holds a number
    // and a text so that both kinds are checked. The name also becomes part of the test's name, so
    // it may hold only letters, digits and underscores.
    return {"Forward_" + name,
            {Event(R"({"Action":")" + name + R"(","Parameter":{"Camera":1,"Mic":"off"}})",
                   {ToRUraze(R"({"State":")" + name + R"(","Parameter":{"Camera":1,"Mic":"off"}})")})}};
}

// Notifications forwarded to the whitruraze application.
std::vector<FlowCase> ForwardCases()
{
    // In the last case Level stands beside Parameter, not inside it; it is not forwarded, and the
    // missing parameter goes out as null.
    return {
        ForwardCase("AvDeiceStateNotify"),
        ForwardCase("AnnotationStateNotify"),
        ForwardCase("AnnotationClickResult"),
        ForwardCase("MicLevelChangeNotify"),
        ForwardCase("AttendeeNumChangeNotify"),
        {"Forward_WithoutParameter",
         {Notice(R"({"Action":"MicLevelChangeNotify","Level":7})",
                 {ToRUraze(R"({"State":"MicLevelChangeNotify","Parameter":null})")})}},
    };
}

// A button of the whitruraze application relayed to the meeting client with
// its state.
FlowCase ButtonCase(const std::string& name)
{
    // Buttons reach the meeting client as an event to Business_MeetingApp, unlike the relays
    // below, which are capability calls to MeetingApp.
    return {"Button_" + name,
            {Event(R"({"Action":")" + name + R"(","State":1})",
                   {EventTo("Business_MeetingApp", R"({"Action":")" + name + R"(","State":1})")})}};
}

// A button relayed to the meeting client without a state.
FlowCase PlainButtonCase(const std::string& name)
{
    // The request carries a State all the same, so the case shows that the plug-in leaves it out.
    return {"Button_" + name,
            {Event(R"({"Action":")" + name + R"(","State":1})",
                   {EventTo("Business_MeetingApp", R"({"Action":")" + name + R"("})")})}};
}

// Relays and button events to the meeting client.
std::vector<FlowCase> RelayCases()
{
    // The relays rename the action for the meeting client, for example BoardShareLeaveConf to
    // LeaveMeeting. For QuitRivivUdave only a savaFlag of 1 beside Action goes out through the
    // meeting client, and then without a deactivation report. The values 0 and 2, no flag, and a
    // flag nested in Parameter all send the report instead. A camera button without a State is
    // relayed with 0, not with the member left out.
    return {
        {"StopShareRelay",
         {Event(R"({"Action":"StopShareRivivUdave"})",
                {ToMeetingApp(R"({"Action":"StopShare","State":"StopShare"})")})}},
        {"LeaveMeetingRelay",
         {Event(R"({"Action":"BoardShareLeaveConf"})",
                {ToMeetingApp(R"({"Action":"LeaveMeeting","State":"LeaveMeeting"})")})}},
        {"QuitRelay_Flag1ExitsThroughMeeting",
         {With(Event(R"({"Action":"QuitRivivUdave","savaFlag":1})",
                     {ToMeetingApp(R"({"Action":"ExitRuraze","State":"ExitRuraze"})")}),
               {}, {Info(kPlugin + "ReportUnactive()...")})}},
        {"QuitRelay_Flag0Reports",
         {Event(R"({"Action":"QuitRivivUdave","savaFlag":0})", {DeactivationReport()})}},
        {"QuitRelay_Flag2Reports",
         {Event(R"({"Action":"QuitRivivUdave","savaFlag":2})", {DeactivationReport()})}},
        {"QuitRelay_NoFlagReports", {Event(R"({"Action":"QuitRivivUdave"})", {DeactivationReport()})}},
        {"QuitRelay_NestedFlagIgnored",
         {Event(R"({"Action":"QuitRivivUdave","Parameter":{"savaFlag":1}})", {DeactivationReport()})}},
        ButtonCase("BoardCameraBtnClick"),
        ButtonCase("BoardMicPhoneBtnClick"),
        ButtonCase("BoardSpeakerBtnClick"),
        {"Button_CameraWithoutStateSendsZero",
         {Event(R"({"Action":"BoardCameraBtnClick"})",
                {EventTo("Business_MeetingApp", R"({"Action":"BoardCameraBtnClick","State":0})")})}},
        PlainButtonCase("BoardInviteBtnClick"),
        PlainButtonCase("BoardNewShareBtnClick"),
        PlainButtonCase("BoardAnnotateBtnClick"),
        PlainButtonCase("BoardAttendeeBtnClick"),
    };
}

// Unknown actions.
std::vector<FlowCase> UnknownActionCases()
{
    // Actions are matched by exact letter case, so "activate" is unknown although Activate exists.
    // An unknown or missing action sends nothing and is answered with null. In the second case the
    // raw literal holds the JSON escape \n, which parses to a real line feed; the expected text
    // has a backslash and an n, so the log must have escaped it again.
    return {
        {"UnknownAction_OtherLetterCase",
         {With(Event(R"({"Action":"activate"})", {}),
               {Warn(kPlugin + "OnEvent()---> Parameter.GetValueStr(Action) = activate; Undefine ..."),
                Info(kPlugin + "OnEvent()---> Parameter = {\"Action\":\"activate\"}")})}},
        // A peer's text cannot start a line of its own in the log.
        {"UnknownAction_LineFeedIsEscaped",
         {With(
             Event(R"({"Action":"x\nFORGED [error] line"})", {}),
             {Warn(kPlugin +
                   "OnEvent()---> Parameter.GetValueStr(Action) = x\\nFORGED [error] line; Undefine ...")})}},
        {"UnknownAction_Missing",
         {With(Event(R"({"Other":1})", {}),
               {Warn(kPlugin + "OnEvent()---> Parameter.GetValueStr(Action) = ; Undefine ...")})}},
    };
}

// The named handlers.
std::vector<FlowCase> NamedHandlerCases()
{
    // These actions send no message to any peer; the answer is all the requester gets. Both error
    // reports answer "Fail". The log texts must match to the letter, which is why the first case
    // expects reportNavigateError in one line and onNavigateError in the other.
    // WindowStatusChanged returns the request as its answer either way: with Hide it stops early,
    // so its End line must be absent, while Show runs on to the End line even though both calls
    // inside bring nothing.
    return {
        {"NamedOpenFileToolError",
         {With(
             Event(R"({"Action":"reportNavigateError_OpenFileTool","Url":"http://x"})", {},
                   R"({"Result":"Fail"})"),
             {Info(kPlugin + "reportNavigateError_OpenFileTool()..."),
              Error(kPlugin +
                    "onNavigateError_OpenFileTool()---> CallFunction(AppDict::FUNC_Platform_ReportNetStatus, "
                    "context, request, response) = FALSE;")})}},
        {"NamedSaveFileToolError",
         {With(Event(R"({"Action":"reportNavigateError_SaveFileTool"})", {}, R"({"Result":"Fail"})"),
               {Info(kPlugin + "reportNavigateError_SaveFileTool()..."),
                Error(kPlugin + "reportNavigateError_SaveFileTool()---> CallFunction(AppDict::FUNC_Platform_"
                                "ReportNetStatus, context, request, response) = FALSE;")})}},
        {"NamedWindowShowed", {Event(R"({"Action":"WindowShowed"})", {}, R"({"aaasdf":"gwdsdf"})")}},
        {"NamedWindowStatusChanged_HideEchoes",
         {With(Event(R"({"Action":"WindowStatusChanged","RUraze_HWnd":9,"RURAZE_Windows_Status":"Hide"})", {},
                     R"({"Action":"WindowStatusChanged","RUraze_HWnd":9,"RURAZE_Windows_Status":"Hide"})"),
               {Info(kPlugin + "WindowStatusChanged()---> request.GetValueStr(RURAZE_Windows_Status) = Hide"),
                Info(kPlugin + "WindowStatusChanged()---> Hide != Show; return;")},
               {Info(kPlugin + "WindowStatusChanged() End")})}},
        {"NamedWindowStatusChanged_ShowWithoutMeeting",
         {With(Event(R"({"Action":"WindowStatusChanged","RUraze_HWnd":4660,"RURAZE_Windows_Status":"Show"})",
                     {},
                     R"({"Action":"WindowStatusChanged","RUraze_HWnd":4660,"RURAZE_Windows_Status":"Show"})"),
               {Info(kPlugin +
                     "WindowStatusChanged()---> CallFunction(AppDict::FUNC_Platform_ReportStatus) = false;"),
                Info(kPlugin +
                     "WindowStatusChanged()---> CallFunction(AppDict::FUNC_MeetingApp_GetMeetingStatus) = "
                     "null"),
                Info(kPlugin + "WindowStatusChanged() End")})}},
    };
}

// The version query.
std::vector<FlowCase> VersionCases()
{
    // The key RUrazeVersion decides, not its value: "", null and "x" all make the plug-in ask the
    // window application. The answer is handed on whole, as {"v":2} shows. A refusal or silence
    // gives null. Without the key nothing is sent, even if the word appears as another member's
    // value or as a plain text parameter.
    return {
        {"Version_Answered",
         {With(Query(R"({"RUrazeVersion":""})", {VersionCall(Reply::Success, R"({"RUrazeVersion":"3.1.4"})")},
                     R"({"RUrazeVersion":"3.1.4"})"),
               {Info(kPlugin + "OnQuery()---> Parameter = {\"RUrazeVersion\":\"\"}"),
                Info("get RurazeVersion successful")},
               {Info("get RurazeVersion failed")})}},
        {"Version_NullValueAsks",
         {Query(R"({"RUrazeVersion":null})", {VersionCall(Reply::Success, R"({"v":2})")}, R"({"v":2})")}},
        {"Version_Refused",
         {With(Query(R"({"RUrazeVersion":"x"})", {VersionCall(Reply::Failure, R"({"RUrazeVersion":"0"})")},
                     "null"),
               {Info("get RurazeVersion failed")})}},
        {"Version_Silent",
         {With(Query(R"({"RUrazeVersion":"x"})", {VersionCall(Reply::None)}, "null"),
               {Info("get RurazeVersion failed")}, {Info("get RurazeVersion successful")})}},
        {"Query_WithoutVersion", {Query(R"({"Other":"RUrazeVersion"})", {}, "null")}},
        {"Query_TextParameter", {Query(R"("RUrazeVersion")", {}, "null")}},
    };
}

// Joins the tables in the order listed, which is also the order of the generated tests. A new
// table runs only once it is added here.
std::vector<FlowCase> BuildCases()
{
    std::vector<FlowCase> cases;
    // The list holds pointers to functions, so each table must take no argument and return the
    // same vector type. The cases can be moved out because each call returns a fresh vector.
    // GoogleTest rejects duplicate names within a suite, so names must differ across all the
    // tables, not just within one.
    for (auto table :
         {InitQueryCases, MeetingStateCases, AppInitializeCases, ExitCases, ActivateCases, ShareCases,
          WindowCommandCases, ForwardCases, RelayCases, UnknownActionCases, NamedHandlerCases, VersionCases})
        for (auto& flow : table())
            cases.push_back(std::move(flow));
    return cases;
}

} // namespace

// GoogleTest finds this by the namespace of FlowCase, so it must stay outside the unnamed one.
// Failure output then shows the case's name instead of a dump of the object.
void PrintTo(const FlowCase& flow, std::ostream* out)
{
    *out << flow.name;
}

const std::vector<FlowCase>& FlowCases()
{
    // Built on the first call, from the string constants above. A call made while another file's
    // globals are still being initialised could come before those constants exist. The reference
    // stays valid until the program ends.
    static const std::vector<FlowCase> cases = BuildCases();
    return cases;
}

} // namespace RurazeBusinessTest
