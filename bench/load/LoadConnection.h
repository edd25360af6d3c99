// One connection of the load tool: the requests it has in flight, the bytes
// it has yet to write and the cutter of what it received. Owns its socket.
#pragma once

#include "bench/BenchRecord.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace RurazeBench {

using LoadClock = std::chrono::steady_clock;

struct LoadOptions;

struct InFlight
{
    std::uint64_t sequence;
    LoadClock::time_point sent;
};

class LoadConnection
{
public:
    explicit LoadConnection(int fd);
    ~LoadConnection();
    LoadConnection(const LoadConnection&) = delete;
    LoadConnection& operator=(const LoadConnection&) = delete;

    // Connects every peer of `options` to the router and registers its name;
    // empty when one of them could not. Blocks.
    static std::vector<std::unique_ptr<LoadConnection>> DialAll(const LoadOptions& options);

    // Which peer this is: its number, its registered name and the name it sends to.
    void Name(unsigned index, std::string name, std::string receiver);
    // Filler bytes in every request it sends.
    void Pad(std::size_t bytes) { m_pad = bytes; }

    // Adds the next request to the bytes to write, in flight from `now`.
    void Queue(LoadClock::time_point now);
    // Writes what Queue added, waiting for room; false on a failed write.
    bool Flush();
    // Takes the request `answer` answers (by "Sequence") off the in-flight
    // list; nothing when it answers none of them.
    std::optional<InFlight> Match(std::string_view answer);
    // Forgets every request in flight; returns how many there were.
    std::size_t DropInFlight();

    int Fd() const { return m_fd; }
    unsigned Index() const { return m_index; }
    std::size_t InFlightCount() const { return m_inFlight.size(); }
    RecordCutter& Cutter() { return m_cutter; }

private:
    int m_fd;
    unsigned m_index = 0;
    std::string m_name;
    std::string m_receiver;
    std::size_t m_pad = 0;
    RecordCutter m_cutter;
    std::deque<InFlight> m_inFlight;
    std::uint64_t m_nextSequence = 1;
    std::string m_out;
};

using LoadConnections = std::vector<std::unique_ptr<LoadConnection>>;

} // namespace RurazeBench
