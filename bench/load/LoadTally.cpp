/*
 * Adds the threads' separate tallies into one, so that no counter needs a lock while the load
 * runs.
 */
#include "bench/load/LoadTally.h"

#include <algorithm>

namespace RurazeBench {

LoadTally LoadTally::Merged(const std::vector<LoadTally>& tallies)
{
    LoadTally merged;
    for (const LoadTally& tally : tallies) {
        merged.latenciesNs.insert(merged.latenciesNs.end(), tally.latenciesNs.begin(),
                                  tally.latenciesNs.end());
        merged.slowest.Merge(tally.slowest);
        merged.answers += tally.answers;
        merged.total += tally.total;
        merged.lost += tally.lost;
        merged.unmatched += tally.unmatched;
    }
    // Each thread appends in order of arrival; LoadReport's percentiles and bucket searches need
    // ascending order.
    std::sort(merged.latenciesNs.begin(), merged.latenciesNs.end());
    return merged;
}

} // namespace RurazeBench
