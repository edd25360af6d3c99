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
    std::future<bool> waited = std::async(std::launch::async, [&] { return queue.Wait(); });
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

// The stop is never consumed: whether it comes before the take that consumes
// the signal, between that take and the wait, or during the wait, the wait
// ends, and says it ended for the stop. As a signal, a stop raised before the
// take was consumed with it and left the wait parked.
TEST(RequestQueue, StopEndsTheWaitWhereverItFallsBesideTheTake)
{
    enum class StopAt
    {
        BeforeTheTake,
        InTheWindow,
        DuringTheWait
    };
    for (StopAt at : {StopAt::BeforeTheTake, StopAt::InTheWindow, StopAt::DuringTheWait}) {
        SCOPED_TRACE(static_cast<int>(at));
        RequestQueue queue;
        queue.Enqueue(Request("SEQ1"));
        if (at == StopAt::BeforeTheTake)
            queue.Stop();
        std::promise<void> parking;
        queue.SetWaitWindowHook([&] {
            if (at == StopAt::InTheWindow)
                queue.Stop();
            parking.set_value();
        });
        std::deque<Package> batch;
        ASSERT_TRUE(queue.TakeAll(batch)); // consumes the signal
        std::future<bool> waited = std::async(std::launch::async, [&] { return queue.Wait(); });
        parking.get_future().wait();
        if (at == StopAt::DuringTheWait)
            queue.Stop();
        const bool ended = waited.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!ended)
            queue.Signal(); // lets the test finish
        ASSERT_TRUE(ended);
        EXPECT_FALSE(waited.get());
    }
}

// After a stop no signal is consumed for good: every later wait ends too.
TEST(RequestQueue, EveryWaitAfterTheStopEnds)
{
    RequestQueue queue;
    queue.Stop();
    for (int i = 0; i < 3; ++i) {
        queue.Signal();
        std::deque<Package> batch;
        queue.TakeAll(batch);
        EXPECT_TRUE(WaitEnds(queue));
    }
}

// The limited wait ends at the signal (true), at the stop or at its limit
// (false), and consumes the signal as the unlimited one does.
TEST(RequestQueue, TheLimitedWaitEndsAtTheSignalTheStopOrItsLimit)
{
    {
        RequestQueue queue;
        queue.Signal();
        EXPECT_TRUE(queue.WaitFor(std::chrono::seconds(30)));
        EXPECT_FALSE(queue.WaitFor(std::chrono::milliseconds(1))) << "the signal was consumed";
    }
    {
        RequestQueue queue;
        queue.Enqueue(Request("1"));
        EXPECT_TRUE(queue.WaitFor(std::chrono::seconds(30)));
    }
    {
        RequestQueue queue;
        queue.Signal();
        queue.Stop();
        EXPECT_FALSE(queue.WaitFor(std::chrono::seconds(30)));
    }
    {
        RequestQueue queue;
        std::future<bool> waited =
            std::async(std::launch::async, [&] { return queue.WaitFor(std::chrono::seconds(30)); });
        queue.Signal();
        EXPECT_TRUE(waited.get());
    }
}
