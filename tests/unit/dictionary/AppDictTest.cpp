// The name constants against the registry they name: every qualified
// constant is "<application>|<name>" of exactly one registered function or
// event, and together they cover all of them.
#include "dictionary/AppDict.h"
#include "dictionary/AppRegistry.h"
#include "dictionary/XDict.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using AppDict::AppEntry;
using AppDict::AppRegistry;

// Compares the dictionary's text constants with the process-wide registry in both directions. One
// macro row per constant supplies the value held by the constant and, separately, the text spelled
// by its identifier. The tests compare these two, look the row's application and name up in the
// registry, and then compare totals, so that a registered item without a row also fails. Rows of
// kind Function are looked up among an entry's functions, rows of kind Event among its events. The
// tests only read the registry and share no changing state, so they can run in any order.
enum class Kind
{
    Function,
    Event
};
// The spelling matters: the macro pastes k##KIND, so a row written with FUNC needs exactly this
// name. The same argument also starts the constant's identifier, FUNC_..., which ties the kind
// checked in the registry to the prefix of the constant.
constexpr Kind kFUNC = Kind::Function;
// Found through the same pasting by the rows written with EVENT, whose constants start with
// EVENT_.
constexpr Kind kEVENT = Kind::Event;

// One expanded macro row. It is filled by position, so the members must keep the order in which
// the macro lists its values; four of them have the same type, and exchanging two would still
// compile.
struct Qualified
{
    // Selects both the map of the registry entry that is searched and the set in which the text is
    // counted.
    Kind kind;
    const char* constant; // the constant's value
    const char* expected; // the text its identifier promises
    // Key for the registry lookup, the part of the text before the bar.
    const char* application;
    // Key inside the entry's functions or events. It is passed apart from the application because
    // a name may hold underscores itself, as SweepCode_FileList does, so the identifier could not
    // be split reliably.
    const char* name;
};

