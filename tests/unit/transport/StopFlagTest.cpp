// The stop flag: it wakes its sleepers and runs each subscriber once, and a
// subscriber may call back into the flag without hanging the thread that set
// it.
#include "framework/transport/StopFlag.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ZivovaZeruz::StopFlag;

// A flag with two subscriptions to it.
struct Subscribed
{
    StopFlag flag;
    StopFlag::Subscription own;
    StopFlag::Subscription other;
};

// Sets the flag on a thread of its own. A Set that hangs is reported as a
// failure, and the hung thread, the flag and its subscriptions are left
// alone (leaked) rather than destroyed under it.
bool SetReturns(std::unique_ptr<Subscribed>& subscribed)
{
    std::promise<void> returned;
    std::future<void> done = returned.get_future();
    StopFlag* flag = &subscribed->flag;
    std::thread setter([flag, &returned] {
        flag->Set();
        returned.set_value();
    });
    if (done.wait_for(10s) == std::future_status::ready) {
        setter.join();
        return true;
    }
    setter.detach();
    (void)subscribed.release();
    return false;
}

struct CallbackRow
{
    const char* name;
    // What the subscriber does inside its callback.
    std::function<void(Subscribed& subscribed)> act;
};

TEST(StopFlag, SubscriberMayCallBackIntoTheFlag)
{
    const std::vector<CallbackRow> rows = {
        {"reads the flag", [](Subscribed& s) { EXPECT_TRUE(s.flag.IsSet()); }},
        {"sleeps on it", [](Subscribed& s) { EXPECT_TRUE(s.flag.SleepFor(10s)); }},
        {"sets it again", [](Subscribed& s) { s.flag.Set(); }},
        {"resets its own subscription", [](Subscribed& s) { s.own.Reset(); }},
        {"resets another subscription", [](Subscribed& s) { s.other.Reset(); }},
        {"subscribes anew",
         [](Subscribed& s) {
             bool ran = false;
             StopFlag::Subscription late = s.flag.Subscribe([&ran] { ran = true; });
             EXPECT_TRUE(ran); // the flag is set: at once, on this thread
         }},
    };
    for (const CallbackRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto subscribed = std::make_unique<Subscribed>();
        std::atomic<int> calls{0};
        Subscribed* raw = subscribed.get();
        subscribed->own = subscribed->flag.Subscribe([&calls, &row, raw] {
            ++calls;
            row.act(*raw);
        });
        subscribed->other = subscribed->flag.Subscribe([] {});
        if (!SetReturns(subscribed)) {
            ADD_FAILURE() << "Set hangs";
            continue;
        }
        EXPECT_EQ(calls.load(), 1);
    }
}

TEST(StopFlag, EverySubscriberRunsOnceAndSleepersWake)
{
    StopFlag flag;
    std::atomic<int> calls{0};
    std::vector<StopFlag::Subscription> subscriptions;
    for (int i = 0; i < 5; ++i)
        subscriptions.push_back(flag.Subscribe([&calls] { ++calls; }));
    std::future<bool> sleeper = std::async(std::launch::async, [&flag] { return flag.SleepFor(60s); });
    flag.Set();
    flag.Set();
    EXPECT_TRUE(sleeper.get());
    EXPECT_EQ(calls.load(), 5);
}

TEST(StopFlag, ResetSubscriptionIsNotCalled)
{
    StopFlag flag;
    bool called = false;
    StopFlag::Subscription subscription = flag.Subscribe([&called] { called = true; });
    subscription.Reset();
    flag.Set();
    EXPECT_FALSE(called);
}

TEST(StopFlag, ResetFromAnotherThreadWaitsForTheRunningCallback)
{
    // Once Reset returns the callback has finished: what it uses may go.
    StopFlag flag;
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> finished{false};
    StopFlag::Subscription subscription = flag.Subscribe([&] {
        entered.set_value();
        released.wait();
        finished = true;
    });
    std::thread setter([&flag] { flag.Set(); });
    entered.get_future().wait();
    std::future<bool> reset = std::async(std::launch::async, [&] {
        subscription.Reset();
        return finished.load();
    });
    // However long this thread looks, Reset does not return while the
    // callback is held inside (a Reset that did would be seen here or below).
    EXPECT_EQ(reset.wait_for(50ms), std::future_status::timeout);
    release.set_value();
    EXPECT_TRUE(reset.get()) << "Reset returned before the callback finished";
    setter.join();
}

} // namespace
