/*
 * Registers with a router as a monitor, reads its feed record by record and prints those that pass
 * a filter, with an optional copy to a trace file. Run checks the options, opens the trace,
 * connects, writes the trace header and hands over to Watch, which loops until the router closes,
 * a signal arrives or the count is reached. Watch leaves through Finish, so a trace that cannot be
 * closed properly changes the exit code. Traffic goes to standard output, while notices and errors
 * go to standard error.
 */
#include "devkit/cli/MonitorCommand.h"

#include "devkit/client/RequestBuilder.h"
#include "devkit/client/RequestCheck.h"
#include "devkit/client/ToolClient.h"
#include "devkit/common/Console.h"
#include "devkit/common/Suggestion.h"
#include "devkit/router/DevRouter.h"
#include "devkit/router/FeedRecord.h"
#include "devkit/trace/TraceFile.h"
#include "devkit/trace/TrafficLine.h"
#include "dictionary/AppRegistry.h"
#include "framework/log/Log.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace RurazeDevkit {

ZZ_LOG_UNIT("MonitorCommand");

Command MonitorCommand::Register(CLI::App& parent)
{
    // Filter options are parsed straight into the nested `filter`, and their values are checked in
    // Run, not here. The object is shared because CLI11 fills it after this method has returned.
    auto options = std::make_shared<Options>();
    auto* app = parent.add_subcommand("monitor", "show the router's traffic live until Ctrl-C");
    app->add_option("--app", options->filter.app, "only traffic of this application");
    app->add_option("--kind", options->filter.kind, "only messages of this kind: event, query or ability");
    app->add_flag("--requests", options->filter.requests, "only requests");
    app->add_flag("--responses", options->filter.responses, "only responses");
    app->add_option("--word", options->filter.word,
                    "only messages of this action or command word (and the answers to them)");
    app->add_option("--sequence", options->filter.sequence, "only the messages of this sequence number");
    app->add_flag("--json", options->json, "print the full feed records (with the packages) as JSON lines");
    app->add_flag("-v,--verbose", options->verbose, "show each message's parameter under its line");
    app->add_option("--trace", options->trace,
                    "also write the shown records to this trace file (JSON lines, see `ruraze render`)");
    app->add_option("--count", options->count, "stop after this many messages (at least 1)");
    app->add_option("--router", options->router, Command::kRouterHelp);
    return {app, [options] { return Run(*options); }};
}

