#include "devkit/cli/SendCommand.h"

#include "devkit/client/AnswerOrigin.h"
#include "devkit/client/RequestCheck.h"
#include "devkit/client/ToolClient.h"
#include "devkit/common/Console.h"
#include "devkit/router/FeedRecord.h"
#include "devkit/router/Switchboard.h"
#include "framework/log/Log.h"

#include <CLI/CLI.hpp>
#include <json/writer.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

namespace RurazeDevkit {

ZZ_LOG_UNIT("SendCommand");

namespace {

using Clock = std::chrono::steady_clock;

// emitUTF8 writes non-ASCII text as it is instead of as escape sequences, so it stays readable on
// the console.
std::string Indented(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// The sequence ties the report to this request; sender and type alone would also match a report on
// another one.
bool IsDeliveryReport(const Json::Value& record, const std::string& sequence)
{
    return FeedRecord::Text(record, "Sender") == Switchboard::kRouterSender &&
           FeedRecord::Text(record, "ReqType") == "Delivery" &&
           FeedRecord::Text(record, "Sequence") == sequence;
}

// An empty name is shown as "?", so "A" and "" become "A, ?".
std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + (name.empty() ? std::string("?") : name);
    return text;
}

// The answers to one request, printed as they come.
class Answers
{
public:
    // Keeps a reference to the options, not a copy, so they must outlive this object.
    Answers(const SendCommand::Options& options, bool broadcast)
        : m_options(options), m_broadcast(broadcast), m_out(Console::For(stdout))
    {
    }

    // Who the router delivered the request to: one answer is awaited from each.
    void Delivered(const Json::Value& names)
    {
        // A report replaces the list instead of adding to it. A name that occurs twice stays in it
        // twice, and two answers are then awaited.
        m_expected.clear();
        for (const auto& name : names)
            m_expected.push_back(name.asString());
        m_known = true;
    }
    // Stands in for the delivery report when there is none. Without it Complete would stay false,
    // and even an answered request would last the full wait.
    void ExpectOne(const std::string& receiver)
    {
        m_expected = {receiver};
        m_known = true;
    }
    // Compares counts, not names, so an answer of unknown origin counts too. Until the receivers
    // are known this is false even with answers in hand, since an answer may be read before the
    // report.
    bool Complete() const { return m_known && m_from.size() >= m_expected.size(); }

    // `from` names the answer's connection ("" when it is not known).
    void Add(const Json::Value& answer, std::string from)
    {
        // Outside a broadcast, one known receiver gives the answer its name. An answer added
        // before the report finds m_expected empty and stays unnamed.
        if (from.empty() && !m_broadcast && m_expected.size() == 1)
            from = m_expected.front();
        m_from.push_back(from);
        if (FeedRecord::Text(answer, "Result") != "Success")
            m_failed.push_back(from);
        Print(answer, from);
    }

    // The exit code once the answers are in or the wait is over.
    int Verdict() const
    {
        if (!m_failed.empty()) {
            Say("Failure from " + Joined(m_failed));
            return SendCommand::kFailure;
        }
        if (Complete() || (!m_known && !m_from.empty()))
            return SendCommand::kSuccess;
        std::ostringstream within;
        within << " within " << m_options.wait << " s";
        if (m_from.empty())
            Say("no answer" + within.str());
        else
            Say(std::to_string(m_from.size()) + " of " + std::to_string(m_expected.size()) + " answers" +
                within.str() + "; none from " + Joined(Missing()));
        return SendCommand::kTimedOut;
    }

private:
    void Print(const Json::Value& answer, const std::string& from) const
    {
        // Quiet wins over JSON when both are given. The two formats below end with a flush, so a
        // reader on a pipe gets each answer as it comes.
        if (m_options.quiet)
            return;
        if (m_options.json) {
            Json::Value line(Json::objectValue);
            line["From"] = from;
            line["Package"] = answer;
            std::cout << FeedRecord::Compact(line) << std::endl;
            return;
        }
        if (m_broadcast) {
            const std::string result = FeedRecord::Text(answer, "Result");
            std::cout << "answer from " << m_out.Paint(from.empty() ? "?" : from, Console::Colour::Bold)
                      << ": "
                      << m_out.Paint(result,
                                     result == "Success" ? Console::Colour::Green : Console::Colour::Red)
                      << "\n";
        }
        std::cout << Indented(answer) << std::endl;
    }

    void Say(const std::string& line) const
    {
        if (!m_options.quiet)
            std::cerr << "ruraze send: " << line << "\n";
    }

    // The receivers that have not answered: the delivered names less the
    // names the answers came from, each name once per answer.
    std::vector<std::string> Missing() const
    {
        // Strikes one entry off a copy for each answer: A, A, B with one answer from A leaves A,
        // B. An answer of unknown origin strikes off no named receiver.
        std::vector<std::string> missing = m_expected;
        for (const auto& from : m_from)
            if (auto it = std::find(missing.begin(), missing.end(), from); it != missing.end())
                missing.erase(it);
        return missing;
    }

