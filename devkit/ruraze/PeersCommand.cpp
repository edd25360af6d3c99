/*
 * Plays the peers of a scenario against a router that is already running. Registration binds the
 * command-line options to a shared object that the returned action reads later. The run loads the
 * scenario, starts one I/O thread for all peers, connects them one after another and waits for a
 * signal. Shutdown follows the same path after a failed connection, except that the wait and the
 * summary are skipped.
 */
#include "devkit/ruraze/PeersCommand.h"

#include "devkit/ruraze/DemoRun.h"
#include "devkit/ruraze/PackageNumbers.h"
#include "devkit/ruraze/Scenario.h"
#include "devkit/ruraze/ScriptedPeer.h"
#include "devkit/ruraze/SignalWaiter.h"
#include "framework/log/Log.h"

#include <CLI/CLI.hpp>
#include <asio.hpp>

#include <iostream>
#include <memory>
#include <thread>

namespace RurazeDevkit {

ZZ_LOG_UNIT("PeersCommand");

Command PeersCommand::Register(CLI::App& parent)
{
    // The parser writes into these fields after Register has returned, so the action's captured
    // pointer keeps them alive until then.
    auto options = std::make_shared<Options>();
    auto* app =
        parent.add_subcommand("peers", "run a scenario's scripted peers on a running router until Ctrl-C");
    app->add_option("--scenario", options->scenario,
                    "scenario file (default: $RURAZE_SCENARIO, else the shipped meeting-room.json)");
    app->add_option("--seed", options->seed,
                    "number the peers' packages from this seed instead of at random");
    app->add_option("--router", options->router, CommandLine::kRouterHelp);
    return {app, [options] { return Run(*options); }};
}

int PeersCommand::Run(const Options& options)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::PeersCommand::Run");
    std::string error;
    RouterAddress address;
    if (!RouterAddress::FromOption(options.router, "ruraze peers", address))
        return 2;
    std::string path = options.scenario.empty() ? DemoRun::DefaultScenario() : options.scenario;
    if (path.empty()) {
        std::cerr << "ruraze peers: no scenario file found (give --scenario FILE)\n";
        return 2;
    }
    auto scenario = Scenario::Load(path, &error);
    if (!scenario) {
        std::cerr << error << "\nruraze peers: the scenario is not valid\n";
        return 2;
    }
    PackageNumbers numbers = options.seed ? PackageNumbers(*options.seed) : PackageNumbers();
    SignalWaiter signals;
    asio::io_context io;
    // Without this guard io.run() could return at once, since no peer has queued work yet when the
    // thread starts.
    auto work = asio::make_work_guard(io);
    std::thread thread([&io] { io.run(); });
    std::vector<std::unique_ptr<ScriptedPeer>> peers;
    int status = 0;
    for (const auto& script : scenario->peers) {
        // Stored before connecting, so a peer whose connection fails is closed with the others
        // below.
        peers.push_back(std::make_unique<ScriptedPeer>(io, script, &numbers));
        if (!peers.back()->Connect(address, &error)) {
            std::cerr << "ruraze peers: " << error << "\n";
            status = 2;
            // Leaves the loop rather than the function: the thread is still joinable, and
            // destroying it in that state would terminate the process.
            break;
        }
        std::string names;
        for (const auto& name : script.names)
            names += (names.empty() ? "" : ", ") + name;
        std::cout << "peer " << script.app << " registered as " << names << std::endl;
    }
    if (status == 0) {
        std::cout << "peers of '" << scenario->name << "' run on " << address.ToString() << "; Ctrl-C stops"
                  << std::endl;
        signals.Wait();
    }
    for (auto& peer : peers)
        peer->Close();
    // With the guard gone, io.run() returns once the remaining handlers have finished. The peers
    // must be closed first, or their pending operations could keep join() waiting.
    work.reset();
    thread.join();
    // Counted after the join, when the I/O thread can no longer be running a handler.
    int answered = 0;
    for (auto& peer : peers)
        answered += peer->Answered();
    if (status == 0)
        std::cout << "peers stopped after answering " << answered << " request(s)" << std::endl;
    return status;
}

} // namespace RurazeDevkit