namespace {

// Closes the trace; 2 instead of `code` when it cannot be written whole.
int Finish(TraceFile& trace, int code)
{
    std::string error;
    // A failed close outranks the other outcome: even the 1 for a lost router becomes 2.
    if (!trace.Close(&error)) {
        std::cerr << "ruraze monitor: the trace: " << error << "\n";
        return 2;
    }
    return code;
}

// What calls for the reader's eye: a failed answer, a dropped record, garbage.
std::optional<Console::Colour> Highlight(const Json::Value& record)
{
    const Json::Value& package = record["Package"];
    // Tested before the answer's result, so a failed answer that was also not delivered shows
    // yellow, not red. A record without "Delivered" does not count as dropped.
    if (FeedRecord::Text(record, "Event") == "Garbage" ||
        (record.isMember("Delivered") && !record["Delivered"].asBool()))
        return Console::Colour::Yellow;
    if (FeedRecord::Text(package, "MsgType") == "Response" &&
        FeedRecord::Text(package, "Result") != "Success")
        return Console::Colour::Red;
    return std::nullopt;
}

// An answer to a broadcast carries "All" as its sender; the feed names the
// connection it came from, which is who answered.
Json::Value ShownSender(const Json::Value& record)
{
    const Json::Value& package = record["Package"];
    const std::string from = FeedRecord::Text(record, "From");
    // All three conditions must hold for a change: a response, sent as "All", from a connection
    // the feed names. With "From" as "Business_X", the line then shows "Business_X" as the sender;
    // other records come back as they are.
    if (from.empty() || FeedRecord::Text(package, "MsgType") != "Response" ||
        FeedRecord::Text(package, "Sender") != "All")
        return record;
    // The change is made on a copy, so the trace and the --json output keep the sender "All" as it
    // came.
    Json::Value shown = record;
    shown["Package"]["Sender"] = from;
    return shown;
}

void Show(const Json::Value& record, const MonitorCommand::Options& options, const Console& console)
{
    // JSON mode prints the record untouched on one line; colour, the replaced sender and --verbose
    // have no effect on it.
    if (options.json) {
        std::cout << FeedRecord::Compact(record) << std::endl;
        return;
    }
    const std::string line = TrafficLine::Format(ShownSender(record));
    const auto colour = Highlight(record);
    std::cout << (colour ? console.Paint(line, *colour) : line) << "\n";
    if (options.verbose)
        if (std::string details = TrafficLine::Details(record); !details.empty())
            std::cout << details << "\n";
    // Flushed after each record, so that a reader at the other end of a pipe sees it at once.
    std::cout << std::flush;
}

// Reads the feed until the router goes away, a signal or the count; the
// exit code.
int Watch(ToolClient& client, TrafficFilter& filter, TraceFile& trace, const RouterAddress& address,
          const MonitorCommand::Options& options)
{
    int messages = 0;
    const Console console = Console::For(stdout);
    for (;;) {
        std::string payload;
        // The wait is limited to a second, but running out of time only starts another round: a
        // quiet router does not end the watch.
        auto received = client.Receive(payload, std::chrono::milliseconds(1000));
        if (received == ToolClient::Received::TimedOut)
            continue;
        if (received == ToolClient::Received::Closed) {
            std::cerr << "ruraze monitor: lost the router at " << address.ToString() << std::endl;
            return Finish(trace, 1);
        }
        // A signal is the normal way to stop and gives 0, unlike a lost router, which gives 1.
        if (received == ToolClient::Received::Interrupted)
            return Finish(trace, 0);
        auto record = RequestBuilder::ParseJson(payload, nullptr);
        // A record that cannot be read is reported and skipped: it is neither traced nor counted,
        // and the watch goes on. The test for an object also protects the lookups by key further
        // down, which JsonCpp does not allow on an array or a string.
        if (!record || !record->isObject()) {
            std::cerr << "ruraze monitor: the router sent a record that is no JSON object: "
                      << FeedRecord::Printable(payload) << std::endl;
            continue;
        }
        if (!filter.Passes(*record))
            continue;
        // The trace gets the record as received, before Show prepares its own form for the
        // console.
        trace.Write(*record);
        Show(*record, options, console);
        // The order of the tests matters: `messages` goes up only for a "Message" event, and only
        // when a count was given. With --count 2 the first message makes it 1 and the loop goes
        // on; the second makes it 2 and ends the watch after being shown. Other events that pass
        // the filter, such as "Garbage", are shown without being counted.
        if (FeedRecord::Text(*record, "Event") == "Message" && options.count && ++messages >= *options.count)
            return Finish(trace, 0);
    }
}

std::string Lower(std::string text)
{
    // Taken as unsigned char because std::tolower is undefined for negative values, which bytes
    // above 127 have where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Reduces a name to its application, so that an application and its plug-in's business name
// compare as equal.
std::string WithoutPrefix(const std::string& name)
{
    return RequestBuilder::ApplicationName(name);
}

// The names registered with the router now; nothing when it gives no list.
std::optional<std::vector<std::string>> HeldNames(const RouterAddress& address)
{
    // A connection of its own, registered under the list sender and gone when this function
    // returns; the monitor's connection is not involved.
    ToolClient client;
    std::string error;
    std::string payload;
    // Each step runs only if the one before succeeded. The error text is dropped, since the list
    // only serves a hint. The waits are limited to 2000 ms for the connection and 1000 ms for the
    // answer.
    if (!client.Connect(address, std::chrono::milliseconds(2000), &error) ||
        !client.Send(RequestBuilder::Registration(DevRouter::kListSender).ToString(), &error) ||
        client.Receive(payload, std::chrono::milliseconds(1000)) != ToolClient::Received::Record)
        return std::nullopt;
    auto answer = RequestBuilder::ParseJson(payload, nullptr);
    if (!answer || !answer->isObject())
        return std::nullopt;
    std::vector<std::string> names;
    // An answer without registrations gives an empty vector, which the caller reads as nobody
    // being registered; nullopt means that the list could not be had.
    for (const auto& item : (*answer)["Parameter"]["Registrations"])
        names.push_back(FeedRecord::Text(item, "Name"));
    return names;
}

// A filter that can only be a slip shows nothing, in silence: say so at the
// start (the watch goes on, for a peer that registers later).
void WarnAboutFilter(const TrafficFilter::Options& filter, const RouterAddress& address)
{
    if (!filter.app.empty()) {
        // Without a list nothing is said, as it is not known who is registered.
        if (auto held = HeldNames(address)) {
            const bool someone = std::any_of(held->begin(), held->end(), [&](const std::string& name) {
                return WithoutPrefix(name) == WithoutPrefix(filter.app);
            });
            if (!someone) {
                // The registry's applications are added to the names held now, so the suggestion
                // may be one that is not connected at the moment.
                std::vector<std::string> candidates = *held;
                for (const AppDict::AppEntry* entry : AppDict::AppRegistry::Instance().InRegistrationOrder())
                    candidates.push_back(entry->name);
                std::cerr << "ruraze monitor: nobody holds '" << filter.app << "' at the router now"
                          << Suggestion::DidYouMean(filter.app, candidates)
                          << " (`ruraze list` shows who does); watching for it" << std::endl;
            }
        }
    }
    if (!filter.word.empty()) {
        const auto& known = RequestCheck::KnownWords();
        // The word is compared exactly, upper and lower case included.
        if (std::find(known.begin(), known.end(), filter.word) == known.end())
            std::cerr
                << "ruraze monitor: neither the plug-in nor an application of the registry uses the word '"
                << filter.word << "'" << Suggestion::DidYouMean(filter.word, known) << "; watching for it"
                << std::endl;
    }
}

} // namespace

int MonitorCommand::Run(const Options& options)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::MonitorCommand::Run");
    std::string error;
    // This check and those up to the address come before the trace is opened, so a mistake in
    // these options touches no trace file.
    if (options.count && *options.count < 1) {
        std::cerr << "ruraze monitor: --count " << *options.count
                  << " shows nothing; give at least 1, or leave it out to watch until Ctrl-C\n";
        return 2;
    }
    if (!options.filter.kind.empty()) {
        const std::vector<std::string> kinds = {"event", "query", "ability"};
        // Compared in lower case, so "Event" is accepted as well; the filter is still made from
        // the spelling that was given.
        if (std::find(kinds.begin(), kinds.end(), Lower(options.filter.kind)) == kinds.end()) {
            std::cerr << "ruraze monitor: --kind is event, query or ability, not '" << options.filter.kind
                      << "'" << Suggestion::DidYouMean(options.filter.kind, kinds) << "\n";
            return 2;
        }
    }
    auto filter = TrafficFilter::Make(options.filter, &error);
    if (!filter) {
        std::cerr << "ruraze monitor: " << error << "\n";
        return 2;
    }
    RouterAddress address;
    if (!RouterAddress::FromOption(options.router, "ruraze monitor", address))
        return 2;
    TraceFile trace;
    if (!options.trace.empty() && !trace.Open(options.trace, &error)) {
        std::cerr << "ruraze monitor: the trace: " << error << "\n";
        return 2;
    }
    ToolClient client;
    // Set before the connection is made, so that Ctrl-C reaches Watch as Interrupted and the trace
    // is closed in order instead of the process just ending.
    client.InterruptOnSignals();
    if (!client.Connect(address, std::chrono::milliseconds(2000), &error) ||
        !client.Send(RequestBuilder::Registration(DevRouter::kMonitorSender).ToString(), &error)) {
        std::cerr << "ruraze monitor: " << error << "\n";
        return 2;
    }
    const std::string described = filter->Describe();
    // Written once the registration has been sent and before Watch starts, so the header precedes
    // the records in the trace and is not written when the connection fails.
    if (trace.IsOpen()) {
        Json::Value header = TraceFile::Header("monitor");
        header["Router"] = address.ToString();
        if (!described.empty())
            header["Filter"] = described;
        trace.Write(header);
    }
    // The monitor's own registration has already been sent, so the feed is asked for before this
    // check, which may wait a few seconds for the list.
    WarnAboutFilter(options.filter, address);
    std::cerr << "monitoring " << address.ToString() << (described.empty() ? "" : " (" + described + ")")
              << "; Ctrl-C stops" << std::endl;
    return Watch(client, *filter, trace, address, options);
}

} // namespace RurazeDevkit
