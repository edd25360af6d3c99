// The load tool's one JSON line:
//   {"ok":..,"connections":..,"depth":..,"answers":..,"total_answers":..,
//    "seconds":..,"rps":..,"p50_us":..,"p90_us":..,"p99_us":..,"max_us":..,
//    "mean_us":..,"lost":..,"unmatched":..,"histogram":{"<50us":..,...},
//    "over_1ms":..}
// "answers", "rps", the latencies and the histogram are of the measured
// phase only; "total_answers" counts the warm-up too; "over_1ms" is the
// share of measured round trips of 1 ms or more.
#pragma once

#include "bench/load/LoadRun.h"
#include "bench/load/LoadTally.h"

namespace RurazeBench {

class LoadReport
{
public:
    // `tally` is merged (its latencies sorted). Prints on stdout.
    static void Print(const LoadRun& run, const LoadTally& tally, bool ok);
};

} // namespace RurazeBench
