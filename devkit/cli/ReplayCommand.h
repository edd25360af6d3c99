// `ruraze replay TRACE --router ADDR [--sender NAME]... [--json]`: plays the recorded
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

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace RurazeDevkit {

class TraceReplay;

class ReplayCommand
{
public:
    struct Options
    {
        std::string trace; // "-": standard input
        std::string router;
        std::vector<std::string> senders;          // any name of theirs; empty: all but the plug-in
        std::string plugin = "Business_RUrazeApp"; // when the trace's header does not name it
        int wait = 0; // seconds for each answer; 0: the request's own "Timeout" (at least 1)
        std::vector<std::string> ignored; // more members left out of the comparison
        bool json = false;                // one JSON document of the result instead of the lines
    };
    // 0 when every answer and message is as recorded; 1 with the
    // differences; 2 for a bad trace or option, no router, or no plug-in.
    // An --ignore that left out nothing is warned about on `err`; the
    // summary names every member that was not compared.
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
    // The names the router holds, each with its holder's address; nothing when it does not answer the list,
    // and then `error` says why when it cannot be reached at all.
    static std::optional<std::map<std::string, std::string>> ListedNames(const RouterAddress& address,
                                                                         std::string& error);
    // The replay's registrations are sent on connections of their own, and
    // the router takes each in its turn: a request played before the router
    // holds every name would have the plug-in's first calls to them dropped.
    // Waits until the list shows them all held by the replay's connections
    // (at most 5 s).
    static void AwaitRegistrations(const RouterAddress& address, const TraceReplay& replay,
                                   std::ostream& err);
    // The names the plug-in addressed in the trace that nobody holds at the
    // router now, neither the replay nor a peer: its requests to them will
    // be dropped. A note on the replay for each; the list for --json.
    static Json::Value Unplayed(const RouterAddress& address, const ReplayPlan& plan, TraceReplay& replay);
    // "Sequence", "SessionId" and each --ignore with what it left out.
    static Json::Value NotCompared(const TraceReplay& replay);
};

} // namespace RurazeDevkit
