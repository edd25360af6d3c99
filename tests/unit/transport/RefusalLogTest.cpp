// What a channel says of refused records, on a clock the test sets: the
// first refusal in full, then at most one summary a second that counts
// every refusal it stands for.
#include "framework/transport/RefusalLog.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ZivovaZeruz::RefusalLog;
using Say = RefusalLog::Say;
using std::chrono::milliseconds;

struct Step
{
    int atMs;
    bool refused; // false: a record was accepted
    Say say;
    std::size_t records; // of the summary, when one is said
    std::size_t bytes;
};

TEST(RefusalLog, FirstInFullThenOneSummaryASecond)
{
    const std::vector<Step> steps = {
        {0, true, Say::Refusal, 0, 0},     // the first refusal: its own line
        {1, true, Say::Nothing, 0, 0},     // counted
        {500, true, Say::Nothing, 0, 0},   // counted
        {999, false, Say::Nothing, 0, 0},  // accepted within the second: still waits
        {1000, true, Say::Summary, 3, 30}, // a second after the last line: the three
        {1001, true, Say::Nothing, 0, 0},
        {1500, false, Say::Nothing, 0, 0},
        {2100, false, Say::Summary, 1, 10}, // accepted after the second: the one left
        {2200, false, Say::Nothing, 0, 0},  // nothing waits
        {3000, true, Say::Nothing, 0, 0},   // within a second of the summary: counted
        {4500, true, Say::Summary, 2, 20},
        {6000, true, Say::Refusal, 0, 0}, // after a quiet second: in full again
    };
    RefusalLog log;
    const RefusalLog::Clock::time_point start{};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.atMs);
        RefusalLog::Summary summary;
        const auto now = start + milliseconds(step.atMs);
        const Say said = step.refused ? log.Refused(10, now, summary) : log.Accepted(now, summary);
        EXPECT_EQ(said, step.say);
        if (said == Say::Summary) {
            EXPECT_EQ(summary.records, step.records);
            EXPECT_EQ(summary.bytes, step.bytes);
            EXPECT_GE(summary.span, milliseconds(1000));
        }
    }
}

} // namespace

namespace {

// A burst that ends is still summed up: the summary falls due a second
// after the last line, and a flush (the connection lost, the stop) says
// what is counted at once.
TEST(RefusalLog, RefusalsThatStopAreSummedUpWhenDueOrFlushed)
{
    RefusalLog log;
    const RefusalLog::Clock::time_point start{};
    RefusalLog::Summary summary;
    EXPECT_FALSE(log.SummaryDue());
    EXPECT_EQ(log.Refused(10, start, summary), Say::Refusal);
    EXPECT_FALSE(log.SummaryDue()); // the first was said in full
    EXPECT_EQ(log.Refused(10, start + milliseconds(5), summary), Say::Nothing);
    EXPECT_EQ(log.Refused(10, start + milliseconds(7), summary), Say::Nothing);
    ASSERT_TRUE(log.SummaryDue());
    EXPECT_EQ(*log.SummaryDue(), start + milliseconds(1000));
    EXPECT_EQ(log.SayDue(start + milliseconds(999), summary), Say::Nothing);
    EXPECT_EQ(log.SayDue(start + milliseconds(1000), summary), Say::Summary);
    EXPECT_EQ(summary.records, 2u);
    EXPECT_EQ(summary.bytes, 20u);
    EXPECT_FALSE(log.SummaryDue());

    EXPECT_EQ(log.Refused(10, start + milliseconds(1100), summary), Say::Nothing);
    EXPECT_EQ(log.Flush(start + milliseconds(1200), summary), Say::Summary);
    EXPECT_EQ(summary.records, 1u);
    EXPECT_EQ(summary.span, milliseconds(200));
    EXPECT_EQ(log.Flush(start + milliseconds(1300), summary), Say::Nothing);
}

} // namespace
