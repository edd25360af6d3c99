// What a load thread counted, and, merged, what the whole load counted.
#pragma once

#include "bench/load/SlowestRoundTrips.h"

#include <cstdint>
#include <vector>

namespace RurazeBench {

struct LoadTally
{
    std::vector<std::int64_t> latenciesNs; // of the measured phase; sorted once merged
    SlowestRoundTrips slowest;
    std::uint64_t answers = 0; // in the measured phase
    std::uint64_t total = 0;   // the warm-up's too
    std::uint64_t lost = 0;
    std::uint64_t unmatched = 0;

    // Every thread's tally in one, the latencies sorted.
    static LoadTally Merged(const std::vector<LoadTally>& tallies);
};

} // namespace RurazeBench
