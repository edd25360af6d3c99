/*
 * Plays scripted timelines of log records, connections and stops into a ConnectErrorSummary and
 * compares what it lets through and what it says with the expected results. Each case lists timed
 * events, one shown-or-held mark per log record and the count lines in order. One test replays all
 * the cases, with a fresh summary for each; the other checks the wording of a count line directly.
 * Times are passed in as arguments, so twenty seconds of events run without waiting.
 */
#include "devkit/client/ConnectErrorSummary.h"
#include "devkit/loglib/LogRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using RurazeDevkit::ConnectErrorSummary;
using RurazeLog::LogRecord;

// The function that the held errors carry; the same text from another function passes, as the case
// with DoConnect shows.
const char* const kCompletion = "ZivovaZeruz::TransContextPrivate::ProcessContextByType";
const char* const kRefused = "Connect error: return=0|SockAlive=0|BytesTransfered=0|LastErr=111";
// Differs from kRefused in its last digit alone, so telling the two apart takes the whole text.
const char* const kTimedOut = "Connect error: return=0|SockAlive=0|BytesTransfered=0|LastErr=110";

// One thing that happens to the summary, `atMs` after the start.
struct Event
{
    enum class What
    {
        Log,       // a record goes through the filter
        Connected, // the host learns that the plug-in is connected
        Settle,    // the host stops
    };
    int atMs;
    What what;
    // Set for Log events only; it stays null for the others, whose branches in the test never read
    // it.
    const char* text = nullptr;
    const char* function = kCompletion;
};

Event Log(int atMs, const char* text, const char* function = kCompletion)
{
    return {atMs, Event::What::Log, text, function};
}

struct Case
{
    const char* name;
    std::vector<Event> events;
    // For each Log event, in order: '+' shown on the console, '-' held back.
    std::string shown;
    // The count lines expected from the callback, in order; empty when nothing was held.
    std::vector<std::string> said;
};

// `times` carries its own noun ("1 more time", "5 more times"). The path must match the one the
// test gives the summary's constructor.
std::string Count(const char* times, const char* seconds)
{
    return std::string("the plug-in's connect error above came ") + times + " in " + seconds +
           " s; not shown, the log file 'out/plugin.log' keeps every line";
}

// Records at 0, 1000, 2000 ms and so on, so `count` of them end at (count - 1) seconds.
std::vector<Event> RefusedEverySecond(int count)
{
    std::vector<Event> events;
    for (int i = 0; i < count; ++i)
        events.push_back(Log(i * 1000, kRefused));
    return events;
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    {
        // Twelve records run from 0 to 11 s. The first is shown; those at 1 to 5 s make one count,
        // those at 6 to 10 s the next, and the one at 11 s is left for the stop, 1.4 s after the
        // last count, told as 1 s.
        auto events = RefusedEverySecond(12);
        events.push_back({11400, Event::What::Settle});
        cases.push_back(
            {"the first is shown, the rest counted every five seconds and at the stop",
             events,
             "+-----------",
             {Count("5 more times", "5"), Count("5 more times", "5"), Count("1 more time", "1")}});
    }
    {
        // The connection at 2.4 s ends the first run with its two held errors, so the error at 20
        // s is shown as new and counting starts afresh from it.
        auto events = RefusedEverySecond(3);
        events.push_back({2400, Event::What::Connected});
        events.push_back(Log(20000, kRefused));
        events.push_back(Log(21000, kRefused));
        events.push_back({21200, Event::What::Settle});
        cases.push_back({"after the connection the next error is shown again",
                         events,
                         "+--+-",
                         {Count("2 more times", "2"), Count("1 more time", "1")}});
    }
    // Only the latest text counts as a repeat: kRefused at 4 s is shown again although it was seen
    // at 0 s. Each span runs from the shown error to the change of text, 2 s both times.
    cases.push_back({"an error of another text is shown, after the count of the one before",
                     {Log(0, kRefused),
                      Log(1000, kRefused),
                      Log(2000, kTimedOut),
                      Log(3000, kTimedOut),
                      Log(4000, kRefused),
                      {4000, Event::What::Settle}},
                     "+-+-+",
                     {Count("1 more time", "2"), Count("1 more time", "2")}});
    // The passing lines neither end the run nor enter its count: the errors held at 1 s and 2 s
    // still make one line.
    cases.push_back({"other lines pass, between the held errors too",
                     {Log(0, kRefused),
                      Log(500, "Recv socket error: LastErr=104"),
                      Log(1000, kRefused),
                      Log(1200, kRefused, "ZivovaZeruz::TransChannelPrivate::DoConnect"),
                      Log(2000, kRefused),
                      {2000, Event::What::Settle}},
                     "++-+-",
                     {Count("2 more times", "2")}});
    cases.push_back({"nothing held, nothing said",
                     {Log(0, kRefused), {500, Event::What::Connected}, {600, Event::What::Settle}},
                     "+",
                     {}});
    return cases;
}

TEST(ConnectErrorSummary, ShowsTheFirstAndCountsTheRest)
{
    for (const Case& c : Cases()) {
        // Declared before the summary, whose callback refers to it, so that it outlives the
        // summary.
        std::vector<std::string> said;
        ConnectErrorSummary summary([&said](const std::string& line) { said.push_back(line); },
                                    "out/plugin.log");
        // A fixed start an hour past the clock's zero; events are offsets from it, so results
        // don't depend on when the test runs.
        const auto start = ConnectErrorSummary::Clock::time_point{} + std::chrono::hours(1);
        std::string shown;
        for (const Event& event : c.events) {
            const auto at = start + std::chrono::milliseconds(event.atMs);
            switch (event.what) {
            case Event::What::Log: {
                LogRecord record;
                record.level = RurazeLog::Level::Error;
                record.unit = "TransContextPrivate";
                record.function = event.function;
                record.text = event.text;
                // Adds one mark per Log event only, which keeps the string in step with the case's
                // `shown`.
                shown += summary.Take(record, at) ? '+' : '-';
                break;
            }
            case Event::What::Connected:
                summary.Connected(at);
                break;
            case Event::What::Settle:
                summary.Settle(at);
                break;
            }
        }
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(said, c.said) << c.name;
    }
}

TEST(ConnectErrorSummary, NamesWhereEveryLineIsKept)
{
    // 4.6 s is told as 5 s while the cases above tell 2.4 s as 2 s: the span is rounded to the
    // nearest second. An empty path names the option instead of a file.
    EXPECT_EQ(
        ConnectErrorSummary::CountLine(3, std::chrono::milliseconds(4600), ""),
        "the plug-in's connect error above came 3 more times in 5 s; not shown, a log file (--log-file) "
        "keeps every line");
    EXPECT_EQ(ConnectErrorSummary::CountLine(1, std::chrono::seconds(1), "p.log"),
              "the plug-in's connect error above came 1 more time in 1 s; not shown, the log file 'p.log' "
              "keeps every line");
}

} // namespace
