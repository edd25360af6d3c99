#include "devkit/cli/SendCommand.h"

#include "devkit/client/ToolClient.h"
#include "devkit/router/FeedRecord.h"
#include "devkit/router/Switchboard.h"
#include "framework/log/Log.h"

#include <CLI/CLI.hpp>
#include <json/writer.h>

#include <iostream>
#include <memory>
#include <optional>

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

bool IsDeliveryReport(const Json::Value& record, const std::string& sequence)
{
    return FeedRecord::Text(record, "Sender") == Switchboard::kRouterSender &&
           FeedRecord::Text(record, "ReqType") == "Delivery" &&
           FeedRecord::Text(record, "Sequence") == sequence;
}

// The answers to one request, printed as they come.
struct Answers
{
    std::optional<std::size_t> expected; // unknown until the router says how many were asked
    std::size_t received = 0;
    bool failed = false;

    bool Complete() const { return expected && received >= *expected; }
};

// The exit code once the answers are in or the wait is over.
int Verdict(const Answers& answers, int waitSeconds)
{
    if (answers.failed)
        return SendCommand::kFailure;
    if (answers.Complete() || (!answers.expected && answers.received > 0))
        return SendCommand::kSuccess;
    if (answers.received == 0)
        std::cerr << "ruraze send: no answer within " << waitSeconds << " s\n";
    else
        std::cerr << "ruraze send: " << answers.received << " of " << *answers.expected << " answers within "
                  << waitSeconds << " s\n";
    return SendCommand::kTimedOut;
}

// Reads records until every asked receiver has answered `request` or the
// wait is over. `expected` is the number of answers known beforehand, if any.
int AwaitAnswers(ToolClient& client, const ZivovaZeruz::Package& request, int waitSeconds,
                 std::optional<std::size_t> expected)
{
    const std::string sequence = request.GetSequence();
    Answers answers;
    answers.expected = expected;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    while (!answers.Complete()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        std::string payload;
        auto received = client.Receive(payload, left);
        if (received == ToolClient::Received::Closed) {
            std::cerr << "ruraze send: the router closed the connection\n";
            return SendCommand::kUsage;
        }
        if (received != ToolClient::Received::Record)
            break;
        auto record = RequestBuilder::ParseJson(payload, nullptr);
        if (!record || !record->isObject())
            continue;
        if (IsDeliveryReport(*record, sequence)) {
            if (FeedRecord::Text(*record, "Result") != "Success") {
                std::cerr << "ruraze send: " << FeedRecord::Text(*record, "ErrMsg") << "\n";
                return SendCommand::kNotDelivered;
            }
            answers.expected = (*record)["Parameter"]["To"].size();
            continue;
        }
        if (FeedRecord::Text(*record, "MsgType") != "Response" ||
            FeedRecord::Text(*record, "Sequence") != sequence)
            continue; // with --take-name: something else addressed to the name we took
        std::cout << Indented(*record) << std::endl;
        ++answers.received;
        answers.failed = answers.failed || FeedRecord::Text(*record, "Result") != "Success";
    }
    return Verdict(answers, waitSeconds);
}

} // namespace

Command SendCommand::Register(CLI::App& parent)
{
    auto options = std::make_shared<Options>();
    auto* app = parent.add_subcommand(
        "send", "send one request as an application and print its answer (exit 0 Success, 1 Failure, "
                "2 bad usage or no router, 3 no answer in time, 4 nobody registered the receiver)");
    app->add_option("--as", options->request.as, "sending application (Platform = Business_Platform)")
        ->required();
    app->add_option("--to", options->request.to,
                    "addressed application as the kind takes it (event/query: RUrazeApp means "
                    "Business_RUrazeApp; ability: the name unchanged; All: every application, every "
                    "answer printed)")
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
    app->add_flag("--take-name", options->takeName,
                  "register --as at the router, taking the name from the application that holds it while "
                  "send runs (its requests and broadcasts then come here; prints a warning)");
    app->add_option("--router", options->router, Command::kRouterHelp);
    return {app, [options] { return Run(*options); }};
}

int SendCommand::Run(const Options& options)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::SendCommand::Run");
    std::string error;
    if (options.wait < 1) {
        std::cerr << "ruraze send: --wait must be at least 1 second\n";
        return kUsage;
    }
    RouterAddress address;
    if (!RouterAddress::FromOption(options.router, "ruraze send", address))
        return kUsage;
    RequestDraft draft = options.request;
    if (!Command::ReadArgument(draft.content, "ACTION_OR_JSON", &error) ||
        (!draft.param.empty() && !Command::ReadArgument(draft.param, "--param", &error))) {
        std::cerr << "ruraze send: " << error << "\n";
        return kUsage;
    }
    draft.timeout = options.wait;
    if (!options.exactSender)
        draft.as = RequestBuilder::BusinessName(draft.as);
    auto request = RequestBuilder::Build(draft, &error);
    if (!request) {
        std::cerr << "ruraze send: " << error << "\n";
        return kUsage;
    }
    ToolClient client;
    if (!client.Connect(address, std::chrono::milliseconds(2000), &error)) {
        std::cerr << "ruraze send: " << error << "\n";
        return kUsage;
    }
    const std::string& sender = draft.as;
    if (options.takeName)
        std::cerr << "ruraze send: warning: --take-name registers " << sender
                  << " at the router; until send ends, what is addressed to " << sender
                  << " comes here instead of to the application that registered it" << std::endl;
    const std::string firstSender = options.takeName ? sender : std::string(Switchboard::kSendSender);
    if (!client.Send(RequestBuilder::Registration(firstSender).ToString(), &error) ||
        !client.Send(request->ToString(), &error)) {
        std::cerr << "ruraze send: " << error << "\n";
        return kUsage;
    }
    std::cerr << "sent " << request->GetReqType() << " " << FeedRecord::Word(request->Value()) << " "
              << request->GetSequence() << " from " << sender << " to " << request->GetReceiver()
              << std::endl;
    // A tool hears from the router how many were asked; a taken name does
    // not, so for "All" it collects answers until the wait is over.
    std::optional<std::size_t> expected;
    if (options.takeName && request->GetReceiver() != "All")
        expected = 1;
    return AwaitAnswers(client, *request, options.wait, expected);
}

} // namespace RurazeDevkit
