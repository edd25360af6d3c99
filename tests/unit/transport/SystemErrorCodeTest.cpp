// The codes the completion lines carry ("LastErr=%d"): the system's own for
// the failures a connection meets, whatever code the socket library mapped
// them to.
#include "os/SystemErrorCode.h"

#include <asio.hpp>
#include <gtest/gtest.h>

#include <system_error>

namespace {

TEST(SystemErrorCode, SocketFailuresCarryTheSystemsOwnCode)
{
    struct Row
    {
        const char* name;
        std::error_code error;
        int windows; // the completion port's code
    };
    const Row rows[] = {
        {"refused", asio::error::connection_refused, 1225},          // ERROR_CONNECTION_REFUSED
        {"reset", asio::error::connection_reset, 64},                // ERROR_NETNAME_DELETED
        {"aborted", asio::error::connection_aborted, 1236},          // ERROR_CONNECTION_ABORTED
        {"net unreachable", asio::error::network_unreachable, 1231}, // ERROR_NETWORK_UNREACHABLE
        {"host unreachable", asio::error::host_unreachable, 1232},   // ERROR_HOST_UNREACHABLE
        {"timed out", asio::error::timed_out, 121},                  // ERROR_SEM_TIMEOUT
    };
    for (const Row& row : rows) {
#ifdef _WIN32
        const int expected = row.windows;
#else
        const int expected = row.error.value(); // errno is the system's own
#endif
        EXPECT_EQ(os::SystemErrorCode(row.error.value()), expected) << row.name;
    }
    // A code with no other form stays as it is.
    EXPECT_EQ(os::SystemErrorCode(0), 0);
    EXPECT_EQ(os::SystemErrorCode(std::error_code(asio::error::would_block).value()),
              std::error_code(asio::error::would_block).value());
}

} // namespace
