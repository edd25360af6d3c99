/*
 * Keeps a bounded set of the slowest round trips and writes it out as text. The vector is a heap
 * with the fastest kept entry in front, so Offer can turn away a faster one after a single
 * comparison. Order among the rest is settled only by the sort in SlowestFirst.
 */
#include "bench/load/SlowestRoundTrips.h"

#include <algorithm>
#include <cstdio>

namespace RurazeBench {

namespace {

// The standard heap functions put the greatest element in front; with this reversed order that is
// the smallest latency, and the same order makes std::sort put the slowest first.
bool Slower(const RoundTrip& a, const RoundTrip& b)
{
    return a.latencyNs > b.latencyNs;
}

} // namespace

void SlowestRoundTrips::Offer(const RoundTrip& roundTrip)
{
    if (m_heap.size() == kKept) {
        // An equal latency is turned away too, so among ties the earlier one stays.
        if (roundTrip.latencyNs <= m_heap.front().latencyNs)
            return;
        // pop_heap only moves the front entry to the back; pop_back then removes it.
        std::pop_heap(m_heap.begin(), m_heap.end(), Slower);
        m_heap.pop_back();
    }
    m_heap.push_back(roundTrip);
    std::push_heap(m_heap.begin(), m_heap.end(), Slower);
}

void SlowestRoundTrips::Merge(const SlowestRoundTrips& other)
{
    for (const RoundTrip& roundTrip : other.m_heap)
        Offer(roundTrip);
}

std::vector<RoundTrip> SlowestRoundTrips::SlowestFirst() const
{
    std::vector<RoundTrip> sorted = m_heap;
    std::sort(sorted.begin(), sorted.end(), Slower);
    return sorted;
}

bool SlowestRoundTrips::WriteTo(const std::string& path) const
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    std::fprintf(file, "# the slowest round trips of the measured phase, slowest first;\n"
                       "# times in microseconds since the load started\n"
                       "# sequence connection sent_us answered_us round_trip_us\n");
    for (const RoundTrip& roundTrip : SlowestFirst()) {
        const double sent = static_cast<double>(roundTrip.sentNs) / 1000.0;
        const double took = static_cast<double>(roundTrip.latencyNs) / 1000.0;
        // With sentNs 1'500'000 and latencyNs 250'000 the times read 1500.0 1750.0 250.0.
        std::fprintf(file, "SEQ%llu %u %.1f %.1f %.1f\n", static_cast<unsigned long long>(roundTrip.sequence),
                     roundTrip.connection, sent, sent + took, took);
    }
    // Buffered text may reach the disk only at the close, so its result decides success.
    return std::fclose(file) == 0;
}

} // namespace RurazeBench
