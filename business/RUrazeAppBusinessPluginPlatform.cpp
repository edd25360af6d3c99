// RUrazeAppBusinessPlugin: the platform status flows. The plug-in's picture of
// the meeting room (the three m_sstr members) is refreshed here, and the
// whitruraze window is shown or hidden according to it.
#include "business/RUrazeAppBusinessPlugin.h"
#include "dictionary/AppDict.h"
#include "framework/log/Log.h"
#include "framework/log/LogText.h"
#include "framework/session/Session.h"

// Keeps the remembered meeting status up to date and shows or hides the whitruraze window by it.
// The three members are filled in two ways: by asking the platform, which holds the thread, or
// from a meeting-state event that brings the values along. Showing reads the members without
// refreshing them, so a caller that needs current values must query first, as the initialize
// handler does. The remaining handlers pass on a meeting identifier or report the whitruraze as
// active or inactive to the platform, and leave the members alone.
ZZ_LOG_UNIT("RUrazeAppBusinessPlugin");

using ZivovaZeruz::PeerText;
using ZivovaZeruz::WrittenText;

// Asks for the primary screen on behalf of the requester. The members are not touched, so this
// query has no effect on whether the window is later shown or hidden.
void RUrazeAppBusinessPlugin::OnEvent_AppInitQuery(const ActionCall& call)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::OnEvent_AppInitQuery");
    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_AppInitQuery()...");

    Parameter query;
    query.SetValue("PrimaryScreen", "");
    Parameter result;
    if (!QueryPlatform(call.context, query, result, 5))
        ZZ_ERROR("QueryStatus unsuccessful");
    // The platform's answer on success, the empty parameter otherwise.
    call.response = result;
    ZZ_TRACE_CLOSE();
}

// Refreshes the three members together or not at all: both early returns come before the first
// assignment, so a failed or empty answer leaves the earlier values standing. Callers get no
// result and cannot tell a fresh picture from an old one.
void RUrazeAppBusinessPlugin::QueryPlatformParam(const Package& context)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::QueryPlatformParam");
    ZZ_INFO("RUrazeAppBusinessPlugin::QueryPlatformParam()...");

    Parameter query;
    // The primary screen is requested along with the rest but is not stored; it shows up here only
    // in the logged answer.
    query.SetValue("PrimaryScreen", "");
    query.SetValue("MeetingStatus", "");
    query.SetValue("MeetingType", "");
    query.SetValue("CurrentApp", "");
    Parameter result;

    ZZ_INFO(
        "RUrazeAppBusinessPlugin::QueryPlatformParam()---> QueryStatus(AppDict::APP_Platform, Timeout=1);");
    if (!QueryPlatform(context, query, result, 1)) {
        ZZ_ERROR("RUrazeAppBusinessPlugin::QueryPlatformParam()---> QueryStatus() = False; return;");
        ZZ_TRACE_CLOSE();
        return;
    }
    // A successful query can still bring an empty parameter, which would otherwise overwrite the
    // members. One item is enough to pass: an answer holding just "PrimaryScreen" has size 1, and
    // all three members are then assigned from it.
    if (result.Size() < 1) {
        ZZ_ERROR("RUrazeAppBusinessPlugin::QueryPlatformParam()---> QueryStatus() = NULL; return;");
        ZZ_TRACE_CLOSE();
        return;
    }
    // The guard spares the work of turning the whole answer into text when information logging is
    // off.
    if (ZivovaZeruz::InfoEnabled())
        ZZ_INFO("RUrazeAppBusinessPlugin::QueryPlatformParam()---> QueryStatus(context, "
                "AppDict::APP_Platform) = %s",
                WrittenText(result.ToString()).c_str());

    m_sstrMeetingStatus = result.GetValueStr("MeetingStatus");
    m_sstrMeetingType = result.GetValueStr("MeetingType");
    m_sstrCurrentApp = result.GetValueStr("CurrentApp");

    ZZ_INFO("RUrazeAppBusinessPlugin::QueryPlatformParam()---> m_sstrMeetingStatus = %s",
            PeerText(m_sstrMeetingStatus).c_str());
    ZZ_INFO("RUrazeAppBusinessPlugin::QueryPlatformParam()---> m_sstrMeetingType = %s",
            PeerText(m_sstrMeetingType).c_str());
    ZZ_INFO("RUrazeAppBusinessPlugin::QueryPlatformParam()---> m_sstrCurrentApp = %s",
            PeerText(m_sstrCurrentApp).c_str());
    ZZ_INFO("RUrazeAppBusinessPlugin::QueryPlatformParam() End");
    ZZ_TRACE_CLOSE();
}

