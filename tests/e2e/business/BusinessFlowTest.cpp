// The business flows end to end: the built library, loaded as a host loads
// it, started on the loopback test router; the test plays every peer.
#include "devkit/loglib/LogCapture.h"
#include "tests/e2e/business/BusinessLibrary.h"
#include "tests/e2e/business/FlowCases.h"
#include "tests/e2e/business/FlowRunner.h"
#include "tests/e2e/business/RouterPeer.h"
#include "tests/e2e/business/RunningPlugin.h"
#include "tests/support/TestRouter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace RurazeBusinessTest {
namespace {

const BusinessLibrary& Library()
{
    static const BusinessLibrary library(BusinessLibrary::BuiltPath());
    return library;
}

class BusinessFlowTest : public ::testing::TestWithParam<FlowCase>
{
};

// Every trace scope names where it closed: an end never stands at the line
// its scope opened on, where a scope that was left without saying so ends.
void ExpectScopesClosedWhereTheyEnded(const RurazeLog::LogCapture& capture)
{
    using RurazeLog::LogRecord;
    std::set<std::tuple<std::string, std::string, int>> opened;
    std::vector<LogRecord> records = capture.Records();
    for (const LogRecord& record : records) {
        if (record.kind == LogRecord::Kind::TraceBegin)
            opened.emplace(record.unit, record.function, record.line);
    }
    ASSERT_FALSE(opened.empty());
    for (const LogRecord& record : records) {
        if (record.kind == LogRecord::Kind::TraceEnd) {
            EXPECT_EQ(opened.count({record.unit, record.function, record.line}), 0u)
                << record.unit << " " << record.function << " closed at its opening line " << record.line;
        }
    }
}

TEST_P(BusinessFlowTest, SendsExactlyTheScriptedMessages)
{
    ASSERT_TRUE(Library().IsLoaded()) << Library().Error();
    RurazeLog::LogCapture capture(RurazeLog::Level::Trace);
    RurazeTest::TestRouter router;
    // Every case starts from a fresh plug-in: empty meeting status.
    RunningPlugin plugin(Library(), "Business_RUrazeApp", router.Address());
    ASSERT_EQ(plugin.StartResult(), 0);

    std::optional<std::size_t> connection = router.WaitForConnection(FlowRunner::kRecordWait);
    ASSERT_TRUE(connection.has_value()) << "the plug-in did not connect to " << router.Address();
    RouterPeer peer(router, *connection);
    FlowRunner runner(peer, capture);
    runner.ExpectRegistration();
    ASSERT_FALSE(HasFatalFailure());
    runner.Run(GetParam());

    EXPECT_EQ(plugin.Stop(), 0);
    ExpectScopesClosedWhereTheyEnded(capture);
}

INSTANTIATE_TEST_SUITE_P(Flows, BusinessFlowTest, ::testing::ValuesIn(FlowCases()),
                         [](const ::testing::TestParamInfo<FlowCase>& info) { return info.param.name; });

} // namespace
} // namespace RurazeBusinessTest
