#include "devkit/cli/CheckCommand.h"

#include "devkit/common/JsonSource.h"
#include "devkit/demo/DemoInputs.h"
#include "devkit/demo/ScenarioReader.h"
#include "devkit/router/FeedRecord.h"
#include "framework/log/Log.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>

namespace RurazeDevkit {

ZZ_LOG_UNIT("CheckCommand");

Command CheckCommand::Register(CLI::App& parent)
{
    auto options = std::make_shared<Options>();
    auto* app =
        parent.add_subcommand("check", "check a scenario file without running it (exit 0 valid, 1 not)");
    app->add_option("SCENARIO", options->scenario,
                    "the scenario file, - for standard input (default: the one `ruraze demo` plays)");
    app->add_flag("--json", options->json,
                  "print the verdict as one JSON object (every problem with its line and column), for CI");
    return {app, [options] { return Run(*options, std::cin, std::cout, std::cerr); }};
}

namespace {

// One problem as JSON: a located diagnostic starts "FILE:LINE:COLUMN: ".
Json::Value ProblemObject(const std::string& path, const std::string& diagnostic)
{
    Json::Value problem(Json::objectValue);
    const std::string first = diagnostic.substr(0, diagnostic.find('\n'));
    std::string message = first;
    if (first.rfind(path + ":", 0) == 0) {
        const char* rest = first.c_str() + path.size() + 1;
        char* end = nullptr;
        const long line = std::strtol(rest, &end, 10);
        if (end != rest && *end == ':') {
            const char* columnText = end + 1;
            const long column = std::strtol(columnText, &end, 10);
            if (end != columnText && end[0] == ':' && end[1] == ' ') {
                problem["Line"] = static_cast<Json::Int64>(line);
                problem["Column"] = static_cast<Json::Int64>(column);
                message = end + 2;
            }
        }
    }
    problem["Message"] = message;
    problem["Text"] = diagnostic;
    return problem;
}

int Answer(std::ostream& out, const Json::Value& verdict, int code)
{
    out << FeedRecord::Compact(verdict) << std::endl;
    return code;
}

} // namespace

int CheckCommand::Run(const Options& options, std::istream& in, std::ostream& out, std::ostream& err)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::CheckCommand::Run");
    const std::string path =
        options.scenario == "-" ? kStandardInput : DemoInputs::ScenarioOr(options.scenario);
    Json::Value verdict(Json::objectValue);
    verdict["File"] = path;
    verdict["Valid"] = false;
    if (path.empty() && options.json) {
        verdict["Error"] = "no scenario file found (give SCENARIO, or - for standard input)";
        return Answer(out, verdict, 2);
    }
    if (path.empty()) {
        err << "ruraze check: no scenario file found (give SCENARIO, or - for standard input)\n";
        return 2;
    }
    std::string error;
    std::optional<JsonSource> source;
    if (options.scenario == "-")
        source.emplace(path,
                       std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    else
        source = JsonSource::Read(path, &error);
    if (!source) {
        if (options.json) {
            verdict["Error"] = error;
            return Answer(out, verdict, 2);
        }
        err << "ruraze check: " << error << "\n";
        return 2;
    }
    const auto problems = ScenarioReader::Problems(*source);
    if (options.json) {
        verdict["Valid"] = problems.empty();
        verdict["Problems"] = Json::Value(Json::arrayValue);
        for (const auto& problem : problems)
            verdict["Problems"].append(ProblemObject(path, problem));
        if (!problems.empty())
            return Answer(out, verdict, 1);
        auto scenario = ScenarioReader::Read(*source, &error);
        verdict["Name"] = scenario->name;
        verdict["Peers"] = static_cast<Json::UInt64>(scenario->peers.size());
        verdict["Steps"] = static_cast<Json::UInt64>(scenario->steps.size());
        verdict["Expectations"] = static_cast<Json::UInt64>(scenario->ExpectationCount());
        return Answer(out, verdict, 0);
    }
    if (!problems.empty()) {
        for (const auto& problem : problems)
            err << problem << "\n";
        err << path << ": " << problems.size() << (problems.size() == 1 ? " problem" : " problems")
            << "; not a valid scenario\n";
        return 1;
    }
    auto scenario = ScenarioReader::Read(*source, &error);
    out << path << ": a valid scenario, '" << scenario->name << "': " << scenario->peers.size() << " peers, "
        << scenario->steps.size() << " steps, " << scenario->ExpectationCount() << " expected messages\n";
    return 0;
}

} // namespace RurazeDevkit
