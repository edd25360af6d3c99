/*
 * Sets the time frame of a load and records its end. Begin must run before the threads start,
 * since they read its boundaries without a lock.
 */
#include "bench/load/LoadRun.h"

namespace RurazeBench {

namespace {

LoadClock::duration Seconds(double seconds)
{
    return std::chrono::duration_cast<LoadClock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

std::int64_t NanosecondsBetween(LoadClock::time_point from, LoadClock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
}

void LoadRun::Begin()
{
    start = LoadClock::now();
    measureFrom = start + Seconds(options.warmup);
    measureUntil = measureFrom + Seconds(options.seconds);
    // Answers that never come must not hold the tool past its bound.
    cutOff = measureUntil + std::chrono::seconds(10);
}

void LoadRun::Stop(LoadClock::time_point now)
{
    bool expected = false;
    // Only the thread that turns the flag from false to true writes the time, so a later caller
    // cannot lengthen the measured phase.
    if (stopping.compare_exchange_strong(expected, true))
        stoppedAtNs = NanosecondsBetween(measureFrom, now);
}

} // namespace RurazeBench