// The refresh must come before the comparison, since the current application it fetches decides
// between showing and hiding. One of the two commands is sent in either case, even if the window
// may already be in that state.
void RUrazeAppBusinessPlugin::OnEvent_AppInitialize(const ActionCall& call)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::OnEvent_AppInitialize");
    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_AppInitialize()...");
    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_AppInitialize()---> QueryPlatformParam(context);");
    QueryPlatformParam(call.context);

    // A failed refresh leaves the previous current application in force.
    if (m_sstrCurrentApp == AppDict::APP_RUrazeApp) {
        ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_AppInitialize()---> RUrazeApp_Show(context);");
        // There is no picture to open at start-up, so the image file name is left empty.
        RUrazeApp_Show(call.context, "");
    } else {
        ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_AppInitialize()---> RUrazeApp_Hide(context);");
        RUrazeApp_Hide(call.context);
    }
    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_AppInitialize() End");
    ZZ_TRACE_CLOSE();
}

// Sends two separate messages: the show command to the whitruraze application, then one broadcast
// with commands for the others. The meeting status and type come from the members as they stand,
// while the image file is the caller's choice.
void RUrazeAppBusinessPlugin::RUrazeApp_Show(const Package& context, std::string sstrImageFile)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::RUrazeApp_Show");
    ZZ_INFO_W(L"RUrazeAppBusinessPlugin::RUrazeApp_Show()---> CapabilityCall(context, RUrazeApp_Show);");

    Parameter show;
    show.SetValue("State", "Show");
    show.SetValue("MeetingStatus", m_sstrMeetingStatus);
    show.SetValue("MeetingType", m_sstrMeetingType);
    show.SetValue("imageFile", sstrImageFile);
    if (!SendRUrazeCommand(context, show))
        ZZ_ERROR("CapabilityCall RUraze show failed");

    // The other applications make way for the whitruraze, whether or not the
    // show command went out.
    Parameter projector;
    projector.SetValue("State", "PinShow");
    Parameter screensaver;
    screensaver.SetValue("Time", 30);
    Parameter toolbar;
    toolbar.SetValue("State", "Hide");
    // One entry per application, keyed by its name, lets a single call carry a different command
    // to each.
    Parameter actions;
    actions.SetValue(AppDict::APP_ProjectorApp, projector);
    actions.SetValue(AppDict::APP_ScreensaverApp, screensaver);
    actions.SetValue(AppDict::APP_ToolbarApp, toolbar);
    // The meeting prompt is addressed only while the room is in use. With status "InUse" the
    // broadcast holds four entries; with another status, an empty one included, it holds three.
    // The comparison is exact and case-sensitive.
    if (m_sstrMeetingStatus == "InUse") {
        Parameter prompt;
        prompt.SetValue("State", "MeetingPromptHide");
        actions.SetValue(AppDict::APP_PromptApp, prompt);
    }
    Parameter broadcast;
    broadcast.SetValue("Actions", actions);
    // No single application is named as the target, because the receivers are the keys inside
    // "Actions".
    CapabilityCall(context, broadcast, nullptr, nullptr);

    ZZ_INFO_W(L"RUrazeAppBusinessPlugin::RUrazeApp_Show() End");
    ZZ_TRACE_CLOSE();
}

// Addresses the whitruraze alone; the projector, screensaver, toolbar and prompt receive nothing
// from here. The members are not consulted, so hiding works the same in every meeting state.
void RUrazeAppBusinessPlugin::RUrazeApp_Hide(const Package& context)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::RUrazeApp_Hide");
    ZZ_INFO("RUrazeAppBusinessPlugin::RUrazeApp_Hide()---> CapabilityCall(context, RUrazeApp_Hide);");
    Parameter hide;
    hide.SetValue("State", "Hide");
    SendRUrazeCommand(context, hide);
    ZZ_TRACE_CLOSE();
}