    const SendCommand::Options& m_options;
    bool m_broadcast;
    Console m_out;
    bool m_known = false; // until the router says how many were asked
    std::vector<std::string> m_expected;
    std::vector<std::string> m_from;
    std::vector<std::string> m_failed;
};

// Reads records until every asked receiver has answered `request` or the
// wait is over; `origin`, when attached, names the answers' connections.
int AwaitAnswers(ToolClient& client, const ZivovaZeruz::Package& request, Answers& answers,
                 AnswerOrigin* origin, double waitSeconds)
{
    const std::string sequence = request.GetSequence();
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(waitSeconds));
    while (!answers.Complete()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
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
            answers.Delivered((*record)["Parameter"]["To"]);
            continue;
        }
        if (FeedRecord::Text(*record, "MsgType") != "Response" ||
            FeedRecord::Text(*record, "Sequence") != sequence)
            continue; // with --take-name: something else addressed to the name we took
        answers.Add(*record, origin ? origin->From(*record, deadline) : std::string());
    }
    return answers.Verdict();
}

// The request of `options`, its names checked and its input read; nothing
// after a message for bad usage.
std::optional<ZivovaZeruz::Package> BuildRequest(const SendCommand::Options& options)
{
    std::string error;
    RequestDraft draft = options.request;
    if (!Command::ReadArgument(draft.content, "ACTION_OR_JSON", &error) ||
        (!draft.param.empty() && !Command::ReadArgument(draft.param, "--param", &error))) {
        std::cerr << "ruraze send: " << error << "\n";
        return std::nullopt;
    }
    RequestCheck::NameVerdict names = RequestCheck::Names(draft, options.exactSender);
    if (!names.refusal.empty()) {
        std::cerr << "ruraze send: " << names.refusal << "\n";
        return std::nullopt;
    }
    // "Timeout" is whole seconds: never shorter than the wait.
    draft.timeout = static_cast<int>(std::ceil(options.wait));
    if (!options.exactSender)
        draft.as = RequestBuilder::BusinessName(draft.as);
    // Events and queries add "Business_" to the receiver themselves.
    if (draft.kind != "ability")
        draft.to = RequestBuilder::ApplicationName(draft.to);
    auto request = RequestBuilder::Build(draft, &error);
    if (!request) {
        std::cerr << "ruraze send: " << error << "\n";
        return std::nullopt;
    }
    const Console err = Console::For(stderr);
    std::vector<std::string> warnings = names.warnings;
    for (auto& warning : RequestCheck::Warnings(request->Value()))
        warnings.push_back(std::move(warning));
    for (const auto& warning : warnings)
        std::cerr << "ruraze send: " << err.Paint("warning:", Console::Colour::Yellow) << " " << warning
                  << "\n";
    return request;
}

} // namespace

Command SendCommand::Register(CLI::App& parent)
{
    auto options = std::make_shared<Options>();
    auto* app = parent.add_subcommand(
        "send", "send one request as an application and print its answer (exit 0 Success, 1 Failure, "
                "2 bad usage or no router, 3 no answer in time, 4 nobody registered the receiver)");
    app->add_option("--as", options->request.as,
                    "sending application of the registry (Platform = Business_Platform)")
        ->required();
    app->add_option("--to", options->request.to,
                    "addressed application of the registry as the kind takes it (event/query: RUrazeApp "
                    "means Business_RUrazeApp; ability: the name unchanged; All: every application, every "
                    "answer printed with the connection it came from)")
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
    app->add_option("--wait", options->wait, "seconds to wait for the answer (fractions too: 0.5)")
        ->capture_default_str();
    app->add_flag(
        "--exact", options->exactSender,
        "take the names as they are: --as without \"Business_\", neither looked up in the registry");
    app->add_flag("--json", options->json,
                  "one JSON line per answer: {\"From\":CONNECTION,\"Package\":ANSWER}");
    app->add_flag("-q,--quiet", options->quiet, "print no answer; the exit code tells how it went");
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
    if (!(options.wait > 0) || options.wait > kLongestWait) {
        std::cerr << "ruraze send: --wait is a number of seconds above 0 and at most " << kLongestWait
                  << " (such as 0.5 or 3), not " << options.wait << "\n";
        return kUsage;
    }
    RouterAddress address;
    if (!RouterAddress::FromOption(options.router, "ruraze send", address))
        return kUsage;
    auto request = BuildRequest(options);
    if (!request)
        return kUsage;
    const bool broadcast = request->GetReceiver() == "All";
    std::optional<AnswerOrigin> origin;
    ToolClient client;
    if ((broadcast && !origin.emplace().Attach(address, &error)) ||
        !client.Connect(address, std::chrono::milliseconds(2000), &error)) {
        std::cerr << "ruraze send: " << error << "\n";
        return kUsage;
    }
    const std::string sender = request->Value()["Sender"].asString();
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
    if (!options.quiet)
        std::cerr << "sent " << request->GetReqType() << " " << FeedRecord::Word(request->Value()) << " "
                  << request->GetSequence() << " from " << sender << " to " << request->GetReceiver()
                  << std::endl;
    // A tool hears from the router how many were asked; a taken name does
    // not, so for "All" it collects answers until the wait is over.
    Answers answers(options, broadcast);
    if (options.takeName && !broadcast)
        answers.ExpectOne(request->GetReceiver());
    return AwaitAnswers(client, *request, answers, origin ? &*origin : nullptr, options.wait);
}

} // namespace RurazeDevkit
