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
#include <set>
#include <thread>

namespace RurazeDevkit {

ZZ_LOG_UNIT("ReplayCommand");

Command ReplayCommand::Register(CLI::App& parent)
{
    auto options = std::make_shared<Options>();
    auto* app = parent.add_subcommand(
        "replay",
        "play a trace's requests against a running plug-in and compare the answers (exit 0 same, 1 not)");
    app->add_option("TRACE", options->trace, "the trace file (JSON lines; - for standard input)")->required();
    app->add_option(
        "--sender", options->senders,
        "play this sender's requests, by any name of its connection (Platform = Business_Platform; "
        "repeatable; default: every sender but the plug-in)");
    app->add_option("--plugin", options->plugin,
                    "the plug-in's name when the trace's header does not name it")
        ->capture_default_str();
    app->add_option("--wait", options->wait,
                    "seconds to wait for each answer (default: the request's Timeout)");
    app->add_option(
        "--ignore", options->ignored,
        "leave this member out of the comparison: a path (Parameter/State) or a name at any depth "
        "(repeatable; Sequence and SessionId always are)");
    app->add_flag("--json", options->json,
                  "print one JSON document of the result instead of the lines (for CI; nothing on exit 2)");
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
    if (!plan || !PluginIsThere(address, plan->Plugin(), err))
        return 2;
    TraceReplay replay(*plan, MemberDiff(options.ignored), out, err, options.json);
    bool played = replay.Connect(address);
    if (played)
        AwaitRegistrations(address, replay, err);
    const std::string source = options.trace == "-" ? std::string("standard input") : options.trace;
    Json::Value unplayed(Json::arrayValue);
    if (played) {
        if (!options.json)
            out << "replay: " << plan->Requests().size() << " requests of " << replay.Players() << " from "
                << source << " against " << address.ToString() << "\n";
        unplayed = Unplayed(address, *plan, replay);
        played = replay.Play(options.wait);
    }
    if (played)
        replay.CheckSent(options.wait);
    replay.Finish();
    if (!played)
        return 2;
    for (const auto& line : replay.Diff().Unmatched(replay.Tally()))
        err << "ruraze replay: warning: " << line << "\n";
    const std::size_t differing = replay.Differing() + replay.SentDiffering();
    const int code = differing > 0 ? 1 : 0;
    if (options.json) {
        Json::Value report = replay.Report();
        report["Trace"] = source;
        report["Router"] = address.ToString();
        report["Plugin"] = plan->Plugin();
        report["Players"] = Json::Value(Json::arrayValue);
        for (const auto& connection : plan->Connections())
            report["Players"].append(connection.firstName);
        report["Answers"]["Same"] = static_cast<Json::UInt64>(replay.Same());
        report["Answers"]["Recorded"] = static_cast<Json::UInt64>(plan->Requests().size());
        if (plan->ComparesSent()) {
            report["Messages"]["Same"] = static_cast<Json::UInt64>(replay.SentSame());
            report["Messages"]["Recorded"] = static_cast<Json::UInt64>(replay.SentRecorded());
        }
        for (const char* key : {"Requests", "SentDifferences", "Notes"})
            if (!report.isMember(key))
                report[key] = Json::Value(Json::arrayValue);
        report["Differ"] = static_cast<Json::UInt64>(differing);
        report["NotCompared"] = NotCompared(replay);
        report["Unplayed"] = unplayed;
        report["Outcome"] = code == 0 ? "same" : "differ";
        out << FeedRecord::Compact(report) << std::endl;
        return code;
    }
    out << "replay: " << replay.Same() << " of " << plan->Requests().size() << " answers as recorded";
    if (plan->ComparesSent())
        out << ", " << replay.SentSame() << " of " << replay.SentRecorded()
            << " messages of the plug-in as recorded";
    if (differing > 0)
        out << ", " << differing << " differ";
    out << "; not compared:";
    const char* comma = " ";
    for (const auto& member : NotCompared(replay)) {
        out << comma << member["Member"].asString();
        if (member.isMember("LeftOut"))
            out << (member["LeftOut"].asUInt64() == 0
                        ? std::string(" (left out nothing)")
                        : " (left out of " + std::to_string(member["LeftOut"].asUInt64()) + " messages)");
        comma = ", ";
    }
    out << std::endl;
    return code;
}

Json::Value ReplayCommand::NotCompared(const TraceReplay& replay)
{
    Json::Value members(Json::arrayValue);
    for (const char* always : {"Sequence", "SessionId"}) {
        Json::Value member(Json::objectValue);
        member["Member"] = always;
        members.append(member);
    }
    std::set<std::string> given;
    for (const auto& name : replay.Diff().IgnoredMembers()) {
        if (!given.insert(name).second)
            continue;
        Json::Value member(Json::objectValue);
        member["Member"] = name;
        const auto found = replay.Tally().leftOut.find(name);
        member["LeftOut"] =
            static_cast<Json::UInt64>(found == replay.Tally().leftOut.end() ? 0 : found->second);
        members.append(member);
    }
    return members;
}

Json::Value ReplayCommand::Unplayed(const RouterAddress& address, const ReplayPlan& plan, TraceReplay& replay)
{
    Json::Value unplayed(Json::arrayValue);
    std::string error;
    const std::optional<std::map<std::string, std::string>> names = ListedNames(address, error);
    if (!names)
        return unplayed; // a router that does not list its names: nothing to tell
    for (const auto& [name, count] : plan.Addressed()) {
        if (names->contains(name))
            continue;
        Json::Value item(Json::objectValue);
        item["Name"] = name;
        item["Requests"] = static_cast<Json::UInt64>(count);
        unplayed.append(item);
        replay.Note("nobody holds " + name +
                    " at the router, and this replay does not play it: the plug-in's " +
                    std::to_string(count) + (count == 1 ? " request" : " requests") +
                    " to it in the trace will be dropped (run ruraze peers beside the replay" +
                    (plan.ComparesSent() ? std::string(")") : ", or leave out --sender)"));
    }
    return unplayed;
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
