/*
 * Formats the result of a finished load as one JSON line. The helpers work on round-trip times in
 * nanoseconds and return microseconds, counts or shares. Percentiles, histogram and tail share
 * read positions in the vector instead of scanning it, so they hold only for ascending latencies,
 * as LoadTally::Merged leaves them. With no latencies, each figure drawn from them is 0.
 */
#include "bench/load/LoadReport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace RurazeBench {

namespace {

double Percentile(const std::vector<std::int64_t>& sorted, double fraction)
{
    // Must come before size() - 1, which wraps around for an empty vector.
    if (sorted.empty())
        return 0;
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
    return static_cast<double>(sorted[std::min(at, sorted.size() - 1)]) / 1000.0;
}

double Mean(const std::vector<std::int64_t>& values)
{
    double sum = 0;
    for (std::int64_t value : values)
        sum += static_cast<double>(value);
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size()) / 1000.0;
}

struct Bucket
{
    const char* label;
    std::int64_t belowNs; // the bucket's upper edge, exclusive
};

// Log-spaced, so that a tail of a few milliseconds shows as buckets of its
// own beside the tens of microseconds of a loopback round trip.
constexpr Bucket kBuckets[] = {
    {"<50us", 50'000},      {"50-100us", 100'000},  {"100-200us", 200'000},
    {"200-500us", 500'000}, {"0.5-1ms", 1'000'000}, {"1-2ms", 2'000'000},
    {"2-5ms", 5'000'000},   {"5-10ms", 10'000'000}, {">=10ms", INT64_MAX},
};

// Each search starts where the previous bucket ended, so the edges in kBuckets must ascend. The
// edge is exclusive: 50'000 ns is counted in 50-100us, not in <50us. Empty buckets are written
// with 0, so the keys are the same in every report.
std::string HistogramJson(const std::vector<std::int64_t>& sorted)
{
    std::string out = "{";
    auto from = sorted.begin();
    for (const Bucket& bucket : kBuckets) {
        auto to = std::lower_bound(from, sorted.end(), bucket.belowNs);
        if (out.size() > 1)
            out += ',';
        out += '"';
        out += bucket.label;
        out += "\":" + std::to_string(to - from);
        from = to;
    }
    return out + "}";
}

// Share of values at or above the threshold, from 0 to 1: 3 of 200 gives 0.015.
double ShareFrom(const std::vector<std::int64_t>& sorted, std::int64_t thresholdNs)
{
    if (sorted.empty())
        return 0;
    auto from = std::lower_bound(sorted.begin(), sorted.end(), thresholdNs);
    return static_cast<double>(sorted.end() - from) / static_cast<double>(sorted.size());
}

unsigned long long Count(std::uint64_t value)
{
    return static_cast<unsigned long long>(value);
}

} // namespace

// The rate divides by the time up to the actual stop, which comes before options.seconds when the
// request count is reached first. It is 0 when no measured time passed.
void LoadReport::Print(const LoadRun& run, const LoadTally& tally, bool ok)
{
    const std::vector<std::int64_t>& all = tally.latenciesNs;
    const double seconds = run.MeasuredSeconds();
    std::printf(
        "{\"ok\":%s,\"connections\":%u,\"depth\":%u,\"answers\":%llu,\"total_answers\":%llu,"
        "\"seconds\":%.4f,\"rps\":%.1f,\"p50_us\":%.2f,\"p90_us\":%.2f,\"p99_us\":%.2f,\"max_us\":%.2f,"
        "\"mean_us\":%.2f,\"lost\":%llu,\"unmatched\":%llu,\"histogram\":%s,\"over_1ms\":%.6f}\n",
        ok ? "true" : "false", run.options.connections, run.options.depth, Count(tally.answers),
        Count(tally.total), seconds, seconds > 0 ? static_cast<double>(tally.answers) / seconds : 0.0,
        Percentile(all, 0.50), Percentile(all, 0.90), Percentile(all, 0.99),
        all.empty() ? 0.0 : static_cast<double>(all.back()) / 1000.0, Mean(all), Count(tally.lost),
        Count(tally.unmatched), HistogramJson(all).c_str(), ShareFrom(all, 1'000'000));
}

} // namespace RurazeBench
