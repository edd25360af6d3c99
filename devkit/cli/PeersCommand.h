// `ruraze peers`: runs the scripted peers of a scenario (the platform, the
// whitruraze window, the meeting client, ...) against a running router until
// Ctrl-C or SIGTERM, so that a plug-in started with `ruraze host` has someone
// to talk to and `ruraze send` can drive it by hand. When the router is not
// there yet or goes away the peers say so once, try again every second, and
// register when it is back.
#pragma once

#include "devkit/cli/Command.h"
#include "devkit/demo/Scenario.h"

#include <cstdint>
#include <optional>
#include <string>

namespace RurazeDevkit {

class PeerGroup;
class RouterAddress;

class PeersCommand
{
public:
    struct Options
    {
        std::string router;
        std::string scenario;              // empty: the shipped meeting-room.json
        std::optional<std::uint32_t> seed; // fixed sequence numbers and session ids
    };
    // 0 after a signal or a line "stop"; 2 when the scenario is missing or
    // not valid. A router that is not there yet is waited for.
    static int Run(const Options& options);
    static Command Register(CLI::App& parent);

private:
    // Nothing, with the reason on standard error, for a missing or invalid
    // scenario.
    static std::optional<Scenario> ReadScenario(const Options& options);
    static void SayRegistered(const PeerGroup& group, const Scenario& scenario, const RouterAddress& address);
};

} // namespace RurazeDevkit
