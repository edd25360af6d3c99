// The load tool: peer applications that send events to a receiver through a
// router (or the raw relay) and time the answers. Each connection registers
// its own name, then keeps DEPTH requests in flight: a closed loop with depth
// 1, pipelining with more. Connections are spread over a few threads, each
// with its own epoll set. Every connection sends to --to NAME, or, with
// --to-each PREFIX, connection c sends to PREFIXc (one receiver each).
//
//   bench_load --router ADDR (--to NAME | --to-each PREFIX) [--connections N]
//              [--depth D] [--requests R] [--seconds S] [--warmup S]
//              [--threads T] [--name PREFIX] [--trace FILE]
//   bench_load --listen ADDR --to NAME [--depth D] [--requests R]
//              [--seconds S] [--warmup S] [--name PREFIX] [--trace FILE]
//
// With --listen the tool stands where the router would (RouterStandIn):
// once the plug-in registered NAME with it, it prints "the load starts" and
// sends the same requests straight on the plug-in's connection.
//
// Bounded: the measured phase ends after R answers or S seconds, whichever
// comes first, then in-flight requests get at most 2 s to come back; the
// whole run is cut off at warmup + S + 10 s (and a listener waits at most
// 30 s for its connection). Prints one JSON line (LoadReport). --trace
// writes the slowest round trips of the measured phase, with their sequence
// numbers and the times they were sent and answered.
#include "bench/BenchSocket.h"
#include "bench/load/LoadConnection.h"
#include "bench/load/LoadReport.h"
#include "bench/load/LoadRun.h"
#include "bench/load/LoadThread.h"
#include "bench/load/RouterStandIn.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace RurazeBench;

// Runs the load on the connections, one LoadThread per share of them, and
// returns every thread's tally merged.
LoadTally RunThreads(LoadRun& run, const LoadConnections& connections)
{
    const unsigned count = run.options.threads;
    std::vector<std::vector<LoadConnection*>> shares(count);
    for (const auto& connection : connections)
        shares[connection->Index() % count].push_back(connection.get());
    std::vector<std::unique_ptr<LoadThread>> loads;
    for (unsigned t = 0; t < count; ++t)
        loads.push_back(std::make_unique<LoadThread>(run, shares[t]));
    run.Begin();
    std::vector<std::thread> threads;
    for (auto& load : loads)
        threads.emplace_back([&load] { load->Run(); });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<LoadTally> tallies;
    for (const auto& load : loads)
        tallies.push_back(load->Tally());
    return LoadTally::Merged(tallies);
}

// Before the first request the router has to take every registration; a
// plug-in registering with us gets time to settle, and the bench script
// time to read its CPU figures before the load.
void LetRegistrationsSettle(bool listening)
{
    if (listening) {
        std::fprintf(stderr, "bench_load: the load starts in 200 ms\n");
        std::fflush(stderr);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(listening ? 200 : 50));
}

} // namespace

int main(int argc, char** argv)
{
    auto run = std::make_unique<LoadRun>();
    LoadOptions& options = run->options;
    if (!options.Parse(argc, argv))
        return LoadOptions::Usage(argv[0]);
    if (!LoopbackAddress(options.Address())) {
        std::fprintf(stderr, "bench_load: not a loopback address: %s\n", options.Address().c_str());
        return 2;
    }
    if (options.threads == 0)
        options.threads = std::min(options.connections, 4u);
    options.threads = std::min(options.threads, options.connections);

    LoadConnections connections =
        options.Listening() ? RouterStandIn(options).AwaitPlugin() : LoadConnection::DialAll(options);
    if (connections.empty())
        return 1;
    LetRegistrationsSettle(options.Listening());

    const LoadTally tally = RunThreads(*run, connections);
    connections.clear();
    const bool ok = !run->failed && !tally.latenciesNs.empty() && run->stoppedAtNs > 0 && tally.lost == 0 &&
                    tally.unmatched == 0;
    LoadReport::Print(*run, tally, ok);
    if (!options.trace.empty() && !tally.slowest.WriteTo(options.trace))
        std::fprintf(stderr, "bench_load: cannot write %s\n", options.trace.c_str());
    return ok ? 0 : 1;
}