// clang-format off
#define QUALIFIED(KIND, APP, NAME) \
    Qualified{k##KIND, AppDict::KIND##_##APP##_##NAME, #APP "|" #NAME, #APP, #NAME}

// QUALIFIED(FUNC, Platform, ReportStatus) becomes {kFUNC, AppDict::FUNC_Platform_ReportStatus,
// "Platform|ReportStatus", "Platform", "ReportStatus"}. A row whose constant does not exist fails
// to compile, while a registered item without a row shows up only in the totals. The order of the
// rows has no effect on the tests. HealthChkApp has a heading but no rows, since it registers
// neither functions nor events.
const std::vector<Qualified> kQualified = {
    // Platform
    QUALIFIED(FUNC, Platform, RegisterTrace),
    QUALIFIED(FUNC, Platform, ReportStatus),
    QUALIFIED(FUNC, Platform, QueryStatus),
    QUALIFIED(FUNC, Platform, ReportNetStatus),
    QUALIFIED(FUNC, Platform, QuitApplication),
    QUALIFIED(EVENT, Platform, VersionCollect),
    QUALIFIED(EVENT, Platform, Initialize),
    QUALIFIED(EVENT, Platform, ScreenChange),
    QUALIFIED(EVENT, Platform, NetStatusChange),
    QUALIFIED(EVENT, Platform, UseStatusChange),
    QUALIFIED(EVENT, Platform, ForceQuit),
    QUALIFIED(EVENT, Platform, QuitEvent),
    QUALIFIED(EVENT, Platform, TokenRefreshed),
    // HomepageApp
    QUALIFIED(FUNC, HomepageApp, Initialize),
    QUALIFIED(FUNC, HomepageApp, ShowWindow),
    QUALIFIED(FUNC, HomepageApp, UpdateConfig),
    QUALIFIED(FUNC, HomepageApp, Reset),
    QUALIFIED(FUNC, HomepageApp, QuitApplication),
    QUALIFIED(FUNC, HomepageApp, UpdatePinCode),
    QUALIFIED(FUNC, HomepageApp, ChangeLanguage),
    QUALIFIED(EVENT, HomepageApp, HomePageOnClicked),
    QUALIFIED(EVENT, HomepageApp, HomePageReportStatus),
    QUALIFIED(EVENT, HomepageApp, ShowOrHideMask),
    // WebSocketService
    QUALIFIED(FUNC, WebSocketService, CallTest),
    QUALIFIED(EVENT, WebSocketService, Receive),
    QUALIFIED(EVENT, WebSocketService, FirstEstablished),
    // MeetingApp
    QUALIFIED(FUNC, MeetingApp, ShowWindow),
    QUALIFIED(FUNC, MeetingApp, JoinMeeting),
    QUALIFIED(FUNC, MeetingApp, LeaveMeeting),
    QUALIFIED(FUNC, MeetingApp, StartShare),
    QUALIFIED(FUNC, MeetingApp, StopShare),
    QUALIFIED(FUNC, MeetingApp, SwitchQrCode),
    QUALIFIED(FUNC, MeetingApp, SwitchCamera),
    QUALIFIED(FUNC, MeetingApp, SwitchMic),
    QUALIFIED(FUNC, MeetingApp, SetVolume),
    QUALIFIED(FUNC, MeetingApp, SetMeetingRoomLocation),
    QUALIFIED(FUNC, MeetingApp, QuitApplication),
    QUALIFIED(FUNC, MeetingApp, Reset),
    QUALIFIED(FUNC, MeetingApp, UpdateConfig),
    QUALIFIED(FUNC, MeetingApp, Initialize),
    QUALIFIED(FUNC, MeetingApp, ChangeLanguage),
    QUALIFIED(FUNC, MeetingApp, GetMeetingStatus),
    QUALIFIED(FUNC, MeetingApp, GetVersion),
    QUALIFIED(FUNC, MeetingApp, EncryptValue),
    QUALIFIED(FUNC, MeetingApp, DecryptValue),
    QUALIFIED(FUNC, MeetingApp, CleanValue),
    QUALIFIED(FUNC, MeetingApp, ShowTip),
    QUALIFIED(FUNC, MeetingApp, Login),
    QUALIFIED(EVENT, MeetingApp, OnJoinMeetingBegin),
    QUALIFIED(EVENT, MeetingApp, OnJoinMeetingEnd),
    QUALIFIED(EVENT, MeetingApp, OnJoinMeetingTimeOut),
    QUALIFIED(EVENT, MeetingApp, OnLeaveMeetingBegin),
    QUALIFIED(EVENT, MeetingApp, OnLeaveMeetingEnd),
    QUALIFIED(EVENT, MeetingApp, OnSelfShareBegin),
    QUALIFIED(EVENT, MeetingApp, OnSelfShareEnd),
    QUALIFIED(EVENT, MeetingApp, OnOtherShareBegin),
    QUALIFIED(EVENT, MeetingApp, OnOtherShareEnd),
    QUALIFIED(EVENT, MeetingApp, OnUserChanged),
    QUALIFIED(EVENT, MeetingApp, OnStartKestroMeetingSuccess),
    QUALIFIED(EVENT, MeetingApp, OnKestroMeetingClickShare),
    QUALIFIED(EVENT, MeetingApp, OnKestroMeetingJoinMeetingSuccess),
    QUALIFIED(EVENT, MeetingApp, OnKestroMeetingLeaveMeetingSuccess),
    QUALIFIED(EVENT, MeetingApp, OnKestroMeetingRegisteredSuccess),
    QUALIFIED(EVENT, MeetingApp, OnKestroMeetingStopShare),
    QUALIFIED(EVENT, MeetingApp, OnKestroMeetingShareResult),
    QUALIFIED(EVENT, MeetingApp, OnShareTipResult),
    QUALIFIED(EVENT, MeetingApp, OnLoginSuccess),
    QUALIFIED(EVENT, MeetingApp, OnLoginFailed),
    QUALIFIED(EVENT, MeetingApp, OnGetInfo),
    // ProjectorApp
    QUALIFIED(FUNC, ProjectorApp, Initialize),
    QUALIFIED(FUNC, ProjectorApp, UpdateConfig),
    QUALIFIED(FUNC, ProjectorApp, ShowWindow),
    QUALIFIED(FUNC, ProjectorApp, StopProjector),
    QUALIFIED(FUNC, ProjectorApp, Reset),
    QUALIFIED(FUNC, ProjectorApp, SetSupportTouch),
    QUALIFIED(FUNC, ProjectorApp, QuitApplication),
    QUALIFIED(FUNC, ProjectorApp, GetVersion),
    QUALIFIED(FUNC, ProjectorApp, SyncCurrentStatus),
    QUALIFIED(FUNC, ProjectorApp, GetProjectorStatus),
    QUALIFIED(FUNC, ProjectorApp, GetProjectorHwnd),
    QUALIFIED(FUNC, ProjectorApp, ChangeLanguage),
    QUALIFIED(FUNC, ProjectorApp, ShowPinWindow),
    QUALIFIED(FUNC, ProjectorApp, NetworkStateChange),
    QUALIFIED(FUNC, ProjectorApp, OnClickToolbarButton),
    QUALIFIED(EVENT, ProjectorApp, OnStartProjector),
    QUALIFIED(EVENT, ProjectorApp, OnStopProjector),
    QUALIFIED(EVENT, ProjectorApp, OnFoundWnd),
    QUALIFIED(EVENT, ProjectorApp, OnLostWnd),
    QUALIFIED(EVENT, ProjectorApp, OnRefreshPinCode),
    QUALIFIED(EVENT, ProjectorApp, OnShowToolBar),
    // RUrazeApp
    QUALIFIED(FUNC, RUrazeApp, Initialize),
    QUALIFIED(FUNC, RUrazeApp, ShowWindow),
    QUALIFIED(FUNC, RUrazeApp, SweepCode_FileList),
    QUALIFIED(FUNC, RUrazeApp, SweepCode_SendEmail),
    QUALIFIED(FUNC, RUrazeApp, Reset),
    QUALIFIED(FUNC, RUrazeApp, QuitApplication),
    QUALIFIED(FUNC, RUrazeApp, UpdateConfig),
    QUALIFIED(FUNC, RUrazeApp, GetVersion),
    QUALIFIED(FUNC, RUrazeApp, GetRUrazeHWnd),
    QUALIFIED(FUNC, RUrazeApp, ChangeLanguage),
    QUALIFIED(FUNC, RUrazeApp, ImportImage),
    QUALIFIED(FUNC, RUrazeApp, OpenTool_GoHome),
    QUALIFIED(FUNC, RUrazeApp, OpenTool_GoBack),
    QUALIFIED(FUNC, RUrazeApp, OpenTool_Refresh),
    QUALIFIED(EVENT, RUrazeApp, reportNavigateError_OpenFileTool),
    QUALIFIED(EVENT, RUrazeApp, reportNavigateError_SaveFileTool),
    QUALIFIED(EVENT, RUrazeApp, WindowStatusChanged),
    QUALIFIED(EVENT, RUrazeApp, WindowShowed),
    // ScreensaverApp
    QUALIFIED(FUNC, ScreensaverApp, Initialize),
    QUALIFIED(FUNC, ScreensaverApp, TurnOnScreen),
    QUALIFIED(FUNC, ScreensaverApp, TurnOffScreen),
    QUALIFIED(FUNC, ScreensaverApp, UpdateTimeRange),
    QUALIFIED(FUNC, ScreensaverApp, UpdateAppStatus),
    QUALIFIED(FUNC, ScreensaverApp, QuitApplication),
    // ChromeApp
    QUALIFIED(FUNC, ChromeApp, Initialize),
    QUALIFIED(FUNC, ChromeApp, ShowWindow),
    QUALIFIED(FUNC, ChromeApp, UpdateConfig),
    QUALIFIED(FUNC, ChromeApp, Reset),
    QUALIFIED(FUNC, ChromeApp, QuitApplication),
    QUALIFIED(FUNC, ChromeApp, ChangeLanguage),
    QUALIFIED(FUNC, ChromeApp, StartShareLink),
    QUALIFIED(FUNC, ChromeApp, StopShareLink),
    QUALIFIED(FUNC, ChromeApp, NavigateToUrl),
    QUALIFIED(FUNC, ChromeApp, ChromeFullScreen),
    QUALIFIED(FUNC, ChromeApp, ChromeToTop),
    QUALIFIED(FUNC, ChromeApp, FrontPage),
    QUALIFIED(FUNC, ChromeApp, OnClickToolbarButton),
    QUALIFIED(FUNC, ChromeApp, OnRefreshToken),
    QUALIFIED(FUNC, ChromeApp, NetworkStateChange),
    QUALIFIED(EVENT, ChromeApp, ShowChromeApp),
    QUALIFIED(EVENT, ChromeApp, QueryStatus),
    QUALIFIED(EVENT, ChromeApp, ShowOrHideLoadingPage),
    QUALIFIED(EVENT, ChromeApp, ReportStatus),
    QUALIFIED(EVENT, ChromeApp, StartShareLink),
    QUALIFIED(EVENT, ChromeApp, StopShareLink),
    QUALIFIED(EVENT, ChromeApp, ShareLinkTimeout),
    QUALIFIED(EVENT, ChromeApp, ChromeFullScreen),
    QUALIFIED(EVENT, ChromeApp, ShowToolBar),
    QUALIFIED(EVENT, ChromeApp, QueryMeetingStatus),
    QUALIFIED(EVENT, ChromeApp, UserWebPageAllClosed),
    // PromptApp
    QUALIFIED(FUNC, PromptApp, Initialize),
    QUALIFIED(FUNC, PromptApp, ShowWindow),
    QUALIFIED(FUNC, PromptApp, UpdateConfig),
    QUALIFIED(FUNC, PromptApp, Reset),
    QUALIFIED(FUNC, PromptApp, QuitApplication),
    QUALIFIED(FUNC, PromptApp, ChangeLanguage),
    QUALIFIED(FUNC, PromptApp, SetPromptText),
    QUALIFIED(FUNC, PromptApp, ExitProgramPage),
    QUALIFIED(EVENT, PromptApp, OnPromptConfirm),
    QUALIFIED(EVENT, PromptApp, ClickExit),
    QUALIFIED(EVENT, PromptApp, ClickExitProgram),
    // ToolbarApp
    QUALIFIED(FUNC, ToolbarApp, Initialize),
    QUALIFIED(FUNC, ToolbarApp, ShowWindow),
    QUALIFIED(FUNC, ToolbarApp, ShowToolButton),
    QUALIFIED(FUNC, ToolbarApp, Reset),
    QUALIFIED(FUNC, ToolbarApp, SelectState),
    QUALIFIED(FUNC, ToolbarApp, ChangeLanguage),
    QUALIFIED(FUNC, ToolbarApp, QuitApplication),
    QUALIFIED(EVENT, ToolbarApp, OnClicked),
    QUALIFIED(EVENT, ToolbarApp, OnClickToolButton),
    // UpgradeApp
    QUALIFIED(FUNC, UpgradeApp, Initialize),
    QUALIFIED(FUNC, UpgradeApp, ShowWindow),
    QUALIFIED(FUNC, UpgradeApp, Reset),
    QUALIFIED(FUNC, UpgradeApp, ChangeLanguage),
    QUALIFIED(FUNC, UpgradeApp, QuitApplication),
    QUALIFIED(FUNC, UpgradeApp, AppStatusChanged),
    QUALIFIED(EVENT, UpgradeApp, OnCheckAppStatus),
    QUALIFIED(EVENT, UpgradeApp, OnNotifyQuit),
    // HealthChkApp
};
// clang-format on

#undef QUALIFIED

// Writes the expected texts out in full instead of deriving them from identifiers, so these values
// are checked independently of the macro. EXPECT_STREQ compares the characters; EXPECT_EQ on two
// char pointers would compare addresses.
TEST(AppDict, ConstantsOtherPartsUse)
{
    EXPECT_STREQ(AppDict::APP_Platform, "Platform");
    EXPECT_STREQ(AppDict::APP_RUrazeApp, "RUrazeApp");
    EXPECT_STREQ(AppDict::FUNC_Platform_ReportStatus, "Platform|ReportStatus");
    EXPECT_STREQ(AppDict::FUNC_Platform_ReportNetStatus, "Platform|ReportNetStatus");
    EXPECT_STREQ(AppDict::FUNC_MeetingApp_GetMeetingStatus, "MeetingApp|GetMeetingStatus");
    EXPECT_STREQ(AppDict::FUNC_MeetingApp_StartShare, "MeetingApp|StartShare");
    // The name after the bar starts with a lower-case letter, and the comparison is
    // case-sensitive.
    EXPECT_STREQ(AppDict::EVENT_RUrazeApp_reportNavigateError_OpenFileTool,
                 "RUrazeApp|reportNavigateError_OpenFileTool");
    EXPECT_STREQ(AppDict::EVENT_RUrazeApp_reportNavigateError_SaveFileTool,
                 "RUrazeApp|reportNavigateError_SaveFileTool");
    EXPECT_STREQ(AppDict::EVENT_RUrazeApp_WindowStatusChanged, "RUrazeApp|WindowStatusChanged");
    EXPECT_STREQ(AppDict::EVENT_RUrazeApp_WindowShowed, "RUrazeApp|WindowShowed");
}

// These values cannot be derived from their identifiers: KEY_RURAZE_WINDOWS_STATUS, for one, holds
// mixed-case text. Each pair is therefore spelled out.
TEST(XDict, BusinessKeysAndValues)
{
    EXPECT_STREQ(XDict::KEY_RURAZE_WINDOWS_STATUS, "RURAZE_Windows_Status");
    EXPECT_STREQ(XDict::VALUE_RURAZE_WINDOWS_SHARE, "Share");
    EXPECT_STREQ(XDict::VAL_STATUS_UNUSED, "UnUsed");
}

// Shows that two sets of names are equal by looking up each constant and then comparing sizes,
// which avoids a second loop over the registry.
TEST(AppDict, ApplicationConstantsNameEveryRegisteredApplication)
{
    // Kept by hand with twelve entries. An application added to the registry must be added here
    // too, or the size check at the end fails.
    const char* const constants[] = {
        AppDict::APP_Platform,       AppDict::APP_HomepageApp,  AppDict::APP_WebSocketService,
        AppDict::APP_MeetingApp,     AppDict::APP_ProjectorApp, AppDict::APP_RUrazeApp,
        AppDict::APP_ScreensaverApp, AppDict::APP_ChromeApp,    AppDict::APP_PromptApp,
        AppDict::APP_ToolbarApp,     AppDict::APP_UpgradeApp,   AppDict::APP_HealthChkApp,
    };
    const AppRegistry& registry = AppRegistry::Instance();
    // A set rather than a counter, so that two constants with the same text count once: twelve
    // constants with one repeated text would leave 11 names and fail the size check.
    std::set<std::string> names;
    for (const char* constant : constants) {
        const AppEntry* entry = registry.Find(constant);
        // Has to end the test on failure, because the next check dereferences the pointer.
        ASSERT_NE(entry, nullptr) << constant;
        // Not implied by the successful lookup. Find goes by key, and an entry created by
        // registering only a function or event has an empty name until RegisterApp fills it in.
        EXPECT_EQ(entry->name, constant);
        names.insert(constant);
    }
    // Each name in the set was found, so equal sizes leave no room for a registered application
    // that has no constant.
    EXPECT_EQ(names.size(), registry.Apps().size());
}

// Proves the match in two steps: each row must be found in the registry, then the numbers of
// distinct texts must equal the registry's own counts.
TEST(AppDict, QualifiedConstantsMatchTheRegistryOneToOne)
{
    const AppRegistry& registry = AppRegistry::Instance();
    // Functions and events need separate sets because one text may occur as both.
    // ChromeApp|StartShareLink, ChromeApp|StopShareLink and ChromeApp|ChromeFullScreen do, so a
    // single set would hold 165 texts for the 168 rows.
    std::set<std::string> functions;
    std::set<std::string> events;
    for (const Qualified& q : kQualified) {
        // Puts the row's text into each failure message of this pass, since most of the checks
        // below would not say which row they belong to.
        SCOPED_TRACE(q.expected);
        EXPECT_STREQ(q.constant, q.expected);
        const AppEntry* entry = registry.Find(q.application);
        // Ends the whole test, not just this row, so the totals are not checked after a missing
        // application.
        ASSERT_NE(entry, nullptr);
        // Both maps have the same type, so the conditional yields a reference to one of them and
        // nothing is copied.
        const auto& items = q.kind == Kind::Function ? entry->functions : entry->events;
        // A map holds a key at most once, so the count is 1 if the item is registered under this
        // kind and 0 otherwise, even if the other kind has the name.
        EXPECT_EQ(items.count(q.name), 1u);
        (q.kind == Kind::Function ? functions : events).insert(q.constant);
    }
    // No two constants share a text, and the registry holds nothing else.
    EXPECT_EQ(functions.size(), 106u);
    // The rows per application add up to this: 8+3+2+21+6+4+0+11+3+2+2 = 62. The literal has to
    // change together with the rows.
    EXPECT_EQ(events.size(), 62u);
    // Catches what the loop cannot see: with a 107th function registered but not listed, each row
    // would still be found, yet the registry would count 107 against 106 here.
    EXPECT_EQ(registry.FunctionCount(), functions.size());
    EXPECT_EQ(registry.EventCount(), events.size());
}

} // namespace
