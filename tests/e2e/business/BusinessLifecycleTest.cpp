// The two entry points: repeated and unbalanced calls, restart, and loading
// and unloading the library again and again while a router is reachable.
#include "devkit/loglib/LogCapture.h"
#include "tests/e2e/business/BusinessLibrary.h"
#include "tests/e2e/business/FlowRunner.h"
#include "tests/e2e/business/RouterPeer.h"
#include "tests/support/Platform.h"
#include "tests/support/TestRouter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace RurazeBusinessTest {
namespace {

using RurazeLog::Level;
using RurazeLog::LogCapture;
using RurazeLog::LogRecord;

constexpr char kName[] = "Business_RUrazeApp";

using RurazeTest::ThreadCount;

// Counts how often a trace scope of exactly this function was opened, so one call to a traced
// function adds one. Needs a capture at Trace level.
std::size_t TraceBegins(const LogCapture& capture, const std::string& function)
{
    std::size_t count = 0;
    for (const LogRecord& record : capture.Records()) {
        if (record.kind == LogRecord::Kind::TraceBegin && record.function == function)
            ++count;
    }
    return count;
}

// Waits for the plug-in's next connection, checks its registration and that
// it answers a request addressed to Business_RUrazeApp.
void ExpectRunningPlugin(RurazeTest::TestRouter& router, LogCapture& capture)
{
    std::optional<std::size_t> connection = router.WaitForConnection(FlowRunner::kRecordWait);
    ASSERT_TRUE(connection.has_value()) << "the plug-in did not connect";
    RouterPeer peer(router, *connection);
    FlowRunner runner(peer, capture);
    runner.ExpectRegistration();
    // A fatal failure inside ExpectRegistration() only leaves that method; without this check the
    // probe would still run against a plug-in whose registration failed.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // The probe lists no outgoing message, since the plug-in answers WindowShowed by itself; the
    // expected answer is that of the NamedWindowShowed flow case.
    FlowCase probeOnly{"Probe", {}};
    Exchange showed;
    showed.parameter = R"({"Action":"WindowShowed"})";
    showed.answer = R"({"aaasdf":"gwdsdf"})";
    probeOnly.exchanges.push_back(showed);
    runner.Run(probeOnly);
}

// Gives each test its own capture, router and library. Members are destroyed in reverse order, so
// the library is unloaded while the router and the capture still exist.
class BusinessLifecycleTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_library.IsLoaded()) << m_library.Error(); }
    // Also runs after a failed assertion, so a started plug-in is stopped before its library is
    // unloaded. After a test's own StopPlugin this is a second stop, which does nothing.
    void TearDown() override { m_library.StopPlugin(); }

    LogCapture m_capture{Level::Trace};
    RurazeTest::TestRouter m_router;
    BusinessLibrary m_library{BusinessLibrary::BuiltPath()};
};

TEST_F(BusinessLifecycleTest, SecondStartOnlyLogsItsArguments)
{
    EXPECT_EQ(m_library.StartPlugin(kName, m_router.Address().c_str()), 0);
    // Another name and address, so that a second start taking effect would show in the connection
    // or the registration.
    EXPECT_EQ(m_library.StartPlugin("Business_Other", "tcp://127.0.0.1:9"), 0);

    EXPECT_EQ(
        m_capture.Count(Level::Info, "StartPlugin():name=Business_RUrazeApp|addr=" + m_router.Address()), 1u);
    EXPECT_EQ(m_capture.Count(Level::Info, "StartPlugin():name=Business_Other|addr=tcp://127.0.0.1:9"), 1u);
    EXPECT_EQ(TraceBegins(m_capture, "StartPlugin"), 2u);
    for (const LogRecord& record : m_capture.Lines()) {
        if (record.text.rfind("StartPlugin():", 0) == 0) {
            EXPECT_EQ(record.unit, "RUrazeBusiness");
            EXPECT_EQ(record.function, "StartPlugin");
        }
    }
    // Counted before the helper below runs, as its exchanges clear the capture.
    EXPECT_EQ(TraceBegins(m_capture, "RUrazeAppBusinessPlugin::RUrazeAppBusinessPlugin"), 1u);
    EXPECT_EQ(TraceBegins(m_capture, "ZivovaZeruz::Plugin::Initialize"), 1u);
    // The plug-in keeps the first name and address.
    ExpectRunningPlugin(m_router, m_capture);
    EXPECT_EQ(m_router.ConnectionCount(), 1u);
    EXPECT_EQ(m_library.StopPlugin(), 0);
}

