#include "devkit/ruraze/PeersCommand.h"

#include "devkit/ruraze/DemoRun.h"
#include "devkit/ruraze/Scenario.h"
#include "devkit/ruraze/ScriptedPeer.h"
#include "devkit/ruraze/SignalWaiter.h"
#include "framework/log/Log.h"

#include <asio.hpp>

#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

namespace RurazeDevkit {

ZZ_LOG_UNIT("PeersCommand");

int PeersCommand::Run(const Options& options)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::PeersCommand::Run");
    std::string error;
    RouterAddress address;
    if (!RouterAddress::FromOption(options.router, "ruraze peers", address))
        return 2;
    std::string path = options.scenario;
    if (path.empty()) {
        for (const auto& candidate : DemoRun::ScenarioCandidates()) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(candidate, ec)) {
                path = candidate;
                break;
            }
        }
    }
    auto scenario = Scenario::Load(path, &error);
    if (!scenario) {
        std::cerr << "ruraze peers: " << (path.empty() ? "no scenario file found" : error) << "\n";
        return 2;
    }
    SignalWaiter signals;
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::thread thread([&io] { io.run(); });
    std::vector<std::unique_ptr<ScriptedPeer>> peers;
    int status = 0;
    for (const auto& script : scenario->peers) {
        peers.push_back(std::make_unique<ScriptedPeer>(io, script));
        if (!peers.back()->Connect(address, &error)) {
            std::cerr << "ruraze peers: " << error << "\n";
            status = 2;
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
