#include "devkit/cli/ReplayCommand.h"

#include "devkit/client/RequestBuilder.h"
#include "devkit/router/FeedRecord.h"
#include "devkit/router/RecordConnection.h"
#include "devkit/router/RouterAddress.h"
#include "devkit/trace/ReplayPlan.h"
#include "devkit/trace/TrafficLine.h"
#include "framework/log/Log.h"
#include "framework/message/RecordFrame.h"

#include <CLI/CLI.hpp>
#include <asio.hpp>

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace RurazeDevkit {

ZZ_LOG_UNIT("ReplayCommand");

namespace {

// The answers that came back, by "Sequence", and what the replay answered for
// the plug-in; shared by the connections' strands and the playing thread.
struct Exchange
{
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Json::Value> answers;
    std::vector<std::string> notes;
    bool closed = false;
};

void Send(RecordConnection& connection, const Json::Value& package)
{
    if (auto record = ZivovaZeruz::RecordFrame::Checked(FeedRecord::Compact(package)))
        connection.Send(std::move(*record));
}

std::string Brief(const Json::Value& package)
{
    std::string text = FeedRecord::Text(package, "Sender") + " \xE2\x86\x92 " +
                       FeedRecord::Text(package, "Receiver") + "  " + FeedRecord::Text(package, "ReqType");
    const std::string word = FeedRecord::Word(package);
    return text + (word.empty() ? "" : " " + word) + "  " + FeedRecord::Text(package, "Sequence");
}

} // namespace

Command ReplayCommand::Register(CLI::App& parent)
{
    auto options = std::make_shared<Options>();
    auto* app = parent.add_subcommand(
        "replay",
        "play a trace's requests against a running plug-in and compare the answers (exit 0 same, 1 not)");
    app->add_option("TRACE", options->trace, "the trace file (JSON lines)")->required();
    app->add_option("--sender", options->senders,
                    "play this sender's requests (repeatable; default: every sender but the plug-in)");
    app->add_option("--plugin", options->plugin,
                    "the plug-in's name when the trace's header does not name it")
        ->capture_default_str();
    app->add_option("--wait", options->wait,
                    "seconds to wait for each answer (default: the request's Timeout)");
    app->add_option("--router", options->router, Command::kRouterHelp);
    return {app, [options] { return Run(*options, std::cout, std::cerr); }};
}

int ReplayCommand::Run(const Options& options, std::ostream& out, std::ostream& err)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::ReplayCommand::Run");
    std::string error;
    if (options.wait < 0) {
        err << "ruraze replay: --wait is a number of seconds, not " << options.wait << "\n";
        return 2;
    }
    RouterAddress address;
    if (!RouterAddress::FromOption(options.router, "ruraze replay", address))
        return 2;
    auto trace = TraceFile::Read(options.trace, &error);
    if (!trace) {
        err << "ruraze replay: " << error << "\n";
        return 2;
    }
    for (const auto& skipped : trace->skipped)
        err << "ruraze replay: skipped " << skipped << "\n";
    auto plan = ReplayPlan::Make(*trace, options.senders, options.plugin, &error);
    if (!plan) {
        err << "ruraze replay: " << error << "\n";
        return 2;
    }

    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::thread ioThread([&io] { io.run(); });
    auto exchange = std::make_shared<Exchange>();
    std::mutex planMutex;
    std::map<std::string, std::shared_ptr<RecordConnection>> connections;
    int status = 0;
    std::string players;
    for (const auto& connection : plan->Connections()) {
        asio::ip::tcp::socket socket(io);
        std::error_code ec;
        socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address(address.Host()), address.Port()), ec);
        if (ec) {
            err << "ruraze replay: no router at " << address.ToString() << ": " << ec.message() << "\n";
            status = 2;
            break;
        }
        socket.set_option(asio::ip::tcp::no_delay(true), ec);
        auto link = RecordConnection::Make(std::move(socket));
        RecordConnection* raw = link.get();
        const std::string name = connection.firstName;
        RecordConnection::Handlers handlers;
        handlers.onRecord = [exchange, raw, name, &plan, &planMutex](std::string&& payload) {
            auto package = RequestBuilder::ParseJson(payload, nullptr);
            if (!package || !package->isObject())
                return;
            if (FeedRecord::Text(*package, "MsgType") == "Response") {
                std::lock_guard lock(exchange->mutex);
                exchange->answers[FeedRecord::Text(*package, "Sequence")] = *package;
                exchange->changed.notify_all();
                return;
            }
            if (!((*package)["NeedResponse"].isBool() && (*package)["NeedResponse"].asBool()))
                return;
            std::optional<Json::Value> answer;
            {
                std::lock_guard lock(planMutex);
                answer = plan->TakeAnswer(name, *package);
            }
            if (!answer) {
                // Not in the trace: answered the way a scripted peer answers.
                answer = *package;
                (*answer)["MsgType"] = "Response";
                (*answer)["Sender"] = package->get("Receiver", "");
                (*answer)["Receiver"] = package->get("Sender", "");
                (*answer)["Result"] = "Success";
                (*answer)["Parameter"] = Json::Value(Json::objectValue);
                std::lock_guard lock(exchange->mutex);
                exchange->notes.push_back(name + " had no recorded answer to " + Brief(*package) +
                                          "; answered Success");
            }
            Send(*raw, *answer);
        };
        handlers.onClosed = [exchange](const std::string&) {
            std::lock_guard lock(exchange->mutex);
            exchange->closed = true;
            exchange->changed.notify_all();
        };
        link->Start(std::move(handlers));
        for (const auto& registered : connection.names)
            Send(*link, RequestBuilder::Registration(registered).Value());
        connections[name] = link;
        players += (players.empty() ? "" : ", ") + name;
    }

    std::size_t same = 0;
    std::size_t differing = 0;
    if (status == 0) {
        out << "replay: " << plan->Requests().size() << " requests of " << players << " from "
            << options.trace << " against " << address.ToString() << "\n";
        for (std::size_t i = 0; i < plan->Requests().size() && status == 0; ++i) {
            const auto& request = plan->Requests()[i];
            const std::string sequence = FeedRecord::Text(request.package, "Sequence");
            {
                std::lock_guard lock(exchange->mutex);
                exchange->answers.erase(sequence);
            }
            Send(*connections[request.connection], request.package);
            std::optional<Json::Value> got;
            if (request.wantsAnswer || request.recordedAnswer) {
                int seconds =
                    options.wait > 0 ? options.wait : std::max(1, request.package.get("Timeout", 5).asInt());
                std::unique_lock lock(exchange->mutex);
                exchange->changed.wait_for(lock, std::chrono::milliseconds(seconds * 1250), [&] {
                    return exchange->closed || exchange->answers.count(sequence) != 0;
                });
                if (exchange->answers.count(sequence))
                    got = exchange->answers[sequence];
                if (!got && exchange->closed) {
                    err << "ruraze replay: the router closed the connection\n";
                    status = 2;
                }
            }
            std::vector<ReplayPlan::Difference> differences;
            if (request.recordedAnswer && got)
                differences = ReplayPlan::Differences(*request.recordedAnswer, *got);
            else if (request.recordedAnswer)
                differences.push_back({"", "an answer", "none within the wait"});
            else if (got)
                differences.push_back({"", "no answer", FeedRecord::Compact(*got)});
            const std::string label = std::to_string(i + 1) + ". " + Brief(request.package) +
                                      " (trace line " + std::to_string(request.line) + ")";
            if (differences.empty()) {
                ++same;
                out << "  ok    " << label << "\n";
            } else {
                ++differing;
                out << "  DIFF  " << label << "\n";
                for (const auto& d : differences)
                    out << "        " << (d.path.empty() ? std::string("answer") : d.path) << ": recorded "
                        << d.recorded << ", got " << d.got << "\n";
            }
            out << std::flush;
        }
    }
    for (auto& [name, link] : connections)
        link->Close();
    work.reset();
    ioThread.join();
    {
        std::lock_guard lock(exchange->mutex);
        for (const auto& note : exchange->notes)
            out << "  note: " << note << "\n";
    }
    if (status != 0)
        return status;
    out << "replay: " << same << " of " << plan->Requests().size() << " answers as recorded";
    if (differing > 0) {
        out << ", " << differing << " differ" << std::endl;
        return 1;
    }
    out << std::endl;
    return 0;
}

} // namespace RurazeDevkit
