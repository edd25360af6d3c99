// The process-wide registry as the fixed table builds it at load time.
#include "dictionary/AppRegistry.h"
#include "os/GbkText.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using AppDict::AppEntry;
using AppDict::AppRegistry;

// Read during this file's static initialisation, which may run before the
// dictionary's own: the registry must be complete either way.
const AppEntry* const g_platformAtStaticInit = AppRegistry::Instance().Find("Platform");
// Copied by value, so it records how many functions were registered at this early moment; entries
// added later could not change it. It is initialised after the pointer above, as both are defined
// in this order in one file.
const std::size_t g_functionsAtStaticInit = AppRegistry::Instance().FunctionCount();

// What the table must hold for one application. The business name is missing on purpose of the
// check itself, which builds it from the name.
struct ExpectedApp
{
    // Equals the row's own position in the array, 0 to 11, because the table registers each
    // application once.
    std::int32_t index;
    const char* name;
    const char* executable;
    const char* library;
    // Number of functions only; the names are checked in separate tests.
    std::size_t functions;
    std::size_t events;
};

// Rows must stay in registration order, since row i is compared with the i-th registered entry.
// The file names are written out because they follow no single rule: MeetingApp runs Meeting.exe,
// HomepageApp loads HomepageBusiness.dll, but PromptApp loads PromptAppBusiness.dll. The function
// column adds up to 106 and the event column to 62, the totals checked below.
const ExpectedApp kApps[] = {
    {0, "Platform", "KestroMeetingPlatform.exe", "PlatformBusiness.dll", 5, 8},
    {1, "HomepageApp", "HomepageApp.exe", "HomepageBusiness.dll", 7, 3},
    {2, "WebSocketService", "WebSocketService.exe", "WebSocketServiceBusiness.dll", 1, 2},
    {3, "MeetingApp", "Meeting.exe", "MeetingBusiness.dll", 22, 21},
    {4, "ProjectorApp", "Projector.exe", "ProjectorBusiness.dll", 15, 6},
    {5, "RUrazeApp", "RUrazeApp.exe", "RUrazeBusiness.dll", 14, 4},
    {6, "ScreensaverApp", "ScreensaverApp.exe", "ScreensaverAppBusiness.dll", 6, 0},
    {7, "ChromeApp", "ChromeApp.exe", "ChromeAppBusiness.dll", 15, 11},
    {8, "PromptApp", "PromptApp.exe", "PromptAppBusiness.dll", 8, 3},
    {9, "ToolbarApp", "ToolbarApp.exe", "ToolbarBusiness.dll", 7, 2},
    {10, "UpgradeApp", "UpgradeApp.exe", "UpgradeAppBusiness.dll", 6, 2},
    {11, "HealthChkApp", "HealthChkApp.exe", "HealthChkAppBusiness.dll", 0, 0},
};

// Walks the map in key order, so the result is sorted whatever the order of registration. Sorting
// is by character code, which puts capitals before lower-case letters; expected lists have to be
// written that way.
std::vector<std::string> Keys(const std::map<std::string, AppDict::AppItem>& items)
{
    std::vector<std::string> keys;
    for (const auto& [key, item] : items) {
        keys.push_back(key);
    }
    return keys;
}

// Throws instead of asserting, because GoogleTest's ASSERT macros return without a value and
// cannot be used in a function that returns one. The exception fails the calling test with the
// missing name in its message. The reference is to the registry's own entry, not a copy.
const AppEntry& Entry(const char* name)
{
    const AppEntry* entry = AppRegistry::Instance().Find(name);
    if (entry == nullptr) {
        throw std::runtime_error(std::string("no application ") + name);
    }
    return *entry;
}

// Only inspects the two values captured during static initialisation; by the time a test body
// runs, that moment has passed and could no longer be observed.
TEST(AppTable, BuiltBeforeAnyStaticInitialiserAsksForIt)
{
    ASSERT_NE(g_platformAtStaticInit, nullptr);
    EXPECT_EQ(g_platformAtStaticInit->index, 0);
    EXPECT_EQ(g_functionsAtStaticInit, 106u);
    // The same address then and now shows that the registry was not rebuilt and the entry not
    // moved after its first use.
    EXPECT_EQ(g_platformAtStaticInit, AppRegistry::Instance().Find("Platform"));
}

TEST(AppTable, Counts)
{
    const AppRegistry& registry = AppRegistry::Instance();
    EXPECT_EQ(registry.Apps().size(), 12u);
    EXPECT_EQ(registry.FunctionCount(), 106u);
    EXPECT_EQ(registry.EventCount(), 62u);
}

