#include "devkit/cli/PeersCommand.h"

#include "devkit/client/PackageNumbers.h"
#include "devkit/common/SignalWaiter.h"
#include "devkit/demo/DemoRun.h"
#include "devkit/demo/Scenario.h"
#include "devkit/demo/ScenarioReader.h"
#include "devkit/demo/ScriptedPeer.h"
#include "framework/log/Log.h"

#include <CLI/CLI.hpp>
#include <asio.hpp>

#include <chrono>
#include <functional>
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
    std::string error;
    RouterAddress address;
    if (!RouterAddress::FromOption(options.router, "ruraze peers", address))
        return 2;
    std::string path = DemoRun::ScenarioOr(options.scenario);
    if (path.empty()) {
        std::cerr << "ruraze peers: no scenario file found (give --scenario FILE)\n";
        return 2;
    }
    auto scenario = ScenarioReader::Load(path, &error);
    if (!scenario) {
        std::cerr << error << "\nruraze peers: the scenario is not valid\n";
        return 2;
    }
    PackageNumbers numbers = options.seed ? PackageNumbers(*options.seed) : PackageNumbers();
    SignalWaiter signals;
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::vector<std::unique_ptr<ScriptedPeer>> peers;
    // The state below is the io thread's once it runs: a lost connection of
    // any peer closes them all, and every second all of them try again, as
    // the plug-in does, until every one is connected and registered again.
    bool connected = false;
    bool stopping = false;
    asio::steady_timer retry(io);
    std::function<void()> lost;
    auto connectAll = [&](std::string* failure) {
        for (auto& peer : peers) {
            if (!peer->Connect(address, failure, [&io, &lost] { asio::post(io, [&lost] { lost(); }); })) {
                for (auto& other : peers)
                    other->Close();
                return false;
            }
        }
        return true;
    };
    std::function<void()> tryAgain = [&] {
        retry.expires_after(std::chrono::seconds(1));
        retry.async_wait([&](const std::error_code& ec) {
            if (ec || stopping)
                return;
            std::string failure;
            if (!connectAll(&failure)) {
                tryAgain();
                return;
            }
            connected = true;
            std::cout << "reconnected to " << address.ToString() << std::endl;
        });
    };
    lost = [&] {
        if (!connected || stopping)
            return;
        connected = false;
        for (auto& peer : peers)
            peer->Close();
        std::cout << "lost the router at " << address.ToString() << "; reconnecting" << std::endl;
        tryAgain();
    };
    int status = 0;
    for (const auto& script : scenario->peers)
        peers.push_back(std::make_unique<ScriptedPeer>(io, script, &numbers));
    if (!connectAll(&error)) {
        std::cerr << "ruraze peers: " << error << "\n";
        status = 2;
    } else {
        connected = true;
        for (const auto& peer : peers) {
            std::string names;
            for (const auto& name : peer->Script().names)
                names += (names.empty() ? "" : ", ") + name;
            std::cout << "peer " << peer->Script().app << " registered as " << names << std::endl;
        }
        std::cout << "peers of '" << scenario->name << "' run on " << address.ToString() << "; Ctrl-C stops"
                  << std::endl;
    }
    // Started only now, so that nothing of the io thread's runs before.
    std::thread thread([&io] { io.run(); });
    if (status == 0)
        signals.Wait();
    asio::post(io, [&] {
        stopping = true;
        retry.cancel();
        for (auto& peer : peers)
            peer->Close();
    });
    work.reset();
    thread.join();
    int answered = 0;
    for (auto& peer : peers)
        answered += peer->Answered();
    if (status == 0)
        std::cout << "peers stopped after answering " << answered << " request(s)" << std::endl;
    return status;
}

} // namespace RurazeDevkit
