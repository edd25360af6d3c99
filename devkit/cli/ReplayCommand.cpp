/*
 * Turns the replay options into a run and the run's counts into an exit code. Run keeps a fixed
 * order: read the plan, ask the router whether the plug-in is registered, connect the replay, wait
 * until the router lists its names, then play, check the sent messages and finish. Both questions
 * to the router go through ListedNames, which opens a short-lived connection for each call, apart
 * from the replay's own.
 */
#include "devkit/cli/ReplayCommand.h"

#include "devkit/client/RequestBuilder.h"
#include "devkit/client/ToolClient.h"
#include "devkit/router/DevRouter.h"
#include "devkit/router/FeedRecord.h"
#include "devkit/trace/TraceReplay.h"
#include "framework/log/Log.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

namespace RurazeDevkit {

ZZ_LOG_UNIT("ReplayCommand");

Command ReplayCommand::Register(CLI::App& parent)
{
    // CLI11 keeps references to these fields and fills them while parsing, after this function has
    // returned. The returned callback shares the pointer, so the fields live until the run.
    auto options = std::make_shared<Options>();
    auto* app = parent.add_subcommand(
        "replay",
        "play a trace's requests against a running plug-in and compare the answers (exit 0 same, 1 not)");
    app->add_option("TRACE", options->trace, "the trace file (JSON lines; - for standard input)")->required();
    app->add_option("--sender", options->senders,
                    "play this sender's requests (repeatable; default: every sender but the plug-in)");
    app->add_option("--plugin", options->plugin,
                    "the plug-in's name when the trace's header does not name it")
        ->capture_default_str();
    app->add_option("--wait", options->wait,
                    "seconds to wait for each answer (default: the request's Timeout)");
    app->add_option(
        "--ignore", options->ignored,
        "leave this member out of the comparison: a path (Parameter/State) or a name at any depth "
        "(repeatable; Sequence and SessionId always are)");
    app->add_option("--router", options->router, Command::kRouterHelp);
    return {app, [options] { return Run(*options, std::cout, std::cerr); }};
}

int ReplayCommand::Run(const Options& options, std::ostream& out, std::ostream& err)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::ReplayCommand::Run");
    if (options.wait < 0) {
        err << "ruraze replay: --wait is a number of seconds, not " << options.wait << "\n";
        return 2;
    }
    RouterAddress address;
    if (!RouterAddress::FromOption(options.router, "ruraze replay", address))
        return 2;
    auto plan = ReadPlan(options, err);
    // Asked before the replay connects, so a missing plug-in ends the run before the replay has
    // taken a name from a peer.
    if (!plan || !PluginIsThere(address, plan->Plugin(), err))
        return 2;
    TraceReplay replay(*plan, MemberDiff(options.ignored), out, err);
    bool played = replay.Connect(address);
    if (played)
        AwaitRegistrations(address, replay, err);
    if (played) {
        out << "replay: " << plan->Requests().size() << " requests of " << replay.Players() << " from "
            << (options.trace == "-" ? std::string("standard input") : options.trace) << " against "
            << address.ToString() << "\n";
        played = replay.Play(options.wait);
    }
    if (played)
        replay.CheckSent(options.wait);
    // Reached whether or not connecting and playing worked, which is why the exit for a failed
    // replay comes after it.
    replay.Finish();
    if (!played)
        return 2;
    out << "replay: " << replay.Same() << " of " << plan->Requests().size() << " answers as recorded";
    if (plan->ComparesSent())
        out << ", " << replay.SentSame() << " of " << replay.SentRecorded()
            << " messages of the plug-in as recorded";
    // Differing answers and differing messages are added up: 2 of the one and 1 of the other print
    // "3 differ" and exit with 1.
    if (const std::size_t differing = replay.Differing() + replay.SentDiffering(); differing > 0) {
        out << ", " << differing << " differ" << std::endl;
        return 1;
    }
    out << std::endl;
    return 0;
}

// Just a failed connect or send is given `error` to fill; a router that takes the request but
// sends no usable answer within a second leaves it empty. PluginIsThere tells the two cases apart
// by this, so a new early return here must keep the difference.
std::optional<std::map<std::string, std::string>> ReplayCommand::ListedNames(const RouterAddress& address,
                                                                             std::string& error)
{
    ToolClient client;
    if (!client.Connect(address, std::chrono::milliseconds(2000), &error) ||
        !client.Send(RequestBuilder::Registration(DevRouter::kListSender).ToString(), &error))
        return std::nullopt;
    std::string payload;
    if (client.Receive(payload, std::chrono::milliseconds(1000)) != ToolClient::Received::Record)
        return std::nullopt;
    auto answer = RequestBuilder::ParseJson(payload, nullptr);
    if (!answer || !answer->isObject())
        return std::nullopt;
    std::map<std::string, std::string> names;
    // An answer without registrations gives an empty map, not nothing, so PluginIsThere then
    // reports the plug-in as not registered. If a name is listed twice, the later address replaces
    // the earlier one.
    for (const auto& registration : (*answer)["Parameter"]["Registrations"])
        names[FeedRecord::Text(registration, "Name")] = FeedRecord::Text(registration, "Address");
    return names;
}

bool ReplayCommand::PluginIsThere(const RouterAddress& address, const std::string& plugin, std::ostream& err)
{
    std::string error;
    const std::optional<std::map<std::string, std::string>> names = ListedNames(address, error);
    // Tested before `names`, because an unreachable router leaves `names` empty too and would
    // otherwise pass as one that does not list.
    if (!error.empty()) {
        err << "ruraze replay: " << error << "\n";
        return false;
    }
    if (!names || names->contains(plugin))
        return true;
    err << "ruraze replay: " << plugin << " is not registered at " << address.ToString()
        << ", so nothing would answer; start the plug-in first (ruraze host LIBRARY --router "
        << address.ToString() << ") or name another with --plugin\n";
    return false;
}

void ReplayCommand::AwaitRegistrations(const RouterAddress& address, const TraceReplay& replay,
                                       std::ostream& err)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        std::string error;
        const std::optional<std::map<std::string, std::string>> names = ListedNames(address, error);
        if (!names)
            return; // a router that does not list its names is taken at its word
        // The address must match as well as the name: a name still held by its earlier peer is in
        // the list already, but with another address.
        const auto held = [&names](const std::pair<const std::string, std::string>& holder) {
            const auto found = names->find(holder.first);
            return found != names->end() && found->second == holder.second;
        };
        if (std::all_of(replay.Holders().begin(), replay.Holders().end(), held))
            return;
        // Checked after a listing, so the names are looked up at least once; one slow listing can
        // carry the wait past 5 s.
        if (std::chrono::steady_clock::now() >= deadline) {
            err << "ruraze replay: the router does not list every name of the replay after 5 s; playing "
                   "anyway\n";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<ReplayPlan> ReplayCommand::ReadPlan(const Options& options, std::ostream& err)
{
    std::string error;
    auto trace = TraceFile::Read(options.trace, &error);
    if (!trace) {
        err << "ruraze replay: " << error << "\n";
        return std::nullopt;
    }
    // Skipped entries are reported but do not stop the replay; the plan is made from the rest.
    for (const auto& skipped : trace->skipped)
        err << "ruraze replay: skipped " << skipped << "\n";
    auto plan = ReplayPlan::Make(*trace, options.senders, options.plugin, &error);
    if (!plan)
        err << "ruraze replay: " << error << "\n";
    return plan;
}

} // namespace RurazeDevkit
