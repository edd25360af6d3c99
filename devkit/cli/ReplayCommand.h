// `ruraze replay TRACE --router ADDR [--sender NAME]...`: plays the recorded
// requests of a trace (ReplayPlan) against a running plug-in, one after the
// other, and compares each answer with the recorded one, and then what the
// plug-in sent to each connection with what it sent then, leaving out
// "Sequence", "SessionId" and the members given with --ignore (MemberDiff).
// The plug-in must be registered at the router before anything is played.
// The replay connects as the senders it plays,
// with every name they registered, so it also receives the plug-in's
// requests to them; it answers those as they were answered in the trace.
// Other peers the plug-in talks to (`ruraze peers`) must run beside it; the
// router gives a name to its newest holder, so the replay's connections take
// the place of the peers of the same names while it runs.
#pragma once

#include "devkit/cli/Command.h"
#include "devkit/router/RouterAddress.h"
#include "devkit/trace/ReplayPlan.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace RurazeDevkit {

class ReplayCommand
{
public:
    struct Options
    {
        std::string trace; // "-": standard input
        std::string router;
        std::vector<std::string> senders;          // empty: all but the plug-in
        std::string plugin = "Business_RUrazeApp"; // when the trace's header does not name it
        int wait = 0; // seconds for each answer; 0: the request's own "Timeout" (at least 1)
        std::vector<std::string> ignored; // more members left out of the comparison
    };
    // 0 when every answer and message is as recorded; 1 with the
    // differences; 2 for a bad trace or option, no router, or no plug-in.
    static int Run(const Options& options, std::ostream& out, std::ostream& err);
    static Command Register(CLI::App& parent);

private:
    // The trace's plan; nothing, with the reason on `err`, for a trace that
    // cannot be read or played.
    static std::optional<ReplayPlan> ReadPlan(const Options& options, std::ostream& err);
    // False, with the reason on `err`, when the router is not there or does
    // not hold the plug-in's name. A router that does not answer the list
    // (not the development router) is taken at its word.
    static bool PluginIsThere(const RouterAddress& address, const std::string& plugin, std::ostream& err);
};

} // namespace RurazeDevkit
