/*
 * Plays a scenario's peers against a router that runs elsewhere. The scenario is loaded and
 * checked first, then the peer group is started on an asio context that a second thread runs,
 * while the calling thread waits for a signal. The group, the scenario and the address are used by
 * reference from the callback, so they live in Run's scope until that thread has been joined.
 */
#include "devkit/cli/PeersCommand.h"

#include "devkit/client/PackageNumbers.h"
#include "devkit/common/SignalWaiter.h"
#include "devkit/demo/DemoInputs.h"
#include "devkit/demo/PeerGroup.h"
#include "devkit/demo/ScenarioReader.h"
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
    auto options = std::make_shared<Options>();
    auto* app =
        parent.add_subcommand("peers", "run a scenario's scripted peers on a running router until Ctrl-C");
    app->add_option("--scenario", options->scenario,
                    "scenario file (default: $RURAZE_SCENARIO, else the shipped meeting-room.json)");
    app->add_option("--seed", options->seed,
                    "number the peers' packages from this seed instead of at random");
    app->add_option("--router", options->router, Command::kRouterHelp);
    return {app, [options] { return Run(*options); }};
}

int PeersCommand::Run(const Options& options)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::PeersCommand::Run");
    RouterAddress address;
    if (!RouterAddress::FromOption(options.router, "ruraze peers", address))
        return 2;
    auto scenario = ReadScenario(options);
    if (!scenario)
        return 2;
    // Tests whether a seed was given, not its value, so a seed of 0 is a fixed seed like any
    // other.
    PackageNumbers numbers = options.seed ? PackageNumbers(*options.seed) : PackageNumbers();
    SignalWaiter signals;
    asio::io_context io;
    // Keeps io.run() from returning while the peers have no work pending; without it the thread
    // could end early and the peers would fall silent.
    auto work = asio::make_work_guard(io);
    PeerGroup group(io, *scenario, &numbers, address, std::cout);
    // Started before the router, the peers wait for it, as `ruraze host`
    // does.
    group.Start([&group, &scenario, &address] { SayRegistered(group, *scenario, address); });
    // Started only now, so that nothing of the io thread's runs before.
    std::thread thread([&io] { io.run(); });
    signals.Wait();
    // The group stops first, while the context still runs. Releasing the guard then lets io.run()
    // return once the remaining work is done. Joining before the release would wait forever, as
    // the guard would keep the context running.
    group.Stop();
    work.reset();
    thread.join();
    std::cout << "peers stopped after answering " << group.Answered() << " request(s)" << std::endl;
    return 0;
}

std::optional<Scenario> PeersCommand::ReadScenario(const Options& options)
{
    // The option wins over the defaults. An empty result means that no file was found at all,
    // which gets its own message, apart from a file that fails to load.
    std::string path = DemoInputs::ScenarioOr(options.scenario);
    if (path.empty()) {
        std::cerr << "ruraze peers: no scenario file found (give --scenario FILE)\n";
        return std::nullopt;
    }
    std::string error;
    auto scenario = ScenarioReader::Load(path, &error);
    if (!scenario)
        std::cerr << error << "\nruraze peers: the scenario is not valid\n";
    return scenario;
}

void PeersCommand::SayRegistered(const PeerGroup& group, const Scenario& scenario,
                                 const RouterAddress& address)
{
    for (const auto& peer : group.Peers()) {
        std::string names;
        // Joins the names with commas: the separator is added only once something is there, so "A"
        // and "B" become "A, B" and a single name stays bare.
        for (const auto& name : peer->Script().names)
            names += (names.empty() ? "" : ", ") + name;
        std::cout << "peer " << peer->Script().app << " registered as " << names << std::endl;
    }
    std::cout << "peers of '" << scenario.name << "' run on " << address.ToString() << "; Ctrl-C stops"
              << std::endl;
}

} // namespace RurazeDevkit