TEST(AppTable, ApplicationsInRegistrationOrder)
{
    const std::vector<const AppEntry*> order = AppRegistry::Instance().InRegistrationOrder();
    // Must stop the test on a mismatch, because the loop indexes kApps by positions of the
    // returned list.
    ASSERT_EQ(order.size(), std::size(kApps));
    for (std::size_t i = 0; i < order.size(); ++i) {
        const ExpectedApp& expected = kApps[i];
        const AppEntry& entry = *order[i];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(entry.index, expected.index);
        EXPECT_EQ(entry.name, expected.name);
        EXPECT_EQ(entry.executable, expected.executable);
        // The expected side is derived from the name, for example Business_Platform for Platform.
        EXPECT_EQ(entry.businessName, std::string("Business_") + expected.name);
        EXPECT_EQ(entry.library, expected.library);
        EXPECT_EQ(entry.functions.size(), expected.functions);
        EXPECT_EQ(entry.events.size(), expected.events);
        // Compares addresses: the ordered list has to point at the registry's own entries, the
        // ones Find returns, and not at copies.
        EXPECT_EQ(AppRegistry::Instance().Find(expected.name), &entry);
    }
}

TEST(AppTable, UnknownApplicationIsNotFound)
{
    EXPECT_EQ(AppRegistry::Instance().Find("NoSuchApp"), nullptr);
    EXPECT_EQ(AppRegistry::Instance().Find("platform"), nullptr); // names are case-sensitive
    // An entry under the empty name would exist if the table had registered something with a null
    // or empty application name, as null counts as empty.
    EXPECT_EQ(AppRegistry::Instance().Find(""), nullptr);
}

TEST(AppTable, RUrazeApp)
{
    const AppEntry& entry = Entry("RUrazeApp");
    EXPECT_EQ(entry.index, 5);
    EXPECT_EQ(entry.businessName, "Business_RUrazeApp");
    EXPECT_EQ(entry.library, "RUrazeBusiness.dll");
    // Sorted by character code, not in table order: ImportImage stands before Initialize because m
    // precedes n.
    EXPECT_EQ(Keys(entry.functions),
              (std::vector<std::string>{"ChangeLanguage", "GetRUrazeHWnd", "GetVersion", "ImportImage",
                                        "Initialize", "OpenTool_GoBack", "OpenTool_GoHome",
                                        "OpenTool_Refresh", "QuitApplication", "Reset", "ShowWindow",
                                        "SweepCode_FileList", "SweepCode_SendEmail", "UpdateConfig"}));
    // The two names with a lower-case r come last, since capitals sort first.
    EXPECT_EQ(Keys(entry.events), (std::vector<std::string>{"WindowShowed", "WindowStatusChanged",
                                                            "reportNavigateError_OpenFileTool",
                                                            "reportNavigateError_SaveFileTool"}));
}

// An entry created by its items alone would still have index 0 and empty texts. Index 8 and the
// filled texts show that RegisterApp reached it as well, and the items show that nothing was lost
// on the way.
TEST(AppTable, PromptAppIsCompletedByItsLateRegistration)
{
    const AppEntry& entry = Entry("PromptApp");
    EXPECT_EQ(entry.index, 8);
    EXPECT_EQ(entry.name, "PromptApp");
    EXPECT_EQ(entry.executable, "PromptApp.exe");
    EXPECT_EQ(entry.businessName, "Business_PromptApp");
    EXPECT_EQ(entry.library, "PromptAppBusiness.dll");
    EXPECT_EQ(Keys(entry.events),
              (std::vector<std::string>{"ClickExit", "ClickExitProgram", "OnPromptConfirm"}));
    EXPECT_EQ(entry.functions.size(), 8u);
}

// An application without items still needs its entry, which RegisterApp alone creates; the item
// maps simply stay empty.
TEST(AppTable, HealthChkAppHasNoFunctionsOrEvents)
{
    const AppEntry& entry = Entry("HealthChkApp");
    EXPECT_EQ(entry.index, 11);
    EXPECT_TRUE(entry.functions.empty());
    EXPECT_TRUE(entry.events.empty());
}

TEST(AppTable, ChromeAppKeepsSameNamedFunctionAndEventApart)
{
    const AppEntry& entry = Entry("ChromeApp");
    for (const char* name : {"StartShareLink", "StopShareLink", "ChromeFullScreen"}) {
        SCOPED_TRACE(name);
        // Both counts are asserted before the comparison below, as at() throws for a missing key.
        ASSERT_EQ(entry.functions.count(name), 1u);
        ASSERT_EQ(entry.events.count(name), 1u);
        // Two items, each with its own description.
        EXPECT_NE(entry.functions.at(name).description, entry.events.at(name).description);
    }
}

// Tells which of an entry's two maps a row refers to. The unnamed namespace keeps it separate from
// the enum of the same name in AppDictTest.cpp.
enum class Kind
{
    Function,
    Event
};

// One description in two encodings: the bytes the registry must store and the readable text they
// must convert to.
struct GivenDescription
{
    const char* application;
    Kind kind;
    const char* name;
    // The stored form, written as escapes so that it does not depend on the encoding of the source
    // file.
    const char* gbk;
    const char* text; // UTF-8
};

