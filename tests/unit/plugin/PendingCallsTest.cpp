// The request vector's waiting hook: the transfer thread waits without a
// time limit while nothing waits for an answer, so every call pushed must
// tell it, and a refused one must not.
#include "framework/plugin/PendingCalls.h"
#include "framework/transport/StopFlag.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ZivovaZeruz;

namespace {

std::shared_ptr<Session> WaitingEvent()
{
    auto session = std::make_shared<Event>("Business_Tester", Parameter(), ResponseCallback());
    session->SetReceiver("MeetingApp");
    session->SetNeedResponse(true);
    session->SetTimeout(5);
    return session;
}

} // namespace

TEST(PendingCalls, WaitingHookRunsForEveryCallPushedUntilRemoved)
{
    StopFlag stop;
    PendingCalls calls(stop);
    int told = 0;
    {
        PendingCalls::WaitingHook hook(calls, [&] { ++told; });

        EXPECT_FALSE(calls.HasWaiting());
        ASSERT_TRUE(calls.Push(WaitingEvent()));
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(calls.HasWaiting());

        // Full: refused, nothing new waits.
        EXPECT_FALSE(calls.Push(WaitingEvent()));
        EXPECT_EQ(told, 1);

        calls.PopLast();
        EXPECT_FALSE(calls.HasWaiting());
        ASSERT_TRUE(calls.Push(WaitingEvent()));
        EXPECT_EQ(told, 2);
        calls.PopLast();
    }
    ASSERT_TRUE(calls.Push(WaitingEvent()));
    EXPECT_EQ(told, 2);
}

// The stop flag set before a push: the call is cancelled, its wait returns
// false at once, and the hook still hears of it (the vector is not empty).
TEST(PendingCalls, CallPushedAfterTheStopIsCancelled)
{
    StopFlag stop;
    PendingCalls calls(stop);
    int told = 0;
    PendingCalls::WaitingHook hook(calls, [&] { ++told; });
    stop.Set();
    std::shared_ptr<Session> session = WaitingEvent();
    ASSERT_TRUE(calls.Push(session));
    EXPECT_FALSE(session->Wait());
    EXPECT_EQ(told, 1);
}
