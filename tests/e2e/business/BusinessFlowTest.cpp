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

TEST_P(BusinessFlowTest, SendsExactlyTheScriptedMessages)
{
    ASSERT_TRUE(Library().IsLoaded()) << Library().Error();
    RurazeLog::LogCapture capture(RurazeLog::Level::Info);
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
}

INSTANTIATE_TEST_SUITE_P(Flows, BusinessFlowTest, ::testing::ValuesIn(FlowCases()),
                         [](const ::testing::TestParamInfo<FlowCase>& info) { return info.param.name; });

} // namespace
} // namespace RurazeBusinessTest
