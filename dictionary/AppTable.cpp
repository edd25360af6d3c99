// The fixed table of the platform's applications, their functions and events.
// Descriptions are the GBK bytes (code page 936) of the Chinese text in the
// comment beside each.
#include "dictionary/AppTable.h"

#include "dictionary/AppDict.h"
#include "dictionary/AppRegistry.h"

namespace AppDict {

namespace {

// One registration a line (long ones broken once) keeps the table readable.
// clang-format off

void RegisterPlatform(AppRegistry& registry)
{
    // First in the table, so on an empty registry this entry gets index 0. The business name is
    // not passed: RegisterApp derives it from the APP_ name, while the program and library file
    // names are stored as given here.
    registry.RegisterApp(APP_Platform, "KestroMeetingPlatform.exe", "PlatformBusiness.dll");
    // The first argument alone decides which entry receives the item. A wrong APP_ constant raises
    // no error: the item lands in the other application's entry, which is created if it does not
    // exist yet.
    registry.RegisterFunction(APP_Platform, "RegisterTrace",
        "\xc2\xb7\xd3\xc9\xc2\xb7\xbe\xb6\xd7\xa2\xb2\xe1"); // 路由路径注册
    // ReportStatus and QueryStatus are functions here but events under ChromeApp. The kind is
    // fixed by the call used, not by the name, so a lookup has to pick the right map.
    registry.RegisterFunction(APP_Platform, "ReportStatus", "\xc9\xcf\xb1\xa8\xd7\xb4\xcc\xac"); // 上报状态
    registry.RegisterFunction(APP_Platform, "QueryStatus", "\xb2\xe9\xd1\xaf\xd7\xb4\xcc\xac"); // 查询状态
    registry.RegisterFunction(APP_Platform, "ReportNetStatus",
        "\xcd\xf8\xc2\xe7\xd7\xb4\xcc\xac\xc9\xcf\xb1\xa8"); // 网络状态上报
    // QuitApplication is registered for ten of the twelve applications with the same description.
    // The names do not clash, since each entry has its own functions map; WebSocketService and
    // HealthChkApp have no such function.
    registry.RegisterFunction(APP_Platform, "QuitApplication",
        "\xcd\xcb\xb3\xf6\xd3\xa6\xd3\xc3"); // 退出应用
    // From here on the calls fill the events map. The order of the lines within one application
    // leaves no trace, as both maps sort by name: these eight events iterate as ForceQuit,
    // Initialize, NetStatusChange, QuitEvent and so on.
    registry.RegisterEvent(APP_Platform, "VersionCollect",
        "\xb0\xe6\xb1\xbe\xd0\xc5\xcf\xa2\xca\xd5\xbc\xaf"); // 版本信息收集
    // Initialize is an event for the platform but a function for the nine applications below that
    // list it.
    registry.RegisterEvent(APP_Platform, "Initialize", "\xb3\xf5\xca\xbc\xbb\xaf"); // 初始化
    registry.RegisterEvent(APP_Platform, "ScreenChange", "\xc6\xc1\xc4\xbb\xb8\xc4\xb1\xe4"); // 屏幕改变
    // ProjectorApp and ChromeApp have a function NetworkStateChange with these same description
    // bytes. A description therefore does not identify an item; only the exact name within its
    // application and map does.
    registry.RegisterEvent(APP_Platform, "NetStatusChange",
        "\xcd\xf8\xc2\xe7\xd7\xb4\xcc\xac\xb8\xc4\xb1\xe4"); // 网络状态改变
    registry.RegisterEvent(APP_Platform, "UseStatusChange",
        "\xca\xb9\xd3\xc3\xd7\xb4\xcc\xac\xb8\xc4\xb1\xe4"); // 使用状态改变
    registry.RegisterEvent(APP_Platform, "ForceQuit", "\xc7\xbf\xd6\xc6\xcd\xcb\xb3\xf6"); // 强制退出
    registry.RegisterEvent(APP_Platform, "QuitEvent", "\xcd\xcb\xb3\xf6\xca\xc2\xbc\xfe"); // 退出事件
    registry.RegisterEvent(APP_Platform, "TokenRefreshed",
        "\xc1\xee\xc5\xc6\xd2\xd1\xcb\xa2\xd0\xc2"); // 令牌已刷新
}

void RegisterHomepageApp(AppRegistry& registry)
{
    // The library name drops the App of the program name here, but ScreensaverApp.exe goes with
    // ScreensaverAppBusiness.dll. No rule derives one from the other, so each registration has to
    // spell out both.
    registry.RegisterApp(APP_HomepageApp, "HomepageApp.exe", "HomepageBusiness.dll");
    registry.RegisterFunction(APP_HomepageApp, "Initialize", "\xb3\xf5\xca\xbc\xbb\xaf"); // 初始化
    registry.RegisterFunction(APP_HomepageApp, "ShowWindow",
        "\xcf\xd4\xca\xbe\xd6\xf7\xd2\xb3\xb4\xb0\xbf\xda"); // 显示主页窗口
    // Not every application has the common functions: ToolbarApp and UpgradeApp list Reset and
    // ShowWindow but no UpdateConfig. Whether a name exists has to be looked up in the entry's
    // functions map.
    registry.RegisterFunction(APP_HomepageApp, "UpdateConfig",
        "\xb8\xfc\xd0\xc2\xc5\xe4\xd6\xc3"); // 更新配置
    registry.RegisterFunction(APP_HomepageApp, "Reset", "\xd6\xd8\xd6\xc3"); // 重置
    registry.RegisterFunction(APP_HomepageApp, "QuitApplication",
        "\xcd\xcb\xb3\xf6\xd3\xa6\xd3\xc3"); // 退出应用
    registry.RegisterFunction(APP_HomepageApp, "UpdatePinCode",
        "\xb8\xfc\xd0\xc2\xcd\xb6\xc6\xc1\xc2\xeb"); // 更新投屏码
    registry.RegisterFunction(APP_HomepageApp, "ChangeLanguage",
        "\xc7\xd0\xbb\xbb\xd3\xef\xd1\xd4"); // 切换语言
    // The capital P of HomePage belongs to the event name, although the application's files are
    // spelled Homepage. Keys are compared byte by byte, so HomepageOnClicked would not find this
    // event.
    registry.RegisterEvent(APP_HomepageApp, "HomePageOnClicked",
        "\xd6\xf7\xd2\xb3\xb1\xbb\xb5\xe3\xbb\xf7"); // 主页被点击
    registry.RegisterEvent(APP_HomepageApp, "HomePageReportStatus",
        "\xd6\xf7\xd2\xb3\xc9\xcf\xb1\xa8\xd7\xb4\xcc\xac"); // 主页上报状态
    registry.RegisterEvent(APP_HomepageApp, "ShowOrHideMask",
        "\xcf\xd4\xca\xbe\xbb\xf2\xd2\xfe\xb2\xd8\xd5\xda\xd5\xd6"); // 显示或隐藏遮罩
}

void RegisterWebSocketService(AppRegistry& registry)
{
    registry.RegisterApp(APP_WebSocketService, "WebSocketService.exe", "WebSocketServiceBusiness.dll");
    registry.RegisterFunction(APP_WebSocketService, "CallTest",
        "\xb5\xf7\xd3\xc3\xb2\xe2\xca\xd4"); // 调用测试
    registry.RegisterEvent(APP_WebSocketService, "Receive", "\xca\xd5\xb5\xbd\xcf\xfb\xcf\xa2"); // 收到消息
    registry.RegisterEvent(APP_WebSocketService, "FirstEstablished",
        "\xca\xd7\xb4\xce\xbd\xa8\xc1\xa2\xc1\xac\xbd\xd3"); // 首次建立连接
}

// Fills the largest entry of the table, with 22 functions and 21 events. All its events and none
// of its functions start with On, but that is no rule of the registry: ProjectorApp and ChromeApp
// have functions with that prefix, and many events elsewhere lack it.
void RegisterMeetingApp(AppRegistry& registry)
{
    registry.RegisterApp(APP_MeetingApp, "Meeting.exe", "MeetingBusiness.dll");
    registry.RegisterFunction(APP_MeetingApp, "ShowWindow",
        "\xcf\xd4\xca\xbe\xbb\xe1\xd2\xe9\xb4\xb0\xbf\xda"); // 显示会议窗口
    registry.RegisterFunction(APP_MeetingApp, "JoinMeeting", "\xbc\xd3\xc8\xeb\xbb\xe1\xd2\xe9"); // 加入会议
    registry.RegisterFunction(APP_MeetingApp, "LeaveMeeting", "\xc0\xeb\xbf\xaa\xbb\xe1\xd2\xe9"); // 离开会议
    registry.RegisterFunction(APP_MeetingApp, "StartShare", "\xbf\xaa\xca\xbc\xb9\xb2\xcf\xed"); // 开始共享
    registry.RegisterFunction(APP_MeetingApp, "StopShare", "\xcd\xa3\xd6\xb9\xb9\xb2\xcf\xed"); // 停止共享
    registry.RegisterFunction(APP_MeetingApp, "SwitchQrCode",
        "\xc7\xd0\xbb\xbb\xb6\xfe\xce\xac\xc2\xeb"); // 切换二维码
    registry.RegisterFunction(APP_MeetingApp, "SwitchCamera",
        "\xc7\xd0\xbb\xbb\xc9\xe3\xcf\xf1\xcd\xb7"); // 切换摄像头
    registry.RegisterFunction(APP_MeetingApp, "SwitchMic",
        "\xc7\xd0\xbb\xbb\xc2\xf3\xbf\xcb\xb7\xe7"); // 切换麦克风
    registry.RegisterFunction(APP_MeetingApp, "SetVolume", "\xc9\xe8\xd6\xc3\xd2\xf4\xc1\xbf"); // 设置音量
    registry.RegisterFunction(APP_MeetingApp, "SetMeetingRoomLocation",
        "\xc9\xe8\xd6\xc3\xbb\xe1\xd2\xe9\xca\xd2\xce\xbb\xd6\xc3"); // 设置会议室位置
    registry.RegisterFunction(APP_MeetingApp, "QuitApplication",
        "\xcd\xcb\xb3\xf6\xd3\xa6\xd3\xc3"); // 退出应用
    registry.RegisterFunction(APP_MeetingApp, "Reset", "\xd6\xd8\xd6\xc3"); // 重置
    registry.RegisterFunction(APP_MeetingApp, "UpdateConfig", "\xb8\xfc\xd0\xc2\xc5\xe4\xd6\xc3"); // 更新配置
    // Initialize stands fourteenth here but first among the functions of the eight other
    // applications that list it. The position sets no calling order, because the registry does not
    // keep it: iteration runs from ChangeLanguage to UpdateConfig.
    registry.RegisterFunction(APP_MeetingApp, "Initialize", "\xb3\xf5\xca\xbc\xbb\xaf"); // 初始化
    registry.RegisterFunction(APP_MeetingApp, "ChangeLanguage",
        "\xc7\xd0\xbb\xbb\xd3\xef\xd1\xd4"); // 切换语言
    registry.RegisterFunction(APP_MeetingApp, "GetMeetingStatus",
        "\xbb\xf1\xc8\xa1\xbb\xe1\xd2\xe9\xd7\xb4\xcc\xac"); // 获取会议状态
    registry.RegisterFunction(APP_MeetingApp, "GetVersion", "\xbb\xf1\xc8\xa1\xb0\xe6\xb1\xbe"); // 获取版本
    // The registry stores a name and a description, but no address or signature. An entry
    // therefore says nothing about a function's arguments, and a misspelled name is accepted just
    // like a correct one.
    registry.RegisterFunction(APP_MeetingApp, "EncryptValue", "\xbc\xd3\xc3\xdc\xca\xfd\xbe\xdd"); // 加密数据
    registry.RegisterFunction(APP_MeetingApp, "DecryptValue", "\xbd\xe2\xc3\xdc\xca\xfd\xbe\xdd"); // 解密数据
    registry.RegisterFunction(APP_MeetingApp, "CleanValue", "\xc7\xe5\xb3\xfd\xca\xfd\xbe\xdd"); // 清除数据
    registry.RegisterFunction(APP_MeetingApp, "ShowTip", "\xcf\xd4\xca\xbe\xcc\xe1\xca\xbe"); // 显示提示
    registry.RegisterFunction(APP_MeetingApp, "Login", "\xb5\xc7\xc2\xbc"); // 登录
    registry.RegisterEvent(APP_MeetingApp, "OnJoinMeetingBegin",
        "\xbf\xaa\xca\xbc\xbc\xd3\xc8\xeb\xbb\xe1\xd2\xe9"); // 开始加入会议
    registry.RegisterEvent(APP_MeetingApp, "OnJoinMeetingEnd",
        "\xbc\xd3\xc8\xeb\xbb\xe1\xd2\xe9\xbd\xe1\xca\xf8"); // 加入会议结束
    registry.RegisterEvent(APP_MeetingApp, "OnJoinMeetingTimeOut",
        "\xbc\xd3\xc8\xeb\xbb\xe1\xd2\xe9\xb3\xac\xca\xb1"); // 加入会议超时
    registry.RegisterEvent(APP_MeetingApp, "OnLeaveMeetingBegin",
        "\xbf\xaa\xca\xbc\xc0\xeb\xbf\xaa\xbb\xe1\xd2\xe9"); // 开始离开会议
    registry.RegisterEvent(APP_MeetingApp, "OnLeaveMeetingEnd",
        "\xc0\xeb\xbf\xaa\xbb\xe1\xd2\xe9\xbd\xe1\xca\xf8"); // 离开会议结束
    registry.RegisterEvent(APP_MeetingApp, "OnSelfShareBegin",
        "\xb1\xbe\xb6\xcb\xb9\xb2\xcf\xed\xbf\xaa\xca\xbc"); // 本端共享开始
    registry.RegisterEvent(APP_MeetingApp, "OnSelfShareEnd",
        "\xb1\xbe\xb6\xcb\xb9\xb2\xcf\xed\xbd\xe1\xca\xf8"); // 本端共享结束
    registry.RegisterEvent(APP_MeetingApp, "OnOtherShareBegin",
        "\xcb\xfb\xc8\xcb\xb9\xb2\xcf\xed\xbf\xaa\xca\xbc"); // 他人共享开始
    registry.RegisterEvent(APP_MeetingApp, "OnOtherShareEnd",
        "\xcb\xfb\xc8\xcb\xb9\xb2\xcf\xed\xbd\xe1\xca\xf8"); // 他人共享结束
    registry.RegisterEvent(APP_MeetingApp, "OnUserChanged",
        "\xd3\xc3\xbb\xa7\xd2\xd1\xb8\xc4\xb1\xe4"); // 用户已改变
    // Seven events from here to OnKestroMeetingShareResult carry KestroMeeting in their names, and
    // their descriptions begin with the same eight bytes. They do not replace the similar ones
    // above: OnJoinMeetingEnd and OnKestroMeetingJoinMeetingSuccess are two keys with two
    // descriptions.
    registry.RegisterEvent(APP_MeetingApp, "OnStartKestroMeetingSuccess",
        "\xbb\xe1\xd2\xe9\xb3\xcc\xd0\xf2\xc6\xf4\xb6\xaf\xb3\xc9\xb9\xa6"); // 会议程序启动成功
    registry.RegisterEvent(APP_MeetingApp, "OnKestroMeetingClickShare",
        "\xbb\xe1\xd2\xe9\xb3\xcc\xd0\xf2\xb5\xe3\xbb\xf7\xb9\xb2\xcf\xed"); // 会议程序点击共享
    // 会议程序加入会议成功
    registry.RegisterEvent(APP_MeetingApp, "OnKestroMeetingJoinMeetingSuccess",
        "\xbb\xe1\xd2\xe9\xb3\xcc\xd0\xf2\xbc\xd3\xc8\xeb\xbb\xe1\xd2\xe9\xb3\xc9\xb9\xa6");
    // 会议程序离开会议成功
    registry.RegisterEvent(APP_MeetingApp, "OnKestroMeetingLeaveMeetingSuccess",
        "\xbb\xe1\xd2\xe9\xb3\xcc\xd0\xf2\xc0\xeb\xbf\xaa\xbb\xe1\xd2\xe9\xb3\xc9\xb9\xa6");
    registry.RegisterEvent(APP_MeetingApp, "OnKestroMeetingRegisteredSuccess",
        "\xbb\xe1\xd2\xe9\xb3\xcc\xd0\xf2\xd7\xa2\xb2\xe1\xb3\xc9\xb9\xa6"); // 会议程序注册成功
    registry.RegisterEvent(APP_MeetingApp, "OnKestroMeetingStopShare",
        "\xbb\xe1\xd2\xe9\xb3\xcc\xd0\xf2\xcd\xa3\xd6\xb9\xb9\xb2\xcf\xed"); // 会议程序停止共享
    registry.RegisterEvent(APP_MeetingApp, "OnKestroMeetingShareResult",
        "\xbb\xe1\xd2\xe9\xb3\xcc\xd0\xf2\xb9\xb2\xcf\xed\xbd\xe1\xb9\xfb"); // 会议程序共享结果
    registry.RegisterEvent(APP_MeetingApp, "OnShareTipResult",
        "\xb9\xb2\xcf\xed\xcc\xe1\xca\xbe\xbd\xe1\xb9\xfb"); // 共享提示结果
    registry.RegisterEvent(APP_MeetingApp, "OnLoginSuccess", "\xb5\xc7\xc2\xbc\xb3\xc9\xb9\xa6"); // 登录成功
    registry.RegisterEvent(APP_MeetingApp, "OnLoginFailed", "\xb5\xc7\xc2\xbc\xca\xa7\xb0\xdc"); // 登录失败
    registry.RegisterEvent(APP_MeetingApp, "OnGetInfo",
        "\xbb\xf1\xc8\xa1\xb5\xbd\xd0\xc5\xcf\xa2"); // 获取到信息
}

void RegisterProjectorApp(AppRegistry& registry)
{
    registry.RegisterApp(APP_ProjectorApp, "Projector.exe", "ProjectorBusiness.dll");
    registry.RegisterFunction(APP_ProjectorApp, "Initialize", "\xb3\xf5\xca\xbc\xbb\xaf"); // 初始化
    registry.RegisterFunction(APP_ProjectorApp, "UpdateConfig",
        "\xb8\xfc\xd0\xc2\xc5\xe4\xd6\xc3"); // 更新配置
    registry.RegisterFunction(APP_ProjectorApp, "ShowWindow",
        "\xcf\xd4\xca\xbe\xcd\xb6\xc6\xc1\xb4\xb0\xbf\xda"); // 显示投屏窗口
    // StopProjector is a function and OnStopProjector, further down, an event: two keys in two
    // maps, with no link recorded between them. OnStartProjector has no such partner, as the table
    // lists no StartProjector function.
    registry.RegisterFunction(APP_ProjectorApp, "StopProjector",
        "\xcd\xa3\xd6\xb9\xcd\xb6\xc6\xc1"); // 停止投屏
    registry.RegisterFunction(APP_ProjectorApp, "Reset", "\xd6\xd8\xd6\xc3"); // 重置
    registry.RegisterFunction(APP_ProjectorApp, "SetSupportTouch",
        "\xc9\xe8\xd6\xc3\xd6\xa7\xb3\xd6\xb4\xa5\xbf\xd8"); // 设置支持触控
    registry.RegisterFunction(APP_ProjectorApp, "QuitApplication",
        "\xcd\xcb\xb3\xf6\xd3\xa6\xd3\xc3"); // 退出应用
    registry.RegisterFunction(APP_ProjectorApp, "GetVersion", "\xbb\xf1\xc8\xa1\xb0\xe6\xb1\xbe"); // 获取版本
    registry.RegisterFunction(APP_ProjectorApp, "SyncCurrentStatus",
        "\xcd\xac\xb2\xbd\xb5\xb1\xc7\xb0\xd7\xb4\xcc\xac"); // 同步当前状态
    registry.RegisterFunction(APP_ProjectorApp, "GetProjectorStatus",
        "\xbb\xf1\xc8\xa1\xcd\xb6\xc6\xc1\xd7\xb4\xcc\xac"); // 获取投屏状态
    registry.RegisterFunction(APP_ProjectorApp, "GetProjectorHwnd",
        "\xbb\xf1\xc8\xa1\xcd\xb6\xc6\xc1\xb4\xb0\xbf\xda\xbe\xe4\xb1\xfa"); // 获取投屏窗口句柄
    registry.RegisterFunction(APP_ProjectorApp, "ChangeLanguage",
        "\xc7\xd0\xbb\xbb\xd3\xef\xd1\xd4"); // 切换语言
    registry.RegisterFunction(APP_ProjectorApp, "ShowPinWindow",
        "\xcf\xd4\xca\xbe\xcd\xb6\xc6\xc1\xc2\xeb\xb4\xb0\xbf\xda"); // 显示投屏码窗口
    registry.RegisterFunction(APP_ProjectorApp, "NetworkStateChange",
        "\xcd\xf8\xc2\xe7\xd7\xb4\xcc\xac\xb8\xc4\xb1\xe4"); // 网络状态改变
    // A function in spite of the On in its name, and ChromeApp has it too. ToolbarApp's event is
    // called OnClickToolButton, without the letters bar, and has a description of its own.
    registry.RegisterFunction(APP_ProjectorApp, "OnClickToolbarButton",
        "\xb5\xe3\xbb\xf7\xb9\xa4\xbe\xdf\xc0\xb8\xb0\xb4\xc5\xa5"); // 点击工具栏按钮
    registry.RegisterEvent(APP_ProjectorApp, "OnStartProjector",
        "\xcd\xb6\xc6\xc1\xd2\xd1\xbf\xaa\xca\xbc"); // 投屏已开始
    registry.RegisterEvent(APP_ProjectorApp, "OnStopProjector",
        "\xcd\xb6\xc6\xc1\xd2\xd1\xcd\xa3\xd6\xb9"); // 投屏已停止
    registry.RegisterEvent(APP_ProjectorApp, "OnFoundWnd", "\xb7\xa2\xcf\xd6\xb4\xb0\xbf\xda"); // 发现窗口
    registry.RegisterEvent(APP_ProjectorApp, "OnLostWnd", "\xb6\xaa\xca\xa7\xb4\xb0\xbf\xda"); // 丢失窗口
    registry.RegisterEvent(APP_ProjectorApp, "OnRefreshPinCode",
        "\xcd\xb6\xc6\xc1\xc2\xeb\xd2\xd1\xcb\xa2\xd0\xc2"); // 投屏码已刷新
    registry.RegisterEvent(APP_ProjectorApp, "OnShowToolBar",
        "\xcf\xd4\xca\xbe\xb9\xa4\xbe\xdf\xc0\xb8"); // 显示工具栏
}

void RegisterRUrazeApp(AppRegistry& registry)
{
    registry.RegisterApp(APP_RUrazeApp, "RUrazeApp.exe", "RUrazeBusiness.dll");
    registry.RegisterFunction(APP_RUrazeApp, "Initialize", "\xb3\xf5\xca\xbc\xbb\xaf"); // 初始化
    // The three adjacent literals become one string of 14 bytes: four GBK bytes, six ASCII
    // letters, which GBK keeps as single bytes, and four more GBK bytes. Escapes are converted
    // before the pieces are joined. The split matters when text follows an escape, because a hex
    // escape takes in all hex digits after it: a word starting with a letter from A to F would
    // otherwise change the last byte.
    registry.RegisterFunction(APP_RUrazeApp, "ShowWindow",
        "\xcf\xd4\xca\xbe" "RUraze" "\xb4\xb0\xbf\xda"); // 显示RUraze窗口
    registry.RegisterFunction(APP_RUrazeApp, "SweepCode_FileList",
        "\xc9\xa8\xc2\xeb\xbb\xf1\xc8\xa1\xce\xc4\xbc\xfe\xc1\xd0\xb1\xed"); // 扫码获取文件列表
    registry.RegisterFunction(APP_RUrazeApp, "SweepCode_SendEmail",
        "\xc9\xa8\xc2\xeb\xb7\xa2\xcb\xcd\xd3\xca\xbc\xfe"); // 扫码发送邮件
    registry.RegisterFunction(APP_RUrazeApp, "Reset", "\xd6\xd8\xd6\xc3"); // 重置
    registry.RegisterFunction(APP_RUrazeApp, "QuitApplication",
        "\xcd\xcb\xb3\xf6\xd3\xa6\xd3\xc3"); // 退出应用
    registry.RegisterFunction(APP_RUrazeApp, "UpdateConfig", "\xb8\xfc\xd0\xc2\xc5\xe4\xd6\xc3"); // 更新配置
    registry.RegisterFunction(APP_RUrazeApp, "GetVersion", "\xbb\xf1\xc8\xa1\xb0\xe6\xb1\xbe"); // 获取版本
    registry.RegisterFunction(APP_RUrazeApp, "GetRUrazeHWnd",
        "\xbb\xf1\xc8\xa1" "RUraze" "\xb4\xb0\xbf\xda\xbe\xe4\xb1\xfa"); // 获取RUraze窗口句柄
    registry.RegisterFunction(APP_RUrazeApp, "ChangeLanguage",
        "\xc7\xd0\xbb\xbb\xd3\xef\xd1\xd4"); // 切换语言
    registry.RegisterFunction(APP_RUrazeApp, "ImportImage", "\xb5\xbc\xc8\xeb\xcd\xbc\xc6\xac"); // 导入图片
    registry.RegisterFunction(APP_RUrazeApp, "OpenTool_GoHome",
        "\xce\xc4\xbc\xfe\xb9\xa4\xbe\xdf\xbb\xd8\xb5\xbd\xca\xd7\xd2\xb3"); // 文件工具回到首页
    registry.RegisterFunction(APP_RUrazeApp, "OpenTool_GoBack",
        "\xce\xc4\xbc\xfe\xb9\xa4\xbe\xdf\xba\xf3\xcd\xcb"); // 文件工具后退
    registry.RegisterFunction(APP_RUrazeApp, "OpenTool_Refresh",
        "\xce\xc4\xbc\xfe\xb9\xa4\xbe\xdf\xcb\xa2\xd0\xc2"); // 文件工具刷新
    // 上报平台Open按钮加载页面错误
    registry.RegisterEvent(APP_RUrazeApp, "reportNavigateError_OpenFileTool",
        "\xc9\xcf\xb1\xa8\xc6\xbd\xcc\xa8" "Open"
        "\xb0\xb4\xc5\xa5\xbc\xd3\xd4\xd8\xd2\xb3\xc3\xe6\xb4\xed\xce\xf3");
    // 上报平台Save按钮加载页面错误
    registry.RegisterEvent(APP_RUrazeApp, "reportNavigateError_SaveFileTool",
        "\xc9\xcf\xb1\xa8\xc6\xbd\xcc\xa8" "Save"
        "\xb0\xb4\xc5\xa5\xbc\xd3\xd4\xd8\xd2\xb3\xc3\xe6\xb4\xed\xce\xf3");
    // The map puts the two Window events before the two above, since capitals precede small
    // letters in byte order: WindowShowed, WindowStatusChanged, reportNavigateError_OpenFileTool,
    // reportNavigateError_SaveFileTool.
    registry.RegisterEvent(APP_RUrazeApp, "WindowStatusChanged",
        "\xb4\xb0\xbf\xda\xd7\xb4\xcc\xac\xb8\xc4\xb1\xe4\xc1\xcb"); // 窗口状态改变了
    registry.RegisterEvent(APP_RUrazeApp, "WindowShowed",
        "\xcf\xd4\xca\xbe\xc1\xcb" "RUraze" "\xb4\xb0\xbf\xda"); // 显示了RUraze窗口
}

// Registers six functions and no event, so the entry's events map stays empty and adds 0 to
// EventCount. Among the applications with an Initialize function, this is the one without
// ShowWindow, Reset and ChangeLanguage.
void RegisterScreensaverApp(AppRegistry& registry)
{
    registry.RegisterApp(APP_ScreensaverApp, "ScreensaverApp.exe", "ScreensaverAppBusiness.dll");
    registry.RegisterFunction(APP_ScreensaverApp, "Initialize", "\xb3\xf5\xca\xbc\xbb\xaf"); // 初始化
    registry.RegisterFunction(APP_ScreensaverApp, "TurnOnScreen",
        "\xb4\xf2\xbf\xaa\xc6\xc1\xc4\xbb"); // 打开屏幕
    registry.RegisterFunction(APP_ScreensaverApp, "TurnOffScreen",
        "\xb9\xd8\xb1\xd5\xc6\xc1\xc4\xbb"); // 关闭屏幕
    registry.RegisterFunction(APP_ScreensaverApp, "UpdateTimeRange",
        "\xb8\xfc\xd0\xc2\xca\xb1\xbc\xe4\xb6\xce"); // 更新时间段
    registry.RegisterFunction(APP_ScreensaverApp, "UpdateAppStatus",
        "\xb8\xfc\xd0\xc2\xd3\xa6\xd3\xc3\xd7\xb4\xcc\xac"); // 更新应用状态
    registry.RegisterFunction(APP_ScreensaverApp, "QuitApplication",
        "\xcd\xcb\xb3\xf6\xd3\xa6\xd3\xc3"); // 退出应用
}

// Registers fifteen functions and eleven events. StartShareLink, StopShareLink and
// ChromeFullScreen occur as both; neither registration replaces the other, because the two kinds
// are kept in separate maps.
void RegisterChromeApp(AppRegistry& registry)
{
    registry.RegisterApp(APP_ChromeApp, "ChromeApp.exe", "ChromeAppBusiness.dll");
    registry.RegisterFunction(APP_ChromeApp, "Initialize", "\xb3\xf5\xca\xbc\xbb\xaf"); // 初始化
    registry.RegisterFunction(APP_ChromeApp, "ShowWindow",
        "\xcf\xd4\xca\xbe\xe4\xaf\xc0\xc0\xc6\xf7\xb4\xb0\xbf\xda"); // 显示浏览器窗口
    registry.RegisterFunction(APP_ChromeApp, "UpdateConfig", "\xb8\xfc\xd0\xc2\xc5\xe4\xd6\xc3"); // 更新配置
    registry.RegisterFunction(APP_ChromeApp, "Reset", "\xd6\xd8\xd6\xc3"); // 重置
    registry.RegisterFunction(APP_ChromeApp, "QuitApplication",
        "\xcd\xcb\xb3\xf6\xd3\xa6\xd3\xc3"); // 退出应用
    registry.RegisterFunction(APP_ChromeApp, "ChangeLanguage",
        "\xc7\xd0\xbb\xbb\xd3\xef\xd1\xd4"); // 切换语言
    registry.RegisterFunction(APP_ChromeApp, "StartShareLink",
        "\xbf\xaa\xca\xbc\xb9\xb2\xcf\xed\xc1\xb4\xbd\xd3"); // 开始共享链接
    registry.RegisterFunction(APP_ChromeApp, "StopShareLink",
        "\xcd\xa3\xd6\xb9\xb9\xb2\xcf\xed\xc1\xb4\xbd\xd3"); // 停止共享链接
    registry.RegisterFunction(APP_ChromeApp, "NavigateToUrl", "\xb4\xf2\xbf\xaa\xcd\xf8\xd6\xb7"); // 打开网址
    registry.RegisterFunction(APP_ChromeApp, "ChromeFullScreen",
        "\xe4\xaf\xc0\xc0\xc6\xf7\xc8\xab\xc6\xc1"); // 浏览器全屏
    registry.RegisterFunction(APP_ChromeApp, "ChromeToTop",
        "\xe4\xaf\xc0\xc0\xc6\xf7\xd6\xc3\xb6\xa5"); // 浏览器置顶
    registry.RegisterFunction(APP_ChromeApp, "FrontPage",
        "\xbb\xd8\xb5\xbd\xc7\xb0\xd2\xbb\xd2\xb3\xc3\xe6"); // 回到前一页面
    registry.RegisterFunction(APP_ChromeApp, "OnClickToolbarButton",
        "\xb5\xe3\xbb\xf7\xb9\xa4\xbe\xdf\xc0\xb8\xb0\xb4\xc5\xa5"); // 点击工具栏按钮
    registry.RegisterFunction(APP_ChromeApp, "OnRefreshToken",
        "\xcb\xa2\xd0\xc2\xc1\xee\xc5\xc6"); // 刷新令牌
    registry.RegisterFunction(APP_ChromeApp, "NetworkStateChange",
        "\xcd\xf8\xc2\xe7\xd7\xb4\xcc\xac\xb8\xc4\xb1\xe4"); // 网络状态改变
    registry.RegisterEvent(APP_ChromeApp, "ShowChromeApp",
        "\xcf\xd4\xca\xbe\xc1\xcb\xe4\xaf\xc0\xc0\xc6\xf7"); // 显示了浏览器
    registry.RegisterEvent(APP_ChromeApp, "QueryStatus", "\xb2\xe9\xd1\xaf\xd7\xb4\xcc\xac"); // 查询状态
    registry.RegisterEvent(APP_ChromeApp, "ShowOrHideLoadingPage",
        "\xcf\xd4\xca\xbe\xbb\xf2\xd2\xfe\xb2\xd8\xbc\xd3\xd4\xd8\xd2\xb3\xc3\xe6"); // 显示或隐藏加载页面
    registry.RegisterEvent(APP_ChromeApp, "ReportStatus", "\xc9\xcf\xb1\xa8\xd7\xb4\xcc\xac"); // 上报状态
    // Same name as a function above, but with a different description: the function's text is
    // about starting to share a link, the event's about sharing that has started. Making this call
    // with RegisterFunction instead would overwrite the function's description and leave the event
    // out.
    registry.RegisterEvent(APP_ChromeApp, "StartShareLink",
        "\xc1\xb4\xbd\xd3\xb9\xb2\xcf\xed\xd2\xd1\xbf\xaa\xca\xbc"); // 链接共享已开始
    registry.RegisterEvent(APP_ChromeApp, "StopShareLink",
        "\xc1\xb4\xbd\xd3\xb9\xb2\xcf\xed\xd2\xd1\xcd\xa3\xd6\xb9"); // 链接共享已停止
    registry.RegisterEvent(APP_ChromeApp, "ShareLinkTimeout",
        "\xb9\xb2\xcf\xed\xc1\xb4\xbd\xd3\xb3\xac\xca\xb1"); // 共享链接超时
    registry.RegisterEvent(APP_ChromeApp, "ChromeFullScreen",
        "\xe4\xaf\xc0\xc0\xc6\xf7\xc8\xab\xc6\xc1\xd2\xd1\xb8\xc4\xb1\xe4"); // 浏览器全屏已改变
    registry.RegisterEvent(APP_ChromeApp, "ShowToolBar",
        "\xcf\xd4\xca\xbe\xb9\xa4\xbe\xdf\xc0\xb8"); // 显示工具栏
    registry.RegisterEvent(APP_ChromeApp, "QueryMeetingStatus",
        "\xb2\xe9\xd1\xaf\xbb\xe1\xd2\xe9\xd7\xb4\xcc\xac"); // 查询会议状态
    registry.RegisterEvent(APP_ChromeApp, "UserWebPageAllClosed",
        "\xd3\xc3\xbb\xa7\xcd\xf8\xd2\xb3\xd2\xd1\xc8\xab\xb2\xbf\xb9\xd8\xb1\xd5"); // 用户网页已全部关闭
}

void RegisterPromptApp(AppRegistry& registry)
{
    // The prompt window's events come first: they create its entry, which
    // RegisterApp then completes.
    registry.RegisterEvent(APP_PromptApp, "OnPromptConfirm",
        "\xcc\xe1\xca\xbe\xd2\xd1\xc8\xb7\xc8\xcf"); // 提示已确认
    // Until RegisterApp runs below, the entry has index 0 and an empty name field, though its key
    // is already set. InRegistrationOrder called at this point would let it tie with the first
    // application.
    registry.RegisterEvent(APP_PromptApp, "ClickExit", "\xb5\xe3\xbb\xf7\xcd\xcb\xb3\xf6"); // 点击退出
    registry.RegisterEvent(APP_PromptApp, "ClickExitProgram",
        "\xb5\xe3\xbb\xf7\xcd\xcb\xb3\xf6\xb3\xcc\xd0\xf2"); // 点击退出程序
    // Gives the entry index 8 when the table started on an empty registry, since the three events
    // before it have not moved the counter. RegisterApp sets only the index and the text fields,
    // so the events already added survive.
    registry.RegisterApp(APP_PromptApp, "PromptApp.exe", "PromptAppBusiness.dll");
    registry.RegisterFunction(APP_PromptApp, "Initialize", "\xb3\xf5\xca\xbc\xbb\xaf"); // 初始化
    registry.RegisterFunction(APP_PromptApp, "ShowWindow",
        "\xcf\xd4\xca\xbe\xcc\xe1\xca\xbe\xb4\xb0\xbf\xda"); // 显示提示窗口
    registry.RegisterFunction(APP_PromptApp, "UpdateConfig", "\xb8\xfc\xd0\xc2\xc5\xe4\xd6\xc3"); // 更新配置
    registry.RegisterFunction(APP_PromptApp, "Reset", "\xd6\xd8\xd6\xc3"); // 重置
    registry.RegisterFunction(APP_PromptApp, "QuitApplication",
        "\xcd\xcb\xb3\xf6\xd3\xa6\xd3\xc3"); // 退出应用
    registry.RegisterFunction(APP_PromptApp, "ChangeLanguage",
        "\xc7\xd0\xbb\xbb\xd3\xef\xd1\xd4"); // 切换语言
    registry.RegisterFunction(APP_PromptApp, "SetPromptText",
        "\xc9\xe8\xd6\xc3\xcc\xe1\xca\xbe\xce\xc4\xd7\xd6"); // 设置提示文字
    registry.RegisterFunction(APP_PromptApp, "ExitProgramPage",
        "\xcd\xcb\xb3\xf6\xb3\xcc\xd0\xf2\xd2\xb3\xc3\xe6"); // 退出程序页面
}

void RegisterToolbarApp(AppRegistry& registry)
{
    registry.RegisterApp(APP_ToolbarApp, "ToolbarApp.exe", "ToolbarBusiness.dll");
    registry.RegisterFunction(APP_ToolbarApp, "Initialize", "\xb3\xf5\xca\xbc\xbb\xaf"); // 初始化
    registry.RegisterFunction(APP_ToolbarApp, "ShowWindow",
        "\xcf\xd4\xca\xbe\xb9\xa4\xbe\xdf\xc0\xb8\xb4\xb0\xbf\xda"); // 显示工具栏窗口
    registry.RegisterFunction(APP_ToolbarApp, "ShowToolButton",
        "\xcf\xd4\xca\xbe\xb9\xa4\xbe\xdf\xb0\xb4\xc5\xa5"); // 显示工具按钮
    registry.RegisterFunction(APP_ToolbarApp, "Reset", "\xd6\xd8\xd6\xc3"); // 重置
    registry.RegisterFunction(APP_ToolbarApp, "SelectState", "\xd1\xa1\xd4\xf1\xd7\xb4\xcc\xac"); // 选择状态
    registry.RegisterFunction(APP_ToolbarApp, "ChangeLanguage",
        "\xc7\xd0\xbb\xbb\xd3\xef\xd1\xd4"); // 切换语言
    registry.RegisterFunction(APP_ToolbarApp, "QuitApplication",
        "\xcd\xcb\xb3\xf6\xd3\xa6\xd3\xc3"); // 退出应用
    // The name does not say which application was clicked and need not, as the key is searched
    // inside ToolbarApp's own events map. HomepageApp's event, by contrast, is spelled
    // HomePageOnClicked.
    registry.RegisterEvent(APP_ToolbarApp, "OnClicked", "\xb1\xbb\xb5\xe3\xbb\xf7"); // 被点击
    registry.RegisterEvent(APP_ToolbarApp, "OnClickToolButton",
        "\xb5\xe3\xbb\xf7\xb9\xa4\xbe\xdf\xb0\xb4\xc5\xa5"); // 点击工具按钮
}

void RegisterUpgradeApp(AppRegistry& registry)
{
    registry.RegisterApp(APP_UpgradeApp, "UpgradeApp.exe", "UpgradeAppBusiness.dll");
    registry.RegisterFunction(APP_UpgradeApp, "Initialize", "\xb3\xf5\xca\xbc\xbb\xaf"); // 初始化
    registry.RegisterFunction(APP_UpgradeApp, "ShowWindow",
        "\xcf\xd4\xca\xbe\xc9\xfd\xbc\xb6\xb4\xb0\xbf\xda"); // 显示升级窗口
    registry.RegisterFunction(APP_UpgradeApp, "Reset", "\xd6\xd8\xd6\xc3"); // 重置
    registry.RegisterFunction(APP_UpgradeApp, "ChangeLanguage",
        "\xc7\xd0\xbb\xbb\xd3\xef\xd1\xd4"); // 切换语言
    registry.RegisterFunction(APP_UpgradeApp, "QuitApplication",
        "\xcd\xcb\xb3\xf6\xd3\xa6\xd3\xc3"); // 退出应用
    // Goes into the functions map although the name reads like an event; the events of this entry
    // are the two below.
    registry.RegisterFunction(APP_UpgradeApp, "AppStatusChanged",
        "\xd3\xa6\xd3\xc3\xd7\xb4\xcc\xac\xd2\xd1\xb8\xc4\xb1\xe4"); // 应用状态已改变
    registry.RegisterEvent(APP_UpgradeApp, "OnCheckAppStatus",
        "\xbc\xec\xb2\xe9\xd3\xa6\xd3\xc3\xd7\xb4\xcc\xac"); // 检查应用状态
    registry.RegisterEvent(APP_UpgradeApp, "OnNotifyQuit", "\xcd\xa8\xd6\xaa\xcd\xcb\xb3\xf6"); // 通知退出
}

void RegisterHealthChkApp(AppRegistry& registry)
{
    // No functions or events follow. RegisterApp alone creates the entry, so Find returns it with
    // two empty maps and it adds nothing to the totals. Being last, it gets index 11 on an empty
    // registry.
    registry.RegisterApp(APP_HealthChkApp, "HealthChkApp.exe", "HealthChkAppBusiness.dll");
}

// clang-format on

} // namespace

// With twelve different application names, an empty registry ends up with 12 entries, 106
// functions and 62 events. A second run on the same registry leaves these counts alone, because it
// replaces items under the same keys, but each RegisterApp takes a fresh number, so the indexes
// become 12 to 23.
void RegisterAppTable(AppRegistry& registry)
{
    // The order of these calls fixes the indexes and with them the result of InRegistrationOrder.
    // An application inserted in the middle shifts those after it: one placed after
    // RegisterMeetingApp would take 4 and push ProjectorApp to 5. One added at the end would take
    // 12 and move no other.
    RegisterPlatform(registry);
    RegisterHomepageApp(registry);
    RegisterWebSocketService(registry);
    RegisterMeetingApp(registry);
    RegisterProjectorApp(registry);
    RegisterRUrazeApp(registry);
    RegisterScreensaverApp(registry);
    RegisterChromeApp(registry);
    RegisterPromptApp(registry);
    RegisterToolbarApp(registry);
    RegisterUpgradeApp(registry);
    RegisterHealthChkApp(registry);
}

namespace {

// Runs inside the initialisation of the static in LoadedRegistry. Neither this function nor the
// table's registrations may therefore call Instance or LoadedRegistry: entering that
// initialisation again on the same thread is undefined behaviour. They have to work on the
// registry they are given.
AppRegistry BuildFromTable()
{
    AppRegistry registry;
    RegisterAppTable(registry);
    // No entry is copied here: the local is either built directly in the caller's object or moved
    // into it, and moving a map hands over its nodes.
    return registry;
}

// Built on first use, so that a static initialiser elsewhere that runs before
// this file's own still finds a complete registry.
const AppRegistry& LoadedRegistry()
{
    // The language runs this initialiser once even when several threads arrive together; the
    // others wait until it is done. If building throws, for example for lack of memory, the static
    // counts as not initialised and the next call tries again. As the object is const, nobody can
    // register on it afterwards, which is what lets threads read it without a lock.
    static const AppRegistry registry = BuildFromTable();
    // The reference, and the entry pointers obtained through it, point into the static itself.
    // They end with static destruction, so a host must not keep them past the unloading of the
    // library.
    return registry;
}

// Makes that first use happen while the library is loaded, before the host
// can start the plug-in, even when nothing asks for the registry earlier.
[[maybe_unused]] const AppRegistry& g_registryAtLoad = LoadedRegistry();

} // namespace

// The process-wide registry lives beside the table it is built from.
const AppRegistry& AppRegistry::Instance()
{
    // A caller that comes after loading gets the finished registry; one that runs earlier, from
    // another static initialiser, builds it through this call. Both receive the same object.
    return LoadedRegistry();
}

} // namespace AppDict
