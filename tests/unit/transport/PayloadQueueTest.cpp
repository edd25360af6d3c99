// The payload queue between the strand and the reader, on its own: what the
// reader relies on about when a wait ends, and that nothing pushed is lost,
// reordered or left behind uncounted.
#include "framework/message/LargeBlockAllocator.h"
#include "framework/transport/PayloadQueue.h"
#include "tests/support/FinishWithin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ZivovaZeruz::PayloadQueue;
using ZivovaZeruz::RecordBytes;

// Long enough for a hang to show, never reached by a wait that ends.
constexpr std::chrono::seconds kHang{20};

// A wait without a limit, bounded by the hang guard.
std::optional<RecordBytes> PopWithoutLimit(PayloadQueue& queue, const char* what)
{
    std::optional<RecordBytes> popped;
    RurazeTest::FinishWithin(kHang, what, [&] { popped = queue.Pop(std::nullopt); });
    return popped;
}

// Pushes `payload` a moment after the reader starts waiting for it; most
// often the reader is parked by then, and the payload must reach it either
// way.
std::optional<RecordBytes> PopPushedLater(PayloadQueue& queue, const std::string& payload, const char* what)
{
    std::thread pusher([&] {
        std::this_thread::sleep_for(50ms);
        queue.Push(RecordBytes(payload));
    });
    std::optional<RecordBytes> popped = PopWithoutLimit(queue, what);
    pusher.join();
    return popped;
}

struct EndRow
{
    const char* name;
    std::function<void(PayloadQueue&)> end;
    bool beforeTheWait;
};

// A wake or an end must end the wait it finds, and a wait that starts after
// it too: the reader may have decided to wait just before.
TEST(PayloadQueue, WakeOrEndEndsTheWaitItFindsOrTheNext)
{
    const auto wake = [](PayloadQueue& queue) { queue.Wake(); };
    const auto endWaits = [](PayloadQueue& queue) { queue.EndWaits(); };
    const std::vector<EndRow> rows = {
        {"wake before the wait", wake, true},
        {"end of waits before the wait", endWaits, true},
        {"wake during the wait", wake, false},
        {"end of waits during the wait", endWaits, false},
    };
    for (const EndRow& row : rows) {
        SCOPED_TRACE(row.name);
        PayloadQueue queue;
        if (row.beforeTheWait) {
            row.end(queue);
            EXPECT_EQ(PopWithoutLimit(queue, row.name), std::nullopt);
            continue;
        }
        std::thread ender([&] {
            std::this_thread::sleep_for(50ms); // most often the reader is parked by then
            row.end(queue);
        });
        EXPECT_EQ(PopWithoutLimit(queue, row.name), std::nullopt);
        ender.join();
    }
}

// A wake ends one wait; the next one waits for a payload again.
TEST(PayloadQueue, WakeEndsOneWaitOnly)
{
    PayloadQueue queue;
    queue.Wake();
    queue.Wake(); // two wakes before a wait still end only that one
    ASSERT_EQ(PopWithoutLimit(queue, "the woken wait"), std::nullopt);
    EXPECT_EQ(PopPushedLater(queue, "after the wake", "the wait after the wake"), "after the wake");
}

// Once waits are ended none starts again, but what was queued is still
// handed out.
TEST(PayloadQueue, AfterTheEndNoWaitStartsAndQueuedPayloadsStillCome)
{
    PayloadQueue queue;
    queue.Push("queued");
    queue.EndWaits();
    EXPECT_EQ(PopWithoutLimit(queue, "the first wait after the end"), "queued");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(PopWithoutLimit(queue, "a wait after the end"), std::nullopt) << i;
}

// A push reaches a reader parked without a limit.
TEST(PayloadQueue, PushWakesAParkedReader)
{
    PayloadQueue queue;
    EXPECT_EQ(PopPushedLater(queue, "p", "the parked reader"), "p");
}

// A timed wait with nothing to take ends with nothing.
TEST(PayloadQueue, TimedWaitWithNothingQueuedEndsEmpty)
{
    PayloadQueue queue;
    std::optional<RecordBytes> popped = RecordBytes("not popped");
    RurazeTest::FinishWithin(kHang, "a wait of 1 ms", [&] { popped = queue.Pop(1ms); });
    EXPECT_EQ(popped, std::nullopt);
    queue.Push("later");
    EXPECT_EQ(queue.Pop(0ms), "later");
}

// Pushes from one thread while another pops: every payload once, in order.
TEST(PayloadQueue, EveryPayloadComesOnceAndInOrder)
{
    constexpr int kCount = 20000;
    PayloadQueue queue;
    std::thread pusher([&] {
        for (int i = 0; i < kCount; ++i) {
            queue.Push(RecordBytes(std::to_string(i)));
            if (i % 1000 == 0)
                std::this_thread::yield(); // let the reader park now and then
        }
    });
    std::vector<RecordBytes> popped;
    RurazeTest::FinishWithin(kHang, "popping every payload", [&] {
        while (popped.size() < static_cast<std::size_t>(kCount)) {
            if (std::optional<RecordBytes> payload = queue.Pop(std::nullopt))
                popped.push_back(std::move(*payload));
        }
    });
    pusher.join();
    ASSERT_EQ(popped.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(popped[i], RecordBytes(std::to_string(i))) << i;
}

// What the reader took in its batch and what came after are both dropped
// and counted.
TEST(PayloadQueue, DropAllCountsTakenAndQueuedPayloads)
{
    PayloadQueue queue;
    queue.Push("a");
    queue.Push("bb");
    queue.Push("ccc");
    ASSERT_EQ(queue.Pop(0ms), "a"); // "bb" and "ccc" are in the reader's hands now
    queue.Push("dddd");
    EXPECT_EQ(queue.DropAll(), 2u + 3u + 4u);
    EXPECT_EQ(queue.Pop(0ms), std::nullopt);
    EXPECT_EQ(queue.DropAll(), 0u);
    queue.Push("e");
    EXPECT_EQ(queue.Pop(0ms), "e");
}

} // namespace
