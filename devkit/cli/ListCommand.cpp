#include "devkit/cli/ListCommand.h"

#include "devkit/client/RequestBuilder.h"
#include "devkit/client/ToolClient.h"
#include "devkit/router/DevRouter.h"
#include "devkit/router/FeedRecord.h"
#include "framework/log/Log.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>

namespace RurazeDevkit {

ZZ_LOG_UNIT("ListCommand");

Command ListCommand::Register(CLI::App& parent)
{
    auto options = std::make_shared<Options>();
    auto* app = parent.add_subcommand("list", "the names registered with the running router");
    app->add_flag("--json", options->json, "print the list as JSON");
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
    if (!client.Connect(address, std::chrono::milliseconds(2000), &error) ||
        !client.Send(RequestBuilder::Registration(DevRouter::kListSender).ToString(), &error)) {
        std::cerr << "ruraze list: " << error << "\n";
        return 2;
    }
    std::string payload;
    if (client.Receive(payload, std::chrono::milliseconds(3000)) != ToolClient::Received::Record) {
        std::cerr << "ruraze list: the router did not answer\n";
        return 1;
    }
    auto answer = RequestBuilder::ParseJson(payload, nullptr);
    if (!answer || !answer->isObject()) {
        std::cerr << "ruraze list: unreadable answer\n";
        return 1;
    }
    const Json::Value& list = (*answer)["Parameter"]["Registrations"];
    if (options.json) {
        std::cout << FeedRecord::Compact(list) << std::endl;
        return 0;
    }
    std::printf("%-28s %-22s %s\n", "NAME", "ADDRESS", "SINCE");
    for (const auto& item : list)
        std::printf("%-28s %-22s %s\n", FeedRecord::Text(item, "Name").c_str(),
                    FeedRecord::Text(item, "Address").c_str(), FeedRecord::Text(item, "Since").c_str());
    std::printf("%u registered with %s\n", list.size(), address.ToString().c_str());
    return 0;
}

} // namespace RurazeDevkit
