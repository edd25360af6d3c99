// The send queue on its own: order, the bound on pending bytes, the batch in
// flight and what clearing gives back.
#include "framework/transport/SendQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ZivovaZeruz::SendQueue;
using Bytes = ZivovaZeruz::RecordBytes;

TEST(SendQueue, BatchesKeepOrderAndCountUntilWritten)
{
    SendQueue queue(100);
    EXPECT_TRUE(queue.Push(Bytes(10, 'a')));
    EXPECT_TRUE(queue.Push(Bytes(20, 'b')));
    EXPECT_EQ(queue.PendingBytes(), 30u);
    std::vector<Bytes> batch;
    ASSERT_TRUE(queue.TakeBatch(batch));
    EXPECT_EQ(batch, (std::vector<Bytes>{Bytes(10, 'a'), Bytes(20, 'b')}));
    EXPECT_EQ(queue.PendingBytes(), 30u); // still pending while they are written
    EXPECT_TRUE(queue.Push(Bytes(5, 'c')));
    EXPECT_EQ(queue.PendingBytes(), 35u);
    queue.Written();
    EXPECT_EQ(queue.PendingBytes(), 5u);
    ASSERT_TRUE(queue.TakeBatch(batch));
    EXPECT_EQ(batch, std::vector<Bytes>{Bytes(5, 'c')});
    queue.Written();
    EXPECT_FALSE(queue.TakeBatch(batch));
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(queue.PendingBytes(), 0u);
    EXPECT_EQ(queue.PeakBytes(), 35u);
}

TEST(SendQueue, ABatchTakesAtMostTheLargestGatheredWrite)
{
    SendQueue queue;
    const std::size_t count = 2 * SendQueue::kMaxBatch + 3;
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_TRUE(queue.Push(Bytes(std::to_string(i))));
    std::vector<Bytes> batch;
    std::size_t next = 0;
    while (queue.TakeBatch(batch)) {
        ASSERT_LE(batch.size(), SendQueue::kMaxBatch);
        for (const Bytes& record : batch)
            ASSERT_EQ(std::string_view(record), std::to_string(next++));
        queue.Written();
    }
    EXPECT_EQ(next, count);
    EXPECT_EQ(queue.PendingBytes(), 0u);
}

TEST(SendQueue, FitsSaysWhatPushWouldTake)
{
    SendQueue queue(10);
    ASSERT_TRUE(queue.Push(Bytes(6, 'a')));
    EXPECT_TRUE(queue.Fits(4));
    EXPECT_FALSE(queue.Fits(5));
    EXPECT_FALSE(queue.Push(Bytes(5, 'b')));
}

TEST(SendQueue, RefusesWhatWouldPassTheLimit)
{
    SendQueue queue(100);
    EXPECT_TRUE(queue.Push(Bytes(60, 'a')));
    EXPECT_FALSE(queue.Push(Bytes(41, 'b')));
    EXPECT_EQ(queue.PendingBytes(), 60u);
    EXPECT_TRUE(queue.Push(Bytes(40, 'c'))); // exactly up to the limit
    EXPECT_FALSE(queue.Push("d"));
    std::vector<Bytes> batch;
    ASSERT_TRUE(queue.TakeBatch(batch));
    EXPECT_FALSE(queue.Push("d")); // the batch in flight still counts
    queue.Written();
    EXPECT_TRUE(queue.Push(Bytes(60, 'e')));
    EXPECT_LE(queue.PeakBytes(), 100u);
    EXPECT_FALSE(SendQueue(5).Push(Bytes(6, 'f'))); // larger than the limit itself
}

TEST(SendQueue, ClearDropsEverythingTheBatchInFlightIncluded)
{
    SendQueue queue(1000);
    ASSERT_TRUE(queue.Push(Bytes(300, 'a')));
    ASSERT_TRUE(queue.Push(Bytes(300, 'b')));
    std::vector<Bytes> batch;
    ASSERT_TRUE(queue.TakeBatch(batch));
    queue.Clear();
    EXPECT_EQ(queue.PendingBytes(), 0u);
    EXPECT_FALSE(queue.TakeBatch(batch));
    queue.Written(); // the aborted write's completion comes after the clear
    EXPECT_EQ(queue.PendingBytes(), 0u);
    EXPECT_TRUE(queue.Push(Bytes(1000, 'c')));
}

TEST(SendQueue, DefaultLimitIsThirtyTwoMebibytes)
{
    EXPECT_EQ(SendQueue().Limit(), 32u * 1024 * 1024);
    SendQueue queue;
    // The limit can be changed on a queue that already exists, replacing the default of 33554432
    // bytes.
    queue.SetLimit(10);
    EXPECT_EQ(queue.Limit(), 10u);
}

} // namespace
