// FlowPeer over one connection of the loopback test router: what the test
// sends goes to the plug-in as a record, what the plug-in sends is read back
// record by record.
#pragma once

#include "tests/e2e/business/FlowRunner.h"
#include "tests/support/TestRouter.h"

#include <cstddef>

namespace RurazeBusinessTest {

class RouterPeer : public FlowPeer
{
public:
    RouterPeer(RurazeTest::TestRouter& router, std::size_t connection)
        : m_router(router), m_connection(connection)
    {
    }

    bool Send(const Json::Value& package) override;
    std::optional<Json::Value> Receive(std::chrono::milliseconds timeout) override;

private:
    RurazeTest::TestRouter& m_router;
    std::size_t m_connection;
};

} // namespace RurazeBusinessTest
