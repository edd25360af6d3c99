/*
 * Sends one request through the router under an application's name and waits for the matching
 * answer. Register binds the command-line options to a shared Options object, and its callback
 * passes that object to Run. Run checks and builds everything before it connects, so bad usage
 * never reaches the router; then it registers the sender, sends the request and reads records
 * until one answers it. Only the answer goes to standard output, while progress and errors go to
 * standard error, so the output can be piped.
 */
#include "devkit/ruraze/SendCommand.h"

#include "devkit/ruraze/FeedRecord.h"
#include "devkit/ruraze/ToolClient.h"
#include "framework/log/Log.h"

#include <CLI/CLI.hpp>
#include <json/writer.h>

#include <iostream>
#include <memory>

namespace RurazeDevkit {

ZZ_LOG_UNIT("SendCommand");

namespace {

std::string Indented(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

} // namespace

Command SendCommand::Register(CLI::App& parent)
{
    // CLI11 keeps references to these fields and fills them while parsing, after Register has
    // returned. The callback's copy of the shared pointer keeps them alive until Run has used
    // them.
    auto options = std::make_shared<Options>();
    auto* app = parent.add_subcommand(
        "send",
        "send one request as an application and print its answer (exit 0 Success, 1 Failure or time-out, "
        "2 bad usage or no router)");
    app->add_option("--as", options->request.as, "sending application (Platform = Business_Platform)")
        ->required();
    app->add_option("--to", options->request.to,
                    "addressed application as the kind takes it (event/query: RUrazeApp means "
                    "Business_RUrazeApp; ability: the name unchanged)")
        ->required();
    app->add_option("KIND", options->request.kind, "event, query or ability")
        ->required()
        ->check(CLI::IsMember({"event", "query", "ability"}));
    app->add_option(
           "ACTION_OR_JSON", options->request.content,
           "an action word, or the whole parameter as a JSON object; - reads it from standard input, "
           "@FILE from a file")
        ->required();
    app->add_option("--param", options->request.param,
                    "JSON for the nested \"Parameter\"; - reads it from standard input, @FILE from a file");
    app->add_option("--wait", options->wait, "seconds to wait for the answer")->capture_default_str();
    app->add_flag("--exact", options->exactSender, "take --as as the registered name, without \"Business_\"");
    app->add_option("--router", options->router, CommandLine::kRouterHelp);
    return {app, [options] { return Run(*options); }};
}

int SendCommand::Run(const Options& options)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::SendCommand::Run");
    std::string error;
    if (options.wait < 1) {
        std::cerr << "ruraze send: --wait must be at least 1 second\n";
        return 2;
    }
    RouterAddress address;
    if (!RouterAddress::FromOption(options.router, "ruraze send", address))
        return 2;
    // Works on a copy, because options is const and ReadArgument replaces its argument in place.
    RequestDraft draft = options.request;
    if (!CommandLine::ReadArgument(draft.content, "ACTION_OR_JSON", &error) ||
        (!draft.param.empty() && !CommandLine::ReadArgument(draft.param, "--param", &error))) {
        std::cerr << "ruraze send: " << error << "\n";
        return 2;
    }
    draft.timeout = options.wait;
    // Must happen before the request is built, since the request and the registration below have
    // to carry the same sender name.
    if (!options.exactSender)
        draft.as = RequestBuilder::BusinessName(draft.as);
    auto request = RequestBuilder::Build(draft, &error);
    if (!request) {
        std::cerr << "ruraze send: " << error << "\n";
        return 2;
    }
    ToolClient client;
    if (!client.Connect(address, std::chrono::milliseconds(2000), &error)) {
        std::cerr << "ruraze send: " << error << "\n";
        return 2;
    }
    const std::string& sender = draft.as;
    // The registration goes first on the same connection, so the name is known to the router
    // before an answer can be addressed to it.
    if (!client.Send(RequestBuilder::Registration(sender).ToString(), &error) ||
        !client.Send(request->ToString(), &error)) {
        std::cerr << "ruraze send: " << error << "\n";
        return 2;
    }
    std::string sequence = request->GetSequence();
    std::cerr << "sent " << request->GetReqType() << " " << FeedRecord::Word(request->Value()) << " "
              << sequence << " from " << sender << " to " << request->GetReceiver() << std::endl;
    // One deadline covers all the receives, so unrelated records cannot prolong the wait: with
    // --wait 5 and such a record after 2 s, the next Receive gets about 3000 ms. The steady clock
    // ignores changes of the system time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.wait);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        // The cast cuts fractions off, so less than one millisecond left also ends the wait.
        if (left.count() <= 0)
            break;
        std::string payload;
        auto received = client.Receive(payload, left);
        if (received == ToolClient::Received::Closed) {
            std::cerr << "ruraze send: the router closed the connection\n";
            return 1;
        }
        // Whatever is neither a record nor a close ends the loop and is reported as no answer.
        if (received != ToolClient::Received::Record)
            break;
        auto answer = RequestBuilder::ParseJson(payload, nullptr);
        // An unreadable record is skipped, not fatal; the wait goes on within the same deadline.
        if (!answer || !answer->isObject())
            continue;
        if (FeedRecord::Text(*answer, "MsgType") != "Response" ||
            FeedRecord::Text(*answer, "Sequence") != sequence)
            continue; // something else addressed to the name we borrowed
        std::cout << Indented(*answer) << std::endl;
        // The answer is printed whatever its result; only the exit code tells the two apart.
        return FeedRecord::Text(*answer, "Result") == "Success" ? 0 : 1;
    }
    std::cerr << "ruraze send: no answer within " << options.wait << " s\n";
    return 1;
}

} // namespace RurazeDevkit
