// One thread's give-back: owed once a mebibyte is freed, done at the park
// point at most once a second, and how long a park waits for one owed.
#include "framework/message/ThreadGiveBack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ZivovaZeruz::ThreadGiveBack;
using Clock = ThreadGiveBack::Clock;

int g_giveBacks = 0;
void CountGiveBack()
{
    ++g_giveBacks;
}

constexpr std::size_t kOwed = ThreadGiveBack::kAfterFreed;

// One step of a thread's life: bytes freed, then a park `at` ms after the
// start; whether that park gave back, and how long a park then waits for
// one owed (-1 for none).
struct Step
{
    std::size_t freed;
    int atMs;
    bool givesBack;
    long untilDueMs;
};

struct Case
{
    const char* name;
    std::vector<Step> steps;
};

TEST(ThreadGiveBack, GivesBackAtTheParkOnceAMebibyteIsFreedAtMostOnceASecond)
{
    const std::vector<Case> cases = {
        {"nothing freed", {{0, 0, false, -1}}},
        {"less than a mebibyte", {{kOwed - 1, 0, false, -1}, {0, 5000, false, -1}}},
        {"a mebibyte in one", {{kOwed, 0, true, -1}}},
        {"a mebibyte in pieces", {{kOwed / 2, 0, false, -1}, {kOwed / 2, 10, true, -1}}},
        {"the count starts anew", {{kOwed, 0, true, -1}, {kOwed - 1, 2000, false, -1}}},
        {"owed within the second waits for it",
         {{kOwed, 0, true, -1}, {kOwed, 300, false, 700}, {0, 999, false, 1}, {0, 1000, true, -1}}},
        {"nothing owed within the second", {{kOwed, 0, true, -1}, {10, 300, false, -1}}},
        {"a second later at once", {{kOwed, 0, true, -1}, {kOwed, 1500, true, -1}}},
    };
    for (const Case& c : cases) {
        g_giveBacks = 0;
        ThreadGiveBack giveBack(&CountGiveBack);
        const Clock::time_point start{};
        int expected = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const Clock::time_point now = start + std::chrono::milliseconds(step.atMs);
            giveBack.Freed(step.freed);
            EXPECT_EQ(giveBack.AtParkPoint(now), step.givesBack) << c.name << ", step " << i;
            expected += step.givesBack ? 1 : 0;
            EXPECT_EQ(g_giveBacks, expected) << c.name << ", step " << i;
            const auto until = giveBack.UntilDue(now);
            EXPECT_EQ(until ? until->count() : -1, step.untilDueMs) << c.name << ", step " << i;
        }
    }
}

TEST(ThreadGiveBack, EachThreadCountsWhatItFreedItself)
{
    ThreadGiveBack& mine = ThreadGiveBack::ThisThread();
    const std::size_t before = mine.FreedSinceGiveBack();
    std::size_t otherSaw = 0;
    std::thread other([&otherSaw] {
        ThreadGiveBack& own = ThreadGiveBack::ThisThread();
        const std::size_t start = own.FreedSinceGiveBack();
        own.Freed(12345);
        otherSaw = own.FreedSinceGiveBack() - start;
    });
    other.join();
    EXPECT_EQ(otherSaw, 12345u);
    EXPECT_EQ(mine.FreedSinceGiveBack(), before);
    mine.Freed(7);
    EXPECT_EQ(mine.FreedSinceGiveBack(), before + 7);
}

} // namespace
