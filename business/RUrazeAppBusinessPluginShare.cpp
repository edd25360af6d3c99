// RUrazeAppBusinessPlugin: sharing the whitruraze window into a meeting or to
// the projector, and the window-status changes reported by the whitruraze
// application.
#include "business/RUrazeAppBusinessPlugin.h"
#include "dictionary/AppDict.h"
#include "dictionary/XDict.h"
#include "framework/log/Log.h"
#include "framework/log/LogText.h"

// Gets the whitruraze window shared, by three routes. A plain share request goes to the meeting
// client at once, and the extended one goes to the projector after the platform confirms that the
// whitruraze is the current application. The third starts when the whitruraze reports its window
// shown: the platform is told, the meeting client is asked whether a meeting runs, and if so
// sharing is started by a direct function call. The window handle from the request passes through
// all three unchecked.
ZZ_LOG_UNIT("RUrazeAppBusinessPlugin");

using ZivovaZeruz::Parameter;
using ZivovaZeruz::PeerText;
using ZivovaZeruz::WrittenText;

namespace {

// The share command, for the meeting client or the projector.
Parameter ShareCommand(const char* state, int hwnd)
{
    Parameter command;
    command.SetValue("State", state);
    command.SetValue("shareType", "shareRuraze");
    command.SetValue("shareHwnd", hwnd);
    command.SetValue("shareMonitor", "True");
    command.SetValue("Module", AppDict::APP_RUrazeApp);
    command.SetValue("EnShare", "True");
    command.SetValue("shareInScreen", "PrimaryScreen");
    return command;
}

} // namespace

void RUrazeAppBusinessPlugin::OnEvent_Share(const ActionCall& call)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::OnEvent_Share");
    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_Share()...");

    // The handle is an int throughout. That suffices for a window handle on Windows, where even
    // 64-bit systems use only 32 significant bits.
    const int hwnd = call.request.GetValueParam("Parameter").GetValueInt("RUraze_HWnd");
    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_Share()---> Action_Parameter.GetValueInt(%s) = %d;",
            "RUraze_HWnd", hwnd);

    // The meeting client decides whether sharing is possible now.
    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_Share()---> CapabilityCall(context, %s, MeetingApp);",
            "StartShare");
    // Without a result object the call does not wait, so a refusal by the meeting client is not
    // seen here.
    CapabilityCall(call.context, ActionsFor(AppDict::APP_MeetingApp, ShareCommand("StartShare", hwnd)),
                   AppDict::APP_MeetingApp, nullptr);
    ZZ_TRACE_CLOSE();
}

// Shares to the projector only while the platform names the whitruraze as current. The query holds
// the processing thread, so other requests wait until it is answered or times out.
void RUrazeAppBusinessPlugin::OnEvent_Share_Ex(const ActionCall& call)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::OnEvent_Share_Ex");
    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_Share_Ex()...");

    // Unlike the status refresh, this query names the item by its own key.
    Parameter query;
    query.SetValue("CurrentApp", "CurrentApp");
    Parameter result;
    if (QueryPlatform(call.context, query, result, 5))
        ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_Share_Ex success");
    else
        ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_Share_Ex failed");

    // The answer decides only this share; m_sstrCurrentApp is not updated.
    if (result.GetValueStr("CurrentApp") != AppDict::APP_RUrazeApp) {
        ZZ_INFO("CURRENT_APP is not AppDict::APP_RUrazeApp");
        ZZ_TRACE_CLOSE();
        return;
    }

    const int hwnd = call.request.GetValueParam("Parameter").GetValueInt("RUraze_HWnd");
    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_Share_Ex()---> Action_Parameter.GetValueInt(%s) = %d;",
            "RUraze_HWnd", hwnd);
    ZZ_INFO("RUrazeAppBusinessPlugin::OnEvent_Share_Ex()---> CapabilityCall(context, %s, ProjectorApp);",
            "StartShare_Projector");
    CapabilityCall(call.context,
                   ActionsFor(AppDict::APP_ProjectorApp, ShareCommand("StartShare_Projector", hwnd)),
                   AppDict::APP_ProjectorApp, nullptr);
    ZZ_TRACE_CLOSE();
}

