// The send queue on its own: order, the bound on pending bytes, the record in
// flight and what clearing gives back.
#include "framework/transport/SendQueue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ZivovaZeruz::SendQueue;

TEST(SendQueue, KeepsOrderAndCountsTheRecordInFlight)
{
    SendQueue queue(100);
    EXPECT_TRUE(queue.Push(std::string(10, 'a')));
    EXPECT_TRUE(queue.Push(std::string(20, 'b')));
    EXPECT_EQ(queue.PendingBytes(), 30u);
    std::string record;
    ASSERT_TRUE(queue.TakeNext(record));
    EXPECT_EQ(record, std::string(10, 'a'));
    EXPECT_EQ(queue.PendingBytes(), 30u); // still pending while it is written
    queue.Written();
    EXPECT_EQ(queue.PendingBytes(), 20u);
    ASSERT_TRUE(queue.TakeNext(record));
    EXPECT_EQ(record, std::string(20, 'b'));
    queue.Written();
    EXPECT_FALSE(queue.TakeNext(record));
    EXPECT_EQ(queue.PendingBytes(), 0u);
    EXPECT_EQ(queue.PeakBytes(), 30u);
}

TEST(SendQueue, RefusesWhatWouldPassTheLimit)
{
    SendQueue queue(100);
    EXPECT_TRUE(queue.Push(std::string(60, 'a')));
    EXPECT_FALSE(queue.Push(std::string(41, 'b')));
    EXPECT_EQ(queue.PendingBytes(), 60u);
    EXPECT_TRUE(queue.Push(std::string(40, 'c'))); // exactly up to the limit
    EXPECT_FALSE(queue.Push("d"));
    std::string record;
    ASSERT_TRUE(queue.TakeNext(record));
    EXPECT_FALSE(queue.Push("d")); // the record in flight still counts
    queue.Written();
    EXPECT_TRUE(queue.Push(std::string(60, 'e')));
    EXPECT_LE(queue.PeakBytes(), 100u);
    EXPECT_FALSE(SendQueue(5).Push(std::string(6, 'f'))); // larger than the limit itself
}

TEST(SendQueue, ClearDropsEverythingTheRecordInFlightIncluded)
{
    SendQueue queue(1000);
    ASSERT_TRUE(queue.Push(std::string(300, 'a')));
    ASSERT_TRUE(queue.Push(std::string(300, 'b')));
    std::string record;
    ASSERT_TRUE(queue.TakeNext(record));
    queue.Clear();
    EXPECT_EQ(queue.PendingBytes(), 0u);
    EXPECT_FALSE(queue.TakeNext(record));
    queue.Written(); // the aborted write's completion comes after the clear
    EXPECT_EQ(queue.PendingBytes(), 0u);
    EXPECT_TRUE(queue.Push(std::string(1000, 'c')));
}

TEST(SendQueue, DefaultLimitIsThirtyTwoMebibytes)
{
    EXPECT_EQ(SendQueue().Limit(), 32u * 1024 * 1024);
    SendQueue queue;
    queue.SetLimit(10);
    EXPECT_EQ(queue.Limit(), 10u);
}

} // namespace
