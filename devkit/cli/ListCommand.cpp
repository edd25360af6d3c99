/*
 * Asks the running router for its registrations and prints them as a table or as JSON. The request
 * is a registration under a sender name reserved for listing, and the first record that comes back
 * is taken as the answer. Rows go to standard output and both the count and the errors to standard
 * error, so a pipe receives the data alone.
 */
#include "devkit/cli/ListCommand.h"

#include "devkit/client/RequestBuilder.h"
#include "devkit/client/ToolClient.h"
#include "devkit/common/Console.h"
#include "devkit/router/DevRouter.h"
#include "devkit/router/FeedRecord.h"
#include "framework/log/Log.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>

namespace RurazeDevkit {

ZZ_LOG_UNIT("ListCommand");

namespace {

std::string Row(const std::string& name, const std::string& address, const std::string& since)
{
    // Pads the name to 28 and the address to 22 characters, so the third column starts after 52.
    // Longer values push it to the right, and snprintf cuts the padded part at 255 characters. The
    // last column is appended outside the buffer and is never cut.
    char line[256];
    std::snprintf(line, sizeof line, "%-28s %-22s ", name.c_str(), address.c_str());
    return line + since;
}

} // namespace

Command ListCommand::Register(CLI::App& parent)
{
    auto options = std::make_shared<Options>();
    auto* app = parent.add_subcommand("list", "the names registered with the running router");
    app->add_flag("--json", options->json, "print the list as JSON");
    app->add_flag("-q,--quiet", options->quiet, "only the rows: no heading, no count");
    app->add_option("--router", options->router, Command::kRouterHelp);
    return {app, [options] { return Run(*options); }};
}

int ListCommand::Run(const Options& options)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::ListCommand::Run");
    std::string error;
    RouterAddress address;
    if (!RouterAddress::FromOption(options.router, "ruraze list", address))
        return 2;
    ToolClient client;
    // Send is tried only once Connect has succeeded, and both leave their reason in the same
    // string, so one message serves for either failure.
    if (!client.Connect(address, std::chrono::milliseconds(2000), &error) ||
        !client.Send(RequestBuilder::Registration(DevRouter::kListSender).ToString(), &error)) {
        std::cerr << "ruraze list: " << error << "\n";
        return 2;
    }
    std::string payload;
    // Anything but a record within three seconds, be it a timeout or a closed connection, counts
    // as no answer.
    if (client.Receive(payload, std::chrono::milliseconds(3000)) != ToolClient::Received::Record) {
        std::cerr << "ruraze list: the router did not answer\n";
        return 1;
    }
    auto answer = RequestBuilder::ParseJson(payload, nullptr);
    if (!answer || !answer->isObject()) {
        std::cerr << "ruraze list: unreadable answer\n";
        return 1;
    }
    // A member missing from the answer reads as JSON null, which gives no rows and a count of 0.
    const Json::Value& list = (*answer)["Parameter"]["Registrations"];
    if (options.json) {
        std::cout << FeedRecord::Compact(list) << std::endl;
        return 0;
    }
    // The heading is built by the same function as the rows, which keeps its columns in line with
    // theirs.
    if (!options.quiet)
        std::cout << Console::For(stdout).Paint(Row("NAME", "ADDRESS", "SINCE"), Console::Colour::Bold)
                  << "\n";
    for (const auto& item : list)
        std::cout << Row(FeedRecord::Text(item, "Name"), FeedRecord::Text(item, "Address"),
                         FeedRecord::Text(item, "Since"))
                  << "\n";
    // Flushed before the count is written, so that on a terminal the count appears below the rows
    // although it uses the other stream.
    std::cout << std::flush;
    // The count is about the list, not of it: it stays out of a pipe's rows.
    if (!options.quiet)
        std::cerr << list.size() << " registered with " << address.ToString() << "\n";
    return 0;
}

} // namespace RurazeDevkit
