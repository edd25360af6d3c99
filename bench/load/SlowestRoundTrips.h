// The slowest round trips of a load, kept so that a stall in the figures can
// be matched with the other processes' logs by its time and sequence number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace RurazeBench {

struct RoundTrip
{
    std::int64_t latencyNs;
    std::int64_t sentNs; // since the load started
    std::uint64_t sequence;
    unsigned connection;
};

class SlowestRoundTrips
{
public:
    static constexpr std::size_t kKept = 20;

    // Keeps `roundTrip` when it is among the kKept slowest so far; one
    // comparison for most answers, since the kept ones are a min-heap.
    void Offer(const RoundTrip& roundTrip);
    void Merge(const SlowestRoundTrips& other);
    std::vector<RoundTrip> SlowestFirst() const;
    // Writes them as text lines, slowest first; false when the file could
    // not be written.
    bool WriteTo(const std::string& path) const;

private:
    std::vector<RoundTrip> m_heap;
};

} // namespace RurazeBench
