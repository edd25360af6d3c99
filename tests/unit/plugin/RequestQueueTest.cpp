// The request queue's event: it remembers a signal raised while nobody
// waits (the processing thread waits without a time limit, so a lost signal
// would park it for good), and a wait consumes it.
#include "framework/plugin/RequestQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <string>

using ZivovaZeruz::Package;
using ZivovaZeruz::RequestQueue;

namespace {

Package Request(const std::string& sequence)
{
    Package request;
    request.SetValue("Sequence", sequence);
    return request;
}

// Runs Wait on another thread; whether it ended within the bound. A wait
// that does not end is released by a signal, so that the test can finish.
bool WaitEnds(RequestQueue& queue)
{
    std::future<void> waited = std::async(std::launch::async, [&] { queue.Wait(); });
    const bool ended = waited.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!ended)
        queue.Signal();
    return ended;
}

} // namespace

TEST(RequestQueue, SignalRaisedBeforeTheWaitEndsIt)
{
    RequestQueue queue;
    queue.Signal();
    EXPECT_TRUE(WaitEnds(queue));
}

TEST(RequestQueue, RequestEnqueuedWhileNobodyWaitsEndsTheNextWait)
{
    RequestQueue queue;
    queue.Enqueue(Request("SEQ1"));
    EXPECT_TRUE(WaitEnds(queue));
    std::deque<Package> batch;
    ASSERT_TRUE(queue.TakeAll(batch));
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch.front().GetSequence(), "SEQ1");
}

// After a wait consumed the signal, the next wait ends only with the next
// request, and that request is there to take when it does.
TEST(RequestQueue, WaitConsumesTheSignal)
{
    RequestQueue queue;
    queue.Signal();
    queue.Signal();
    ASSERT_TRUE(WaitEnds(queue));
    std::future<bool> took = std::async(std::launch::async, [&] {
        queue.Wait();
        std::deque<Package> batch;
        return queue.TakeAll(batch) && batch.front().GetSequence() == "SEQ2";
    });
    queue.Enqueue(Request("SEQ2"));
    EXPECT_TRUE(took.get());
}

TEST(RequestQueue, BatchTakeKeepsTheOrderBehindWhatTheBatchHolds)
{
    RequestQueue queue;
    std::deque<Package> batch;
    EXPECT_FALSE(queue.TakeAll(batch));
    batch.push_back(Request("SEQ1"));
    queue.Enqueue(Request("SEQ2"));
    queue.Enqueue(Request("SEQ3"));
    ASSERT_TRUE(queue.TakeAll(batch));
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(batch[0].GetSequence(), "SEQ1");
    EXPECT_EQ(batch[1].GetSequence(), "SEQ2");
    EXPECT_EQ(batch[2].GetSequence(), "SEQ3");
    EXPECT_TRUE(queue.Dequeue().IsEmpty());
}
