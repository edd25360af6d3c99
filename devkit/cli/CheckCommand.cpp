/*
 * Validates a scenario and prints either a summary or its problems. Run settles where the text
 * comes from, loads it into a JsonSource, and lets ScenarioReader list the problems; the scenario
 * itself is read only when there are none. The summary goes to the output stream, every complaint
 * to the error stream.
 */
#include "devkit/cli/CheckCommand.h"

#include "devkit/common/JsonSource.h"
#include "devkit/demo/DemoInputs.h"
#include "devkit/demo/ScenarioReader.h"
#include "framework/log/Log.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <iterator>
#include <memory>
#include <optional>

namespace RurazeDevkit {

ZZ_LOG_UNIT("CheckCommand");

Command CheckCommand::Register(CLI::App& parent)
{
    // Shared with the run function, since CLI11 writes into it after Register has returned.
    auto options = std::make_shared<Options>();
    auto* app =
        parent.add_subcommand("check", "check a scenario file without running it (exit 0 valid, 1 not)");
    app->add_option("SCENARIO", options->scenario,
                    "the scenario file, - for standard input (default: the one `ruraze demo` plays)");
    return {app, [options] { return Run(*options, std::cin, std::cout, std::cerr); }};
}

int CheckCommand::Run(const Options& options, std::istream& in, std::ostream& out, std::ostream& err)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::CheckCommand::Run");
    // For "-" this is only the label used in messages; the text is then taken from `in`, and no
    // file is opened.
    const std::string path =
        options.scenario == "-" ? kStandardInput : DemoInputs::ScenarioOr(options.scenario);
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
    // Only the file branch can end up here, because standard input always fills the source; the
    // reason in `error` therefore comes from JsonSource::Read.
    if (!source) {
        err << "ruraze check: " << error << "\n";
        return 2;
    }
    const auto problems = ScenarioReader::Problems(*source);
    if (!problems.empty()) {
        for (const auto& problem : problems)
            err << problem << "\n";
        err << path << ": " << problems.size() << (problems.size() == 1 ? " problem" : " problems")
            << "; not a valid scenario\n";
        return 1;
    }
    // The summary relies on Read accepting whatever Problems passes, so a rule enforced in Read
    // has to be reported by Problems too.
    auto scenario = ScenarioReader::Read(*source, &error);
    out << path << ": a valid scenario, '" << scenario->name << "': " << scenario->peers.size() << " peers, "
        << scenario->steps.size() << " steps, " << scenario->ExpectationCount() << " expected messages\n";
    return 0;
}

} // namespace RurazeDevkit
