// What every load thread shares: the options, the phase boundaries and the
// decision to stop, which the first thread to reach a bound takes for all.
#pragma once

#include "bench/load/LoadConnection.h"
#include "bench/load/LoadOptions.h"

#include <atomic>
#include <cstdint>

namespace RurazeBench {

struct LoadRun
{
    LoadOptions options;
    LoadClock::time_point start;
    LoadClock::time_point measureFrom;
    LoadClock::time_point measureUntil;
    LoadClock::time_point cutOff;
    std::atomic<std::uint64_t> measured{0};
    std::atomic<bool> stopping{false};
    std::atomic<std::int64_t> stoppedAtNs{0}; // since measureFrom
    std::atomic<bool> failed{false};

    // Sets the phase boundaries, the load starting now.
    void Begin();
    // Ends the measured phase at `now`, unless a thread ended it already.
    void Stop(LoadClock::time_point now);
    double MeasuredSeconds() const { return static_cast<double>(stoppedAtNs.load()) / 1e9; }
};

std::int64_t NanosecondsBetween(LoadClock::time_point from, LoadClock::time_point to);

} // namespace RurazeBench
