// Name constants of the platform's applications, and of their functions and
// events qualified by the application ("Platform|ReportStatus"). The same
// names, unqualified, key the app registry (AppRegistry.h).
#pragma once

namespace AppDict {

// Platform
inline constexpr char APP_Platform[] = "Platform";
// Every qualified name below is the application, one '|' and the bare name. FUNC_ or EVENT_ stands
// only in the identifier, so the text itself does not say which of the two it is. Being inline
// constexpr arrays, they are one object each for the whole program, and == between two of them
// compares addresses; compare the text through std::string, std::string_view or strcmp.
inline constexpr char FUNC_Platform_RegisterTrace[] = "Platform|RegisterTrace";
// ReportStatus and QueryStatus are functions here but events under ChromeApp; only the part before
// '|' keeps the texts apart.
inline constexpr char FUNC_Platform_ReportStatus[] = "Platform|ReportStatus";
inline constexpr char FUNC_Platform_QueryStatus[] = "Platform|QueryStatus";
inline constexpr char FUNC_Platform_ReportNetStatus[] = "Platform|ReportNetStatus";
// Ten of the applications in this list have a QuitApplication, and each text differs in the part
// before '|'. The constant of one application therefore never equals that of another.
inline constexpr char FUNC_Platform_QuitApplication[] = "Platform|QuitApplication";
inline constexpr char EVENT_Platform_VersionCollect[] = "Platform|VersionCollect";
// An event here, while Initialize is a function wherever else it appears in the list. Code that
// goes by the bare name alone would mix the two up.
inline constexpr char EVENT_Platform_Initialize[] = "Platform|Initialize";
inline constexpr char EVENT_Platform_ScreenChange[] = "Platform|ScreenChange";
// Spelled NetStatusChange, while the functions of ProjectorApp and ChromeApp say
// NetworkStateChange, so a text search for one form misses the other.
inline constexpr char EVENT_Platform_NetStatusChange[] = "Platform|NetStatusChange";
inline constexpr char EVENT_Platform_UseStatusChange[] = "Platform|UseStatusChange";
inline constexpr char EVENT_Platform_ForceQuit[] = "Platform|ForceQuit";
inline constexpr char EVENT_Platform_QuitEvent[] = "Platform|QuitEvent";
inline constexpr char EVENT_Platform_TokenRefreshed[] = "Platform|TokenRefreshed";

// HomepageApp
inline constexpr char APP_HomepageApp[] = "HomepageApp";
// Initialize, ShowWindow, Reset, QuitApplication and ChangeLanguage recur with the same spelling
// in eight applications: this one, MeetingApp, ProjectorApp, RUrazeApp, ChromeApp, PromptApp,
// ToolbarApp and UpgradeApp. A new constant copied from one block needs the application changed in
// the identifier and in the text, as the compiler does not notice when the two disagree.
inline constexpr char FUNC_HomepageApp_Initialize[] = "HomepageApp|Initialize";
inline constexpr char FUNC_HomepageApp_ShowWindow[] = "HomepageApp|ShowWindow";
// UpdateConfig is less common than Initialize: ToolbarApp, UpgradeApp and ScreensaverApp have the
// second but not the first.
inline constexpr char FUNC_HomepageApp_UpdateConfig[] = "HomepageApp|UpdateConfig";
inline constexpr char FUNC_HomepageApp_Reset[] = "HomepageApp|Reset";
inline constexpr char FUNC_HomepageApp_QuitApplication[] = "HomepageApp|QuitApplication";
inline constexpr char FUNC_HomepageApp_UpdatePinCode[] = "HomepageApp|UpdatePinCode";
inline constexpr char FUNC_HomepageApp_ChangeLanguage[] = "HomepageApp|ChangeLanguage";
// The case changes inside the text: Homepage before '|', HomePage after it. An exact comparison
// fails if both are written alike.
inline constexpr char EVENT_HomepageApp_HomePageOnClicked[] = "HomepageApp|HomePageOnClicked";
inline constexpr char EVENT_HomepageApp_HomePageReportStatus[] = "HomepageApp|HomePageReportStatus";
inline constexpr char EVENT_HomepageApp_ShowOrHideMask[] = "HomepageApp|ShowOrHideMask";

// WebSocketService
inline constexpr char APP_WebSocketService[] = "WebSocketService";
// The only function in this block. WebSocketService has no Initialize, ShowWindow, Reset or
// QuitApplication here, so code that builds those names for every application would make texts
// this list does not hold.
inline constexpr char FUNC_WebSocketService_CallTest[] = "WebSocketService|CallTest";
inline constexpr char EVENT_WebSocketService_Receive[] = "WebSocketService|Receive";
inline constexpr char EVENT_WebSocketService_FirstEstablished[] = "WebSocketService|FirstEstablished";

// MeetingApp
inline constexpr char APP_MeetingApp[] = "MeetingApp";
inline constexpr char FUNC_MeetingApp_ShowWindow[] = "MeetingApp|ShowWindow";
inline constexpr char FUNC_MeetingApp_JoinMeeting[] = "MeetingApp|JoinMeeting";
inline constexpr char FUNC_MeetingApp_LeaveMeeting[] = "MeetingApp|LeaveMeeting";
inline constexpr char FUNC_MeetingApp_StartShare[] = "MeetingApp|StartShare";
inline constexpr char FUNC_MeetingApp_StopShare[] = "MeetingApp|StopShare";
inline constexpr char FUNC_MeetingApp_SwitchQrCode[] = "MeetingApp|SwitchQrCode";
inline constexpr char FUNC_MeetingApp_SwitchCamera[] = "MeetingApp|SwitchCamera";
inline constexpr char FUNC_MeetingApp_SwitchMic[] = "MeetingApp|SwitchMic";
inline constexpr char FUNC_MeetingApp_SetVolume[] = "MeetingApp|SetVolume";
inline constexpr char FUNC_MeetingApp_SetMeetingRoomLocation[] = "MeetingApp|SetMeetingRoomLocation";
inline constexpr char FUNC_MeetingApp_QuitApplication[] = "MeetingApp|QuitApplication";
inline constexpr char FUNC_MeetingApp_Reset[] = "MeetingApp|Reset";
inline constexpr char FUNC_MeetingApp_UpdateConfig[] = "MeetingApp|UpdateConfig";
inline constexpr char FUNC_MeetingApp_Initialize[] = "MeetingApp|Initialize";
inline constexpr char FUNC_MeetingApp_ChangeLanguage[] = "MeetingApp|ChangeLanguage";
inline constexpr char FUNC_MeetingApp_GetMeetingStatus[] = "MeetingApp|GetMeetingStatus";
// GetVersion is listed for three applications only: this one, ProjectorApp and RUrazeApp.
inline constexpr char FUNC_MeetingApp_GetVersion[] = "MeetingApp|GetVersion";
inline constexpr char FUNC_MeetingApp_EncryptValue[] = "MeetingApp|EncryptValue";
inline constexpr char FUNC_MeetingApp_DecryptValue[] = "MeetingApp|DecryptValue";
inline constexpr char FUNC_MeetingApp_CleanValue[] = "MeetingApp|CleanValue";
inline constexpr char FUNC_MeetingApp_ShowTip[] = "MeetingApp|ShowTip";
inline constexpr char FUNC_MeetingApp_Login[] = "MeetingApp|Login";
// Begin, End and TimeOut are separate events with a common start, so compare the whole text.
// TimeOut has a capital O here, unlike ChromeApp's ShareLinkTimeout.
inline constexpr char EVENT_MeetingApp_OnJoinMeetingBegin[] = "MeetingApp|OnJoinMeetingBegin";
inline constexpr char EVENT_MeetingApp_OnJoinMeetingEnd[] = "MeetingApp|OnJoinMeetingEnd";
inline constexpr char EVENT_MeetingApp_OnJoinMeetingTimeOut[] = "MeetingApp|OnJoinMeetingTimeOut";
inline constexpr char EVENT_MeetingApp_OnLeaveMeetingBegin[] = "MeetingApp|OnLeaveMeetingBegin";
inline constexpr char EVENT_MeetingApp_OnLeaveMeetingEnd[] = "MeetingApp|OnLeaveMeetingEnd";
inline constexpr char EVENT_MeetingApp_OnSelfShareBegin[] = "MeetingApp|OnSelfShareBegin";
inline constexpr char EVENT_MeetingApp_OnSelfShareEnd[] = "MeetingApp|OnSelfShareEnd";
inline constexpr char EVENT_MeetingApp_OnOtherShareBegin[] = "MeetingApp|OnOtherShareBegin";
inline constexpr char EVENT_MeetingApp_OnOtherShareEnd[] = "MeetingApp|OnOtherShareEnd";
inline constexpr char EVENT_MeetingApp_OnUserChanged[] = "MeetingApp|OnUserChanged";
// Start comes before Kestro here, while the other names with that word begin with OnKestroMeeting.
// A filter on the start "MeetingApp|OnKestroMeeting" therefore leaves this one out.
inline constexpr char EVENT_MeetingApp_OnStartKestroMeetingSuccess[] =
    "MeetingApp|OnStartKestroMeetingSuccess";
inline constexpr char EVENT_MeetingApp_OnKestroMeetingClickShare[] = "MeetingApp|OnKestroMeetingClickShare";
inline constexpr char EVENT_MeetingApp_OnKestroMeetingJoinMeetingSuccess[] =
    "MeetingApp|OnKestroMeetingJoinMeetingSuccess";
inline constexpr char EVENT_MeetingApp_OnKestroMeetingLeaveMeetingSuccess[] =
    "MeetingApp|OnKestroMeetingLeaveMeetingSuccess";
inline constexpr char EVENT_MeetingApp_OnKestroMeetingRegisteredSuccess[] =
    "MeetingApp|OnKestroMeetingRegisteredSuccess";
inline constexpr char EVENT_MeetingApp_OnKestroMeetingStopShare[] = "MeetingApp|OnKestroMeetingStopShare";
inline constexpr char EVENT_MeetingApp_OnKestroMeetingShareResult[] = "MeetingApp|OnKestroMeetingShareResult";
inline constexpr char EVENT_MeetingApp_OnShareTipResult[] = "MeetingApp|OnShareTipResult";
// Success and failure of a login are two texts. The Success names with Kestro above have no Failed
// partner in the list.
inline constexpr char EVENT_MeetingApp_OnLoginSuccess[] = "MeetingApp|OnLoginSuccess";
inline constexpr char EVENT_MeetingApp_OnLoginFailed[] = "MeetingApp|OnLoginFailed";
inline constexpr char EVENT_MeetingApp_OnGetInfo[] = "MeetingApp|OnGetInfo";

// ProjectorApp
inline constexpr char APP_ProjectorApp[] = "ProjectorApp";
inline constexpr char FUNC_ProjectorApp_Initialize[] = "ProjectorApp|Initialize";
inline constexpr char FUNC_ProjectorApp_UpdateConfig[] = "ProjectorApp|UpdateConfig";
inline constexpr char FUNC_ProjectorApp_ShowWindow[] = "ProjectorApp|ShowWindow";
// StopProjector is the function and OnStopProjector the event. OnStartProjector has no such
// partner: the list holds no StartProjector function.
inline constexpr char FUNC_ProjectorApp_StopProjector[] = "ProjectorApp|StopProjector";
inline constexpr char FUNC_ProjectorApp_Reset[] = "ProjectorApp|Reset";
inline constexpr char FUNC_ProjectorApp_SetSupportTouch[] = "ProjectorApp|SetSupportTouch";
inline constexpr char FUNC_ProjectorApp_QuitApplication[] = "ProjectorApp|QuitApplication";
inline constexpr char FUNC_ProjectorApp_GetVersion[] = "ProjectorApp|GetVersion";
inline constexpr char FUNC_ProjectorApp_SyncCurrentStatus[] = "ProjectorApp|SyncCurrentStatus";
inline constexpr char FUNC_ProjectorApp_GetProjectorStatus[] = "ProjectorApp|GetProjectorStatus";
// Hwnd has a small w here but is written HWnd in RUrazeApp's GetRUrazeHWnd; an exact comparison
// needs each in its own spelling.
inline constexpr char FUNC_ProjectorApp_GetProjectorHwnd[] = "ProjectorApp|GetProjectorHwnd";
inline constexpr char FUNC_ProjectorApp_ChangeLanguage[] = "ProjectorApp|ChangeLanguage";
inline constexpr char FUNC_ProjectorApp_ShowPinWindow[] = "ProjectorApp|ShowPinWindow";
inline constexpr char FUNC_ProjectorApp_NetworkStateChange[] = "ProjectorApp|NetworkStateChange";
// A function in spite of the On at its start, so that prefix does not mark an event. ChromeApp has
// the same bare name, also as a function, while ToolbarApp's event is OnClickToolButton, without
// the "bar".
inline constexpr char FUNC_ProjectorApp_OnClickToolbarButton[] = "ProjectorApp|OnClickToolbarButton";
inline constexpr char EVENT_ProjectorApp_OnStartProjector[] = "ProjectorApp|OnStartProjector";
inline constexpr char EVENT_ProjectorApp_OnStopProjector[] = "ProjectorApp|OnStopProjector";
inline constexpr char EVENT_ProjectorApp_OnFoundWnd[] = "ProjectorApp|OnFoundWnd";
inline constexpr char EVENT_ProjectorApp_OnLostWnd[] = "ProjectorApp|OnLostWnd";
inline constexpr char EVENT_ProjectorApp_OnRefreshPinCode[] = "ProjectorApp|OnRefreshPinCode";
// ToolBar has a capital B here and in ChromeApp's ShowToolBar, but the application is ToolbarApp.
inline constexpr char EVENT_ProjectorApp_OnShowToolBar[] = "ProjectorApp|OnShowToolBar";

// RUrazeApp
inline constexpr char APP_RUrazeApp[] = "RUrazeApp";
inline constexpr char FUNC_RUrazeApp_Initialize[] = "RUrazeApp|Initialize";
inline constexpr char FUNC_RUrazeApp_ShowWindow[] = "RUrazeApp|ShowWindow";
// The underscore after SweepCode belongs to the text as well. An identifier therefore cannot be
// cut into application and name at its last underscore, while the text still splits at its one '|'
// into RUrazeApp and SweepCode_FileList.
inline constexpr char FUNC_RUrazeApp_SweepCode_FileList[] = "RUrazeApp|SweepCode_FileList";
inline constexpr char FUNC_RUrazeApp_SweepCode_SendEmail[] = "RUrazeApp|SweepCode_SendEmail";
inline constexpr char FUNC_RUrazeApp_Reset[] = "RUrazeApp|Reset";
inline constexpr char FUNC_RUrazeApp_QuitApplication[] = "RUrazeApp|QuitApplication";
inline constexpr char FUNC_RUrazeApp_UpdateConfig[] = "RUrazeApp|UpdateConfig";
inline constexpr char FUNC_RUrazeApp_GetVersion[] = "RUrazeApp|GetVersion";
inline constexpr char FUNC_RUrazeApp_GetRUrazeHWnd[] = "RUrazeApp|GetRUrazeHWnd";
inline constexpr char FUNC_RUrazeApp_ChangeLanguage[] = "RUrazeApp|ChangeLanguage";
inline constexpr char FUNC_RUrazeApp_ImportImage[] = "RUrazeApp|ImportImage";
inline constexpr char FUNC_RUrazeApp_OpenTool_GoHome[] = "RUrazeApp|OpenTool_GoHome";
inline constexpr char FUNC_RUrazeApp_OpenTool_GoBack[] = "RUrazeApp|OpenTool_GoBack";
inline constexpr char FUNC_RUrazeApp_OpenTool_Refresh[] = "RUrazeApp|OpenTool_Refresh";
// The bare names of this constant and the next begin with a small r, unlike all others in the
// list, and only the part after the underscore tells the two apart.
inline constexpr char EVENT_RUrazeApp_reportNavigateError_OpenFileTool[] =
    "RUrazeApp|reportNavigateError_OpenFileTool";
inline constexpr char EVENT_RUrazeApp_reportNavigateError_SaveFileTool[] =
    "RUrazeApp|reportNavigateError_SaveFileTool";
inline constexpr char EVENT_RUrazeApp_WindowStatusChanged[] = "RUrazeApp|WindowStatusChanged";
inline constexpr char EVENT_RUrazeApp_WindowShowed[] = "RUrazeApp|WindowShowed";

// ScreensaverApp
inline constexpr char APP_ScreensaverApp[] = "ScreensaverApp";
// ScreensaverApp shares only Initialize and QuitApplication with the larger blocks; it has no
// ShowWindow, Reset, UpdateConfig or ChangeLanguage, and no events.
inline constexpr char FUNC_ScreensaverApp_Initialize[] = "ScreensaverApp|Initialize";
inline constexpr char FUNC_ScreensaverApp_TurnOnScreen[] = "ScreensaverApp|TurnOnScreen";
inline constexpr char FUNC_ScreensaverApp_TurnOffScreen[] = "ScreensaverApp|TurnOffScreen";
inline constexpr char FUNC_ScreensaverApp_UpdateTimeRange[] = "ScreensaverApp|UpdateTimeRange";
inline constexpr char FUNC_ScreensaverApp_UpdateAppStatus[] = "ScreensaverApp|UpdateAppStatus";
inline constexpr char FUNC_ScreensaverApp_QuitApplication[] = "ScreensaverApp|QuitApplication";

// ChromeApp
inline constexpr char APP_ChromeApp[] = "ChromeApp";
inline constexpr char FUNC_ChromeApp_Initialize[] = "ChromeApp|Initialize";
inline constexpr char FUNC_ChromeApp_ShowWindow[] = "ChromeApp|ShowWindow";
inline constexpr char FUNC_ChromeApp_UpdateConfig[] = "ChromeApp|UpdateConfig";
inline constexpr char FUNC_ChromeApp_Reset[] = "ChromeApp|Reset";
inline constexpr char FUNC_ChromeApp_QuitApplication[] = "ChromeApp|QuitApplication";
inline constexpr char FUNC_ChromeApp_ChangeLanguage[] = "ChromeApp|ChangeLanguage";
// StartShareLink, StopShareLink and ChromeFullScreen each appear as a function here and as an
// event further down, with exactly the same text. A single map keyed by these texts can hold only
// one of the two, so functions and events need separate maps or a mark of their kind.
inline constexpr char FUNC_ChromeApp_StartShareLink[] = "ChromeApp|StartShareLink";
inline constexpr char FUNC_ChromeApp_StopShareLink[] = "ChromeApp|StopShareLink";
inline constexpr char FUNC_ChromeApp_NavigateToUrl[] = "ChromeApp|NavigateToUrl";
inline constexpr char FUNC_ChromeApp_ChromeFullScreen[] = "ChromeApp|ChromeFullScreen";
inline constexpr char FUNC_ChromeApp_ChromeToTop[] = "ChromeApp|ChromeToTop";
inline constexpr char FUNC_ChromeApp_FrontPage[] = "ChromeApp|FrontPage";
inline constexpr char FUNC_ChromeApp_OnClickToolbarButton[] = "ChromeApp|OnClickToolbarButton";
inline constexpr char FUNC_ChromeApp_OnRefreshToken[] = "ChromeApp|OnRefreshToken";
inline constexpr char FUNC_ChromeApp_NetworkStateChange[] = "ChromeApp|NetworkStateChange";
inline constexpr char EVENT_ChromeApp_ShowChromeApp[] = "ChromeApp|ShowChromeApp";
inline constexpr char EVENT_ChromeApp_QueryStatus[] = "ChromeApp|QueryStatus";
inline constexpr char EVENT_ChromeApp_ShowOrHideLoadingPage[] = "ChromeApp|ShowOrHideLoadingPage";
inline constexpr char EVENT_ChromeApp_ReportStatus[] = "ChromeApp|ReportStatus";
// Equal in text to FUNC_ChromeApp_StartShareLink: both hold "ChromeApp|StartShareLink". Which of
// the two constants a piece of code names matters to its reader, not to a comparison of the text.
inline constexpr char EVENT_ChromeApp_StartShareLink[] = "ChromeApp|StartShareLink";
inline constexpr char EVENT_ChromeApp_StopShareLink[] = "ChromeApp|StopShareLink";
inline constexpr char EVENT_ChromeApp_ShareLinkTimeout[] = "ChromeApp|ShareLinkTimeout";
inline constexpr char EVENT_ChromeApp_ChromeFullScreen[] = "ChromeApp|ChromeFullScreen";
inline constexpr char EVENT_ChromeApp_ShowToolBar[] = "ChromeApp|ShowToolBar";
inline constexpr char EVENT_ChromeApp_QueryMeetingStatus[] = "ChromeApp|QueryMeetingStatus";
inline constexpr char EVENT_ChromeApp_UserWebPageAllClosed[] = "ChromeApp|UserWebPageAllClosed";

// PromptApp
inline constexpr char APP_PromptApp[] = "PromptApp";
inline constexpr char FUNC_PromptApp_Initialize[] = "PromptApp|Initialize";
inline constexpr char FUNC_PromptApp_ShowWindow[] = "PromptApp|ShowWindow";
inline constexpr char FUNC_PromptApp_UpdateConfig[] = "PromptApp|UpdateConfig";
inline constexpr char FUNC_PromptApp_Reset[] = "PromptApp|Reset";
inline constexpr char FUNC_PromptApp_QuitApplication[] = "PromptApp|QuitApplication";
inline constexpr char FUNC_PromptApp_ChangeLanguage[] = "PromptApp|ChangeLanguage";
inline constexpr char FUNC_PromptApp_SetPromptText[] = "PromptApp|SetPromptText";
inline constexpr char FUNC_PromptApp_ExitProgramPage[] = "PromptApp|ExitProgramPage";
inline constexpr char EVENT_PromptApp_OnPromptConfirm[] = "PromptApp|OnPromptConfirm";
// ClickExit is the start of ClickExitProgram, so a test for the prefix "PromptApp|ClickExit"
// accepts both events. Only the whole text tells them apart.
inline constexpr char EVENT_PromptApp_ClickExit[] = "PromptApp|ClickExit";
inline constexpr char EVENT_PromptApp_ClickExitProgram[] = "PromptApp|ClickExitProgram";

// ToolbarApp
inline constexpr char APP_ToolbarApp[] = "ToolbarApp";
inline constexpr char FUNC_ToolbarApp_Initialize[] = "ToolbarApp|Initialize";
inline constexpr char FUNC_ToolbarApp_ShowWindow[] = "ToolbarApp|ShowWindow";
inline constexpr char FUNC_ToolbarApp_ShowToolButton[] = "ToolbarApp|ShowToolButton";
inline constexpr char FUNC_ToolbarApp_Reset[] = "ToolbarApp|Reset";
inline constexpr char FUNC_ToolbarApp_SelectState[] = "ToolbarApp|SelectState";
inline constexpr char FUNC_ToolbarApp_ChangeLanguage[] = "ToolbarApp|ChangeLanguage";
inline constexpr char FUNC_ToolbarApp_QuitApplication[] = "ToolbarApp|QuitApplication";
inline constexpr char EVENT_ToolbarApp_OnClicked[] = "ToolbarApp|OnClicked";
// ToolButton, as in the function ShowToolButton above, not the ToolbarButton of
// OnClickToolbarButton in ProjectorApp and ChromeApp.
inline constexpr char EVENT_ToolbarApp_OnClickToolButton[] = "ToolbarApp|OnClickToolButton";

// UpgradeApp
inline constexpr char APP_UpgradeApp[] = "UpgradeApp";
inline constexpr char FUNC_UpgradeApp_Initialize[] = "UpgradeApp|Initialize";
inline constexpr char FUNC_UpgradeApp_ShowWindow[] = "UpgradeApp|ShowWindow";
inline constexpr char FUNC_UpgradeApp_Reset[] = "UpgradeApp|Reset";
inline constexpr char FUNC_UpgradeApp_ChangeLanguage[] = "UpgradeApp|ChangeLanguage";
inline constexpr char FUNC_UpgradeApp_QuitApplication[] = "UpgradeApp|QuitApplication";
// A function, though its bare name is formed like RUrazeApp's event WindowStatusChanged; the
// ending Changed does not decide the kind, only the identifier's prefix does.
inline constexpr char FUNC_UpgradeApp_AppStatusChanged[] = "UpgradeApp|AppStatusChanged";
inline constexpr char EVENT_UpgradeApp_OnCheckAppStatus[] = "UpgradeApp|OnCheckAppStatus";
// The last qualified name: HealthChkApp below has its plain name and no functions or events in
// this list.
inline constexpr char EVENT_UpgradeApp_OnNotifyQuit[] = "UpgradeApp|OnNotifyQuit";

// HealthChkApp
inline constexpr char APP_HealthChkApp[] = "HealthChkApp";

} // namespace AppDict
