// One thread of the load: its share of the connections on an epoll set of
// its own, DEPTH requests in flight on each, every answer timed and replaced
// by the next request until the run stops, then at most 2 s for the answers
// still in flight.
#pragma once

#include "bench/load/LoadConnection.h"
#include "bench/load/LoadRun.h"
#include "bench/load/LoadTally.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace RurazeBench {

class LoadThread
{
public:
    LoadThread(LoadRun& run, std::vector<LoadConnection*> connections);
    ~LoadThread();
    LoadThread(const LoadThread&) = delete;
    LoadThread& operator=(const LoadThread&) = delete;

    // Blocks until the load ends; runs on the thread that calls it.
    void Run();
    const LoadTally& Tally() const { return m_tally; }

private:
    void SendFirstRequests();
    // False once the drain time or the run's cut-off has passed.
    bool StillWaiting(LoadClock::time_point now);
    // Reads what one connection has; false when it closed or failed.
    bool Receive(LoadConnection& connection);
    void Answered(LoadConnection& connection, std::string_view payload, LoadClock::time_point received);
    void Lose(LoadConnection& connection);

    LoadRun& m_run;
    std::vector<LoadConnection*> m_connections;
    int m_epoll;
    std::size_t m_inFlight = 0;
    LoadClock::time_point m_drainUntil{};
    LoadTally m_tally;
};

} // namespace RurazeBench
