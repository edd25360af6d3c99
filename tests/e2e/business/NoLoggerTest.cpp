// The plug-in DLL under a host whose LogLibrary.dll is not a logging library
// the plug-in knows (no Log4::Instance() of Visual C++ or GNU, no
// AssignPort): it logs nothing and works all the same, binds a port the
// system picks, and lets go of the library it loaded for the log when it
// stops. This program imports no logging library; the plug-in finds
// bin-nolog/LogLibrary.dll beside it.
#include "devkit/common/PluginLibrary.h"
#include "framework/log/HostLog.h"
#include "os/SharedLibrary.h"
#include "tests/support/TestRouter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr char kName[] = "Business_RUrazeApp";
constexpr char kRequest[] =
    R"({"SessionId":"nolog","Sequence":"424242","Sender":"Business_Platform","Receiver":"Business_RUrazeApp",)"
    R"("NeedResponse":true,"MsgType":"Request","ReqType":"Event","Timeout":5000,"Result":"","ErrCode":"",)"
    R"("ErrMsg":"","Parameter":{"Action":"WindowShowed"}})";

TEST(NoLogger, PluginRegistersAnswersAndLetsTheLibraryGo)
{
    ASSERT_FALSE(os::SharedLibrary::IsResident(RURAZE_NOLOG_LIBRARY));
    RurazeDevkit::PluginLibrary plugin;
    std::optional<RurazeTest::TestRouter> running;
    RurazeTest::TestRouter& router = running.emplace();
    std::string error;
    ASSERT_TRUE(plugin.Load(RURAZE_BUSINESS_LIBRARY, &error)) << error;
    ASSERT_EQ(plugin.StartPlugin(kName, router.Address().c_str()), 0);
    EXPECT_TRUE(os::SharedLibrary::IsResident(RURAZE_NOLOG_LIBRARY))
        << "the plug-in did not look for the library";

    std::optional<std::size_t> connection = router.WaitForConnection(10s);
    ASSERT_TRUE(connection.has_value()) << "the plug-in did not connect";
    std::optional<std::string> registration = router.WaitForRecord(*connection, 10s);
    ASSERT_TRUE(registration.has_value());
    EXPECT_NE(registration->find(kName), std::string::npos) << *registration;

    router.Send(*connection, kRequest);
    bool answered = false;
    while (!answered) {
        std::optional<std::string> record = router.WaitForRecord(*connection, 10s);
        if (!record)
            break;
        answered = record->find(R"("424242")") != std::string::npos &&
                   record->find(R"("Response")") != std::string::npos;
    }
    EXPECT_TRUE(answered) << "no answer to the request";

    EXPECT_EQ(plugin.StopPlugin(), 0);
    // The test router logs through this program's own copy of the framework,
    // which found the library too: it lets go as well, so that only the
    // plug-in could still hold it.
    running.reset();
    ZivovaZeruz::ReleaseHostLog();
    EXPECT_FALSE(os::SharedLibrary::IsResident(RURAZE_NOLOG_LIBRARY))
        << "the library loaded for the log stayed";
}

} // namespace