TEST_F(BusinessLifecycleTest, StopWithoutStartDoesNothing)
{
    EXPECT_EQ(m_library.StopPlugin(), 0);
    EXPECT_EQ(m_library.StopPlugin(), 0);
    EXPECT_EQ(TraceBegins(m_capture, "StopPlugin"), 2u);
    // Zero here shows that StopPlugin opened its own scope twice without reaching a plug-in to
    // stop or destroy.
    EXPECT_EQ(TraceBegins(m_capture, "ZivovaZeruz::Plugin::Stop"), 0u);
    EXPECT_EQ(TraceBegins(m_capture, "RUrazeAppBusinessPlugin::~RUrazeAppBusinessPlugin"), 0u);
}

TEST_F(BusinessLifecycleTest, StartAfterStopBuildsAFreshPlugin)
{
    ASSERT_EQ(m_library.StartPlugin(kName, m_router.Address().c_str()), 0);
    EXPECT_EQ(TraceBegins(m_capture, "RUrazeAppBusinessPlugin::RUrazeAppBusinessPlugin"), 1u);
    ExpectRunningPlugin(m_router, m_capture);
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_EQ(m_library.StopPlugin(), 0);
    EXPECT_EQ(TraceBegins(m_capture, "RUrazeAppBusinessPlugin::~RUrazeAppBusinessPlugin"), 1u);
    // The released plug-in took its connection with it.
    EXPECT_TRUE(m_router.WaitForClosed(0, FlowRunner::kRecordWait));

    // The exchanges above cleared the capture: this counts the new start only.
    m_capture.Clear();
    ASSERT_EQ(m_library.StartPlugin(kName, m_router.Address().c_str()), 0);
    EXPECT_EQ(TraceBegins(m_capture, "RUrazeAppBusinessPlugin::RUrazeAppBusinessPlugin"), 1u);
    EXPECT_EQ(TraceBegins(m_capture, "ZivovaZeruz::Plugin::Initialize"), 1u);
    ExpectRunningPlugin(m_router, m_capture);
    // The count keeps the closed connection: one from each start makes 2.
    EXPECT_EQ(m_router.ConnectionCount(), 2u);
    EXPECT_EQ(m_library.StopPlugin(), 0);
}

// The cycles of the test below: RURAZE_CYCLES when set (the long run takes
// 1000), 20 otherwise.
int Cycles()
{
    const char* text = std::getenv("RURAZE_CYCLES");
    const int cycles = text ? std::atoi(text) : 0;
    return cycles > 0 ? cycles : 20;
}

TEST(BusinessLibraryCycles, LoadStartStopUnloadLeavesNoThreadAndUnloads)
{
    LogCapture capture(Level::Info);
    RurazeTest::TestRouter router;
    const std::string path = BusinessLibrary::BuiltPath();
    ASSERT_FALSE(BusinessLibrary::IsResident(path));
    const std::size_t baseline = ThreadCount();
    const std::optional<std::size_t> descriptors = RurazeTest::OpenDescriptorCount();
    const int cycles = Cycles();

    for (int cycle = 0; cycle < cycles; ++cycle) {
        BusinessLibrary library(path);
        ASSERT_TRUE(library.IsLoaded()) << library.Error();
        EXPECT_EQ(library.StartPlugin(kName, router.Address().c_str()), 0);
        EXPECT_GT(ThreadCount(), baseline) << "cycle " << cycle << ": the plug-in started no thread";
        EXPECT_EQ(library.StopPlugin(), 0);
        // Joined threads leave the system's list a moment after the join.
        EXPECT_TRUE(RurazeTest::WaitForThreadCount(baseline))
            << "cycle " << cycle << ": a thread outlived StopPlugin (" << ThreadCount() << " threads)";
        library.Unload();
        EXPECT_FALSE(BusinessLibrary::IsResident(path)) << "cycle " << cycle << ": the library stayed loaded";
        EXPECT_EQ(ThreadCount(), baseline) << "cycle " << cycle;
        // Sockets, the directory watch, the library's own: none stays open.
        if (descriptors) {
            EXPECT_EQ(RurazeTest::OpenDescriptorCount(), descriptors) << "cycle " << cycle;
        }
        if (HasFailure())
            break;
    }
    EXPECT_EQ(capture.Count(Level::Info, "StartPlugin():name=Business_RUrazeApp|addr=" + router.Address()),
              static_cast<std::size_t>(cycles));
}

} // namespace
} // namespace RurazeBusinessTest
