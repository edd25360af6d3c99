/*
 * Checks a holder that takes over finished request packages, frees them later and limits the bytes
 * that may wait at one time. The tests offer packages with a chosen received size through Keep and
 * compare WaitingBytes and FreeAll with sums of their own. The last one keeps and frees on two
 * threads at once and balances the totals at the end.
 */
#include "framework/plugin/SpentRequests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

using ZivovaZeruz::Package;
using ZivovaZeruz::SpentRequests;

namespace {

constexpr std::size_t kBound = SpentRequests::kWaitingBound;

// The size is only recorded with SetReceivedBytes; the package holds the same two short members
// whatever `bytes` says, so a case can claim a megabyte without building one.
Package Received(std::size_t bytes, const std::string& sequence = "SEQ100001")
{
    Package request;
    request.SetValue("Sequence", sequence);
    request.SetValue("MsgType", "Request");
    request.SetReceivedBytes(bytes);
    return request;
}

} // namespace

TEST(SpentRequests, KeepsRequestsWhileTheirBytesStayWithinTheBound)
{
    struct Case
    {
        const char* name;
        std::vector<std::size_t> sizes;
        std::vector<bool> kept;
    };
    // The rows with 40 KiB requests hold only for a bound of at least 41 KiB and below 80 KiB: the
    // first 40960 bytes fit, a second 40960 would make 81920 and is refused, and 1024 more still
    // fit at 41984.
    const Case cases[] = {
        {"one small", {300}, {true}},
        {"exactly the bound", {kBound}, {true}},
        {"one byte past the bound", {kBound + 1}, {false}},
        {"a large record", {1024 * 1024}, {false}},
        {"the second would pass it", {40 * 1024, 40 * 1024}, {true, false}},
        {"a small one still fits behind", {40 * 1024, 40 * 1024, 1024}, {true, false, true}},
        {"locally built ones weigh nothing", {kBound, 0}, {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpentRequests spent;
        std::size_t keptBytes = 0;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            Package request = Received(c.sizes[i]);
            EXPECT_EQ(spent.Keep(request), c.kept[i]) << "request " << i;
            if (c.kept[i])
                keptBytes += c.sizes[i];
            else
                EXPECT_EQ(request.GetSequence(), "SEQ100001") << "a refused request stays the caller's";
        }
        // WaitingBytes has to be read before FreeAll, which empties the holder.
        EXPECT_EQ(spent.WaitingBytes(), keptBytes);
        EXPECT_EQ(spent.FreeAll(), keptBytes);
        EXPECT_EQ(spent.WaitingCount(), 0u);
    }
}

TEST(SpentRequests, TakesTheTreeOverAndLeavesTheCallerAnEmptyValue)
{
    SpentRequests spent;
    Package request = Received(300);
    // The address identifies the tree. It is only compared after Keep, not followed.
    const Json::Value* tree = &request.Value();
    ASSERT_TRUE(spent.Keep(request));
    // The caller's handle no longer reaches the tree: dropping it frees
    // nothing of the request on this thread.
    EXPECT_NE(&request.Value(), tree);
    EXPECT_TRUE(request.IsEmpty());
    EXPECT_EQ(request.GetReceivedBytes(), 0u);
    EXPECT_EQ(spent.WaitingCount(), 1u);
}

TEST(SpentRequests, ReturnsTheBytesOfEachKeptRequestOnce)
{
    SpentRequests spent;
    for (std::size_t bytes : {100u, 200u}) {
        Package request = Received(bytes);
        ASSERT_TRUE(spent.Keep(request));
    }
    EXPECT_EQ(spent.FreeAll(), 300u);
    EXPECT_EQ(spent.FreeAll(), 0u);
    // Room again once freed: the bound counts what waits, not what passed.
    Package large = Received(kBound);
    EXPECT_TRUE(spent.Keep(large));
    EXPECT_EQ(spent.FreeAll(), kBound);
}

// The processing thread keeps while the transfer thread frees: every byte
// comes back exactly once, either through FreeAll or refused to the caller.
TEST(SpentRequests, KeepingAndFreeingOnTwoThreadsAccountsForEveryByteOnce)
{
    SpentRequests spent;
    constexpr int kRequests = 20000;
    std::atomic<bool> keeping{true};
    std::size_t freed = 0;
    std::thread freer([&] {
        while (keeping.load())
            freed += spent.FreeAll();
    });
    std::size_t offered = 0;
    std::size_t refused = 0;
    for (int i = 0; i < kRequests; ++i) {
        // Sizes run through 1, 9001, 18001 up to 54001 and start again. None is zero, so losing or
        // double counting a request changes the sum.
        const std::size_t bytes = 1 + static_cast<std::size_t>(i % 7) * 9000;
        Package request = Received(bytes, "SEQ" + std::to_string(100001 + i));
        offered += bytes;
        if (!spent.Keep(request))
            refused += bytes;
    }
    keeping.store(false);
    // `freed` is a plain variable that the other thread writes, so it may be touched here only
    // after the join. The FreeAll that follows collects what was kept after that thread's last
    // pass.
    freer.join();
    freed += spent.FreeAll();
    EXPECT_EQ(freed + refused, offered);
    EXPECT_GT(freed, 0u);
    EXPECT_EQ(spent.WaitingCount(), 0u);
}