// Hides whatever the query brings, even when it fails. The refresh serves later handlers that read
// the members, not the hide command itself.
void RUrazeAppBusinessPlugin::OnEvent_ExitWithRuraze(const ActionCall& call)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::OnEvent_ExitWithRuraze");
    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_ExitWithRuraze()...");
    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_ExitWithRuraze()---> QueryPlatformParam(context);");
    QueryPlatformParam(call.context);
    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_ExitWithRuraze()---> RUrazeApp_Hide(context);");
    RUrazeApp_Hide(call.context);
    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_ExitWithRuraze() End");
    ZZ_TRACE_CLOSE();
}

// Takes the new state from the event instead of querying the platform, so it does not wait. Unlike
// the query path, it has no check for an empty answer: all three members are replaced by what the
// event's "Parameter" yields. A changed current application is only remembered; the window is
// neither shown nor hidden here.
void RUrazeAppBusinessPlugin::OnEvent_MeetingStateChanged(const ActionCall& call)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::OnEvent_MeetingStateChanged");
    ZZ_INFO_W(L"RUrazeAppBusinessPlugin::OnEvent_MeetingStateChanged()...");

    const Parameter state = call.request.GetValueParam("Parameter");
    m_sstrMeetingStatus = state.GetValueStr("MeetingStatus");
    m_sstrMeetingType = state.GetValueStr("MeetingType");
    m_sstrCurrentApp = state.GetValueStr("CurrentApp");

    Parameter command;
    command.SetValue("State", "MeetingStateChanged");
    command.SetValue("MeetingStatus", m_sstrMeetingStatus);
    // The share type is passed straight through and not remembered, so a later show command cannot
    // repeat it.
    command.SetValue("shareType", state.GetValueStr("shareType"));
    SendRUrazeCommand(call.context, command);

    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_MeetingStateChanged()---> m_sstrMeetingStatus = %s",
            PeerText(m_sstrMeetingStatus).c_str());
    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_MeetingStateChanged()---> m_sstrMeetingType = %s",
            PeerText(m_sstrMeetingType).c_str());
    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_MeetingStateChanged()---> m_sstrCurrentApp = %s",
            PeerText(m_sstrCurrentApp).c_str());
    ZZ_TRACE_CLOSE();
}

// The identifier is forwarded and not kept, so a whitruraze that misses this command cannot get it
// again from this plug-in's members.
void RUrazeAppBusinessPlugin::OnEvent_SetMeetingID(const ActionCall& call)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::OnEvent_SetMeetingID");
    // The identifier sits beside "Action", not in the nested "Parameter".
    Parameter command;
    command.SetValue("MeetingId", call.request.GetValueStr("MeetingId"));
    command.SetValue("State", "MeetingId");
    SendRUrazeCommand(call.context, command);
    ZZ_TRACE_CLOSE();
}

// The state sits one level down, under "Parameter", with "StateChanged" as the outer action. The
// empty callback means that no reply is handled, so the caller does not learn whether the platform
// accepted the report.
void RUrazeAppBusinessPlugin::ReportPlatform(const Package& context, const std::string& status,
                                             const std::string& type)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::ReportPlatform");
    ZZ_INFO_W(L"RUrazeAppBusinessPlugin::ReportPlatform()...");

    Parameter state;
    state.SetValue("State", "Activate");
    state.SetValue("RUrazeStatus", status);
    state.SetValue("RUrazeType", type);
    state.SetValue("BusinessStatus", "Start");
    state.SetValue("BusinessCnt", 1);
    Parameter report;
    report.SetValue("Action", "StateChanged");
    report.SetValue("Parameter", state);
    EventTrigger(context, report, AppDict::APP_Platform, ZivovaZeruz::ResponseCallback{}, 5);
    ZZ_TRACE_CLOSE();
}

// Counterpart of ReportPlatform: "UnActivate" and "Stop" replace "Activate" and "Start", and the
// whitruraze status and type are left out. The business count stays 1 in both reports, so the
// receiver must tell them apart by the other fields.
void RUrazeAppBusinessPlugin::ReportUnactive(const Package& context)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::ReportUnactive");
    ZZ_INFO_W(L"RUrazeAppBusinessPlugin::ReportUnactive()...");

    Parameter state;
    state.SetValue("State", "UnActivate");
    state.SetValue("BusinessStatus", "Stop");
    state.SetValue("BusinessCnt", 1);
    Parameter report;
    report.SetValue("Action", "StateChanged");
    report.SetValue("Parameter", state);
    EventTrigger(context, report, AppDict::APP_Platform, ZivovaZeruz::ResponseCallback{}, 5);
    ZZ_TRACE_CLOSE();
}