// A status other than "Show" ends the work early, and the requester gets its own request back. For
// "Show" the same echo is returned outside a meeting, while in a meeting the status is replaced by
// the share value.
void RUrazeAppBusinessPlugin::WindowStatusChanged(const Package& context, const Parameter& request,
                                                  Parameter& response)
{
    ZZ_TRACE_SCOPE("RUrazeAppBusinessPlugin::WindowStatusChanged");
    ZZ_INFO("RUrazeAppBusinessPlugin::WindowStatusChanged()...");

    // The answer echoes the request: both handles now share one object, so
    // setting the status below changes the request object as well.
    response = request;

    // Here the handle lies at the top level of the request, not inside "Parameter" as in the two
    // share handlers. Handle and status are copied out before the shared object is changed, so the
    // later steps work with what was reported.
    const int hwnd = request.GetValueInt("RUraze_HWnd");
    const std::string status = request.GetValueStr(XDict::KEY_RURAZE_WINDOWS_STATUS);
    ZZ_INFO("RUrazeAppBusinessPlugin::WindowStatusChanged()---> request.GetValueStr(%s) = %s",
            XDict::KEY_RURAZE_WINDOWS_STATUS, PeerText(status).c_str());
    if (status != "Show") {
        ZZ_INFO("RUrazeAppBusinessPlugin::WindowStatusChanged()---> %s != %s; return;",
                PeerText(status).c_str(), "Show");
        ZZ_TRACE_CLOSE();
        return;
    }

    if (ReportShownWindow(context))
        ShareShownWindow(context, hwnd, response);
    ZZ_INFO("RUrazeAppBusinessPlugin::WindowStatusChanged() End");
    ZZ_TRACE_CLOSE();
}

// The platform hears which application is current; true when the meeting
// client then says a meeting runs.
bool RUrazeAppBusinessPlugin::ReportShownWindow(const Package& context)
{
    ZZ_FUNCTION("RUrazeAppBusinessPlugin::WindowStatusChanged");
    Parameter report;
    // The value is the remembered one, not a fresh query, so it is as recent as the last refresh
    // or meeting-state event.
    report.SetValue("CurrentApp", m_sstrCurrentApp);
    Parameter reply;
    if (ZivovaZeruz::InfoEnabled())
        ZZ_INFO("RUrazeAppBusinessPlugin::WindowStatusChanged()---> "
                "CallFunction(AppDict::FUNC_Platform_ReportStatus); "
                "param = %s",
                WrittenText(report.ToString()).c_str());
    // The outcome is only logged; the meeting client is asked even if the platform could not be
    // told.
    if (CallFunction(AppDict::FUNC_Platform_ReportStatus, context, report, reply))
        ZZ_INFO("RUrazeAppBusinessPlugin::WindowStatusChanged()---> "
                "CallFunction(AppDict::FUNC_Platform_ReportStatus) "
                "= true;");
    else
        ZZ_INFO("RUrazeAppBusinessPlugin::WindowStatusChanged()---> "
                "CallFunction(AppDict::FUNC_Platform_ReportStatus) "
                "= false;");

    // Both objects are used again for the next call. Clearing the reply matters most: if the
    // meeting call fails and writes nothing, a "MeetingStatus" left by the platform must not be
    // taken for its answer.
    report.Clear();
    reply.Clear();
    CallFunction(AppDict::FUNC_MeetingApp_GetMeetingStatus, context, report, reply);
    if (ZivovaZeruz::InfoEnabled())
        ZZ_INFO("RUrazeAppBusinessPlugin::WindowStatusChanged()---> "
                "CallFunction(AppDict::FUNC_MeetingApp_GetMeetingStatus) = %s",
                WrittenText(reply.ToString()).c_str());

    // The meeting client answers with the text "True", unlike the remembered meeting status, which
    // is compared with "InUse". The match is exact, so "true" or a missing value counts as no
    // meeting.
    return reply.GetValueStr("MeetingStatus") == "True";
}

// In a meeting the shown window is shared, and the answer says so.
void RUrazeAppBusinessPlugin::ShareShownWindow(const Package& context, int hwnd, Parameter& response)
{
    ZZ_FUNCTION("RUrazeAppBusinessPlugin::WindowStatusChanged");
    // %X expects an unsigned value, hence the cast; a handle of 1312 is logged as 0x00000520.
    ZZ_INFO("RUrazeAppBusinessPlugin::WindowStatusChanged()---> InMeeting: "
            "CallFunction(AppDict::FUNC_MeetingApp_StartShare, hWnd_RUraze = 0x%08X;",
            static_cast<unsigned>(hwnd));

    Parameter share;
    share.SetValue("method", "startShare");
    share.SetValue("shareHwnd", hwnd);
    share.SetValue("mainScreen", 1);
    share.SetValue("shareType", "shareRuraze");
    Parameter shareReply;
    CallFunction(AppDict::FUNC_MeetingApp_StartShare, context, share, shareReply);
    if (ZivovaZeruz::InfoEnabled())
        ZZ_INFO("RUrazeAppBusinessPlugin::WindowStatusChanged()---> "
                "CallFunction(AppDict::FUNC_MeetingApp_StartShare) = %s",
                WrittenText(shareReply.ToString()).c_str());

    ZZ_INFO("RUrazeAppBusinessPlugin::WindowStatusChanged()---> "
            "response.SetValue(XDict::KEY_RURAZE_WINDOWS_STATUS, XDict::VALUE_RURAZE_WINDOWS_SHARE);");
    // Replaces the echoed "Show", which is how the requester learns that the window went into a
    // meeting.
    response.SetValue(XDict::KEY_RURAZE_WINDOWS_STATUS, XDict::VALUE_RURAZE_WINDOWS_SHARE);
}
