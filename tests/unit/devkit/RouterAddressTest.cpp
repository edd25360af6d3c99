/*
 * Checks how the router's address is chosen from an option, an environment value and a default,
 * and which addresses are refused. The environment value is passed in as an argument, so the table
 * needs no change to the process environment.
 */
#include "devkit/router/RouterAddress.h"

#include <gtest/gtest.h>

namespace {

using RurazeDevkit::RouterAddress;

TEST(RouterAddress, TheOptionThenTheEnvironmentThenTheDefault)
{
    struct Case
    {
        const char* option;
        const char* environment; // null: unset
        const char* address;     // null: refused
        const char* reason;
    };
    const Case cases[] = {
        {"", nullptr, "tcp://127.0.0.1:17600", ""},
        {"", "", "tcp://127.0.0.1:17600", ""},
        {"", "tcp://127.0.0.1:5000", "tcp://127.0.0.1:5000", ""},
        {"6000", "tcp://127.0.0.1:5000", "tcp://127.0.0.1:6000", ""},
        {"", "garbage", nullptr, "RURAZE_ROUTER: bad router address 'garbage'"},
        {"", "tcp://10.0.0.1:5000", nullptr, "RURAZE_ROUTER: bad router address"},
        {"7000", "garbage", "tcp://127.0.0.1:7000", ""}, // the option wins; the variable is not read
        {"garbage", nullptr, nullptr, "bad router address 'garbage': 'garbage' is no port number"},
        {"localhost:99999", nullptr, nullptr, "'99999' is no port number"},
        {"udp://127.0.0.1:1", nullptr, nullptr, "only tcp://"},
        {"tcp://10.1.2.3:1", nullptr, nullptr, "'10.1.2.3' is not a loopback host"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto address = RouterAddress::Resolve(c.option, c.environment, &error);
        if (!c.address) {
            // A null pointer must not be streamed as text, hence the substitute.
            EXPECT_FALSE(address) << c.option << " / " << (c.environment ? c.environment : "(unset)");
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            // Every refusal says what an address looks like.
            EXPECT_NE(error.find("tcp://127.0.0.1:PORT"), std::string::npos) << error;
        } else {
            // Stops the test before an empty result is dereferenced below.
            ASSERT_TRUE(address) << error;
            EXPECT_EQ(address->ToString(), c.address);
        }
    }
}

} // namespace