// clang-format off
const GivenDescription kGiven[] = {
    {"Platform", Kind::Function, "RegisterTrace",
     "\xc2\xb7\xd3\xc9\xc2\xb7\xbe\xb6\xd7\xa2\xb2\xe1",
     "路由路径注册"},
    {"Platform", Kind::Function, "ReportStatus",
     "\xc9\xcf\xb1\xa8\xd7\xb4\xcc\xac",
     "上报状态"},
    {"Platform", Kind::Function, "QueryStatus",
     "\xb2\xe9\xd1\xaf\xd7\xb4\xcc\xac",
     "查询状态"},
    {"Platform", Kind::Function, "ReportNetStatus",
     "\xcd\xf8\xc2\xe7\xd7\xb4\xcc\xac\xc9\xcf\xb1\xa8",
     "网络状态上报"},
    {"MeetingApp", Kind::Function, "StartShare",
     "\xbf\xaa\xca\xbc\xb9\xb2\xcf\xed",
     "开始共享"},
    {"MeetingApp", Kind::Function, "GetMeetingStatus",
     "\xbb\xf1\xc8\xa1\xbb\xe1\xd2\xe9\xd7\xb4\xcc\xac",
     "获取会议状态"},
    {"RUrazeApp", Kind::Function, "ShowWindow",
     "\xcf\xd4\xca\xbe" "RUraze" "\xb4\xb0\xbf\xda",
     "显示RUraze窗口"},
    {"RUrazeApp", Kind::Event, "reportNavigateError_OpenFileTool",
     "\xc9\xcf\xb1\xa8\xc6\xbd\xcc\xa8" "Open" "\xb0\xb4\xc5\xa5\xbc\xd3\xd4\xd8\xd2\xb3\xc3\xe6\xb4\xed\xce\xf3",
     "上报平台Open按钮加载页面错误"},
    {"RUrazeApp", Kind::Event, "reportNavigateError_SaveFileTool",
     "\xc9\xcf\xb1\xa8\xc6\xbd\xcc\xa8" "Save" "\xb0\xb4\xc5\xa5\xbc\xd3\xd4\xd8\xd2\xb3\xc3\xe6\xb4\xed\xce\xf3",
     "上报平台Save按钮加载页面错误"},
    {"RUrazeApp", Kind::Event, "WindowStatusChanged",
     "\xb4\xb0\xbf\xda\xd7\xb4\xcc\xac\xb8\xc4\xb1\xe4\xc1\xcb",
     "窗口状态改变了"},
    {"RUrazeApp", Kind::Event, "WindowShowed",
     "\xcf\xd4\xca\xbe\xc1\xcb" "RUraze" "\xb4\xb0\xbf\xda",
     "显示了RUraze窗口"},
};
// clang-format on

TEST(AppTable, GivenDescriptionsAreTheirGbkBytes)
{
    for (const GivenDescription& given : kGiven) {
        SCOPED_TRACE(std::string(given.application) + " " + given.name);
        const AppEntry& entry = Entry(given.application);
        const auto& items = given.kind == Kind::Function ? entry.functions : entry.events;
        // Guards the at() call below, which would throw if the item were missing.
        ASSERT_EQ(items.count(given.name), 1u);
        const std::string& description = items.at(given.name).description;
        // Checks the stored bytes before the converted text, so a failure here points to the
        // table, and a failure only in the next line to the conversion.
        EXPECT_EQ(description, given.gbk);
        EXPECT_EQ(os::GbkToUtf8(description), given.text);
    }
}

// Returns false for an empty text too, so a missing description fails the test that uses it.
bool HasNonAscii(const std::string& text)
{
    for (const char c : text) {
        // Where char is signed, the byte 0xc9 reads as -55 and would never reach 0x80; the cast
        // restores 201.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

TEST(AppTable, EveryDescriptionIsChineseTextInValidGbk)
{
    // U+FFFD in UTF-8, which GbkToUtf8 writes in place of bytes it cannot convert. Finding none in
    // the output means that the description was valid GBK.
    const std::string replacement = "\xef\xbf\xbd";
    for (const auto& [appName, entry] : AppRegistry::Instance().Apps()) {
        // Visits both maps through pointers, because a braced list cannot hold references and
        // listing the maps themselves would copy them.
        for (const auto* items : {&entry.functions, &entry.events}) {
            for (const auto& [name, item] : *items) {
                SCOPED_TRACE(appName + " " + name);
                ASSERT_TRUE(HasNonAscii(item.description));
                const std::string text = os::GbkToUtf8(item.description);
                EXPECT_EQ(text.find(replacement), std::string::npos) << text;
                // For example, the four characters of 上报状态 take 8 bytes in GBK and 12 in UTF-8.
                // ASCII characters keep their one byte, so a single Chinese character is enough to
                // make the result longer.
                EXPECT_GT(text.size(), item.description.size()); // GBK's two bytes become three
            }
        }
    }
}

} // namespace
