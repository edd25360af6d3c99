/*
 * Declares the `demo` subcommand on a CLI11 application and pairs it with a callback that plays
 * the run. CLI11 writes the parsed values into a shared options object, and the callback reads
 * them when it is called after parsing. With --json the callback silences the run's usual output
 * and prints its result object instead.
 */
#include "devkit/cli/DemoCommand.h"

#include "devkit/demo/DemoRun.h"
#include "devkit/router/FeedRecord.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

namespace RurazeDevkit {

Command DemoCommand::Register(CLI::App& parent)
{
    // Shared rather than local: CLI11 keeps references to these fields and fills them while
    // parsing, after this method has returned. The callback holds the pointer by value, which
    // keeps the fields alive.
    auto options = std::make_shared<DemoRun::Options>();
    auto* app =
        parent.add_subcommand("demo", "play a meeting room's day with the real plug-in and scripted peers");
    app->add_option(
           "--out", options->out,
           "output folder for trace.jsonl, sequence.svg and the logs; replaced as a whole at the end")
        ->capture_default_str();
    app->add_option("--scenario", options->scenario,
                    "scenario file (default: $RURAZE_SCENARIO, else the shipped meeting-room.json)");
    app->add_option("--library", options->library,
                    "plug-in library (default: $RURAZE_PLUGIN, else the installed one, else the built "
                    "libRUrazeBusiness.so)");
    app->add_flag("--quiet", options->quiet, "print only the steps and the summary");
    app->add_option(
        "--seed", options->seed,
        "number the peers' packages from this seed, so that two runs' traces compare line by line");
    app->add_option("--host-command", options->hostCommand,
                    "run the plug-in in this command instead of in-process (a `ruraze host` under Wine or "
                    "a debugger); {router}, {name} and {log} stand for the router's address, the plug-in's "
                    "name and OUT/plugin.log; stopped by a line \"stop\" on its standard input")
        ->excludes("--library");
    auto json = std::make_shared<bool>(false);
    app->add_flag("--json", *json,
                  "print only the result, as one JSON object (outcome, exit code, each step's verdict and "
                  "missed messages, the counts, the folder)");
    return {app, [options, json] {
                if (!*json)
                    return DemoRun(*options, std::cout, std::cerr).Run();
                // The conversation and the summary are left out: standard
                // output holds the one object a CI job reads.
                std::ostream discarded(nullptr);
                // A copy is switched to quiet, so the parsed options stay as they were given.
                DemoRun::Options quiet = *options;
                quiet.quiet = true;
                // A stream without a buffer starts in the bad state and drops what is written to
                // it; errors still reach standard error.
                DemoRun run(quiet, discarded, std::cerr);
                const int code = run.Run();
                // The result is read only once Run has returned, and the exit code is the run's
                // own, with or without --json.
                std::cout << FeedRecord::Compact(run.Result()) << std::endl;
                return code;
            }};
}

} // namespace RurazeDevkit
