/*
 * Loads a plug-in library, starts it under a checked name on a router address, waits for a cause
 * to stop and takes everything down again. Register fills a shared Options from the command line;
 * Run refuses bad options with 2 before it configures logging or loads the library. While the
 * plug-in runs, the standard error filter and the connection watch both feed one
 * ConnectErrorSummary, and console lines go through one locked callback. These helpers refer to
 * each other, so the order in which they are made and ended matters.
 */
#include "devkit/cli/HostCommand.h"

#include "devkit/client/ConnectErrorSummary.h"
#include "devkit/client/ConnectionWatch.h"
#include "devkit/client/RequestBuilder.h"
#include "devkit/common/PluginLibrary.h"
#include "devkit/common/SignalWaiter.h"
#include "devkit/common/Suggestion.h"
#include "devkit/loglib/LogSetup.h"
#include "devkit/loglib/StderrFilter.h"
#include "devkit/router/RouterAddress.h"
#include "dictionary/AppRegistry.h"
#include "framework/log/Log.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <mutex>
#include <optional>

namespace RurazeDevkit {

ZZ_LOG_UNIT("HostCommand");

// A registry hit yields the entry's business name, a near miss is refused with a suggestion, and
// anything else passes unchanged with a note. The caller must test `refusal` first: when it is
// set, `name` is empty. A note does not stop the start.
HostCommand::NameVerdict HostCommand::CheckName(const std::string& given)
{
    NameVerdict verdict;
    if (given.empty()) {
        verdict.refusal = "--name is empty: the plug-in registers at the router under it (the default is "
                          "Business_RUrazeApp)";
        return verdict;
    }
    const auto& registry = AppDict::AppRegistry::Instance();
    const std::string application = RequestBuilder::ApplicationName(given);
    // The search goes by application name, so an application and its plug-in's business name lead
    // to the same entry.
    if (const AppDict::AppEntry* entry = registry.Find(application)) {
        // An application's own name is its window's, not its plug-in's:
        // registered under it, the plug-in would take its window's messages.
        verdict.name = entry->businessName;
        if (given != entry->businessName)
            verdict.note = "--name " + given + " is the application " + entry->name +
                           "; its plug-in registers as " + entry->businessName;
        return verdict;
    }
    // Both spellings of each entry are candidates, so a slip in either one can find its neighbour.
    std::vector<std::string> known;
    for (const AppDict::AppEntry* entry : registry.InRegistrationOrder()) {
        known.push_back(entry->name);
        known.push_back(entry->businessName);
    }
    // Whichever spelling came closest, it is taken back to the application name and shown as the
    // business name, the form the plug-in registers under.
    if (auto closest = Suggestion::Closest(given, known)) {
        verdict.refusal = "--name '" + given + "' is no plug-in of the registry; did you mean '" +
                          RequestBuilder::BusinessName(RequestBuilder::ApplicationName(*closest)) +
                          "'? (`ruraze apps` lists them)";
        return verdict;
    }
    verdict.name = given;
    verdict.note = "--name '" + given +
                   "' is no application of the registry; the plug-in registers under it as it is, and "
                   "finds its script by it (conf/Script_<application>.lua)";
    return verdict;
}

Command HostCommand::Register(CLI::App& parent)
{
    // CLI11 fills these after Register has returned, so they are shared with the callback, not
    // local.
    auto options = std::make_shared<Options>();
    auto noStderr = std::make_shared<bool>(false);
    auto* app = parent.add_subcommand("host", "load a plug-in library and run it on a router until Ctrl-C");
    app->add_option("LIBRARY", options->library, "the plug-in library (libRUrazeBusiness.so)")->required();
    app->add_option("--name", options->name,
                    "the plug-in's business name (an application of the registry by its name means its "
                    "plug-in)")
        ->capture_default_str();
    app->add_option("--router", options->router, Command::kRouterHelp);
    app->add_option("--log-level", options->logLevel, "trace, debug, info, warn, error or off")
        ->capture_default_str();
    app->add_option("--log-file", options->logFile,
                    "also write the log to this file (its folder must exist)");
    app->add_flag("--no-stderr-log", *noStderr, "write the log to the file only");
    return {app, [options, noStderr] {
                // The flag has the opposite sense of the field, so it is parsed apart and turned
                // round here, when parsing is done.
                options->logToStderr = !*noStderr;
                return Run(*options);
            }};
}

int HostCommand::Run(const Options& options)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::HostCommand::Run");
    auto level = RurazeLog::ParseLevel(options.logLevel);
    if (!level) {
        std::cerr << "ruraze host: unknown log level '" << options.logLevel
                  << "' (trace, debug, info, warn, error, off)\n";
        return 2;
    }
    std::string error;
    if (!options.logFile.empty() && !RurazeLog::CheckLogFile(options.logFile, &error)) {
        std::cerr << "ruraze host: " << error << "\n";
        return 2;
    }
    if (!options.logToStderr && options.logFile.empty()) {
        std::cerr << "ruraze host: --no-stderr-log without --log-file would log nowhere\n";
        return 2;
    }
    RouterAddress address;
    if (!RouterAddress::FromOption(options.router, "ruraze host", address))
        return 2;
    const NameVerdict name = CheckName(options.name);
    if (!name.refusal.empty()) {
        std::cerr << "ruraze host: " << name.refusal << "\n";
        return 2;
    }
    // The configuration is in place before the library is loaded, so it already holds when the
    // plug-in's code first runs.
    RurazeLog::LogConfig config;
    config.level = *level;
    config.file = options.logFile;
    config.toStderr = options.logToStderr;
    RurazeLog::Configure(config);

    // Declared ahead of the objects that are given `say`, so that the mutex and the callback
    // outlive them. The lock keeps each line whole when calls come from several threads.
    std::mutex outputMutex;
    auto say = [&outputMutex](const std::string& line) {
        std::lock_guard lock(outputMutex);
        std::cout << "host: " << line << std::endl;
    };
    SignalWaiter signals([&say](const std::string& line) {
        say("ignored the line '" + line + "' on standard input: only a line \"stop\" stops the host");
    });
    PluginLibrary library;
    if (!library.Load(options.library, &error)) {
        std::cerr << "ruraze host: " << error << "\n";
        return 2;
    }
    // Held back until the library has loaded, so a failed load prints only its error.
    if (!name.note.empty())
        say(name.note);
    // The refused connects of a plug-in that waits for its router are
    // summed up on the console; the log file keeps each of them.
    ConnectErrorSummary connectErrors(say, options.logFile);
    // Optional for two reasons: no filter is needed when the log does not go to standard error,
    // and the scope can be ended by hand before the library is unloaded.
    std::optional<RurazeLog::StderrFilterScope> filtered;
    if (options.logToStderr)
        filtered.emplace(connectErrors);
    // In place before the plug-in starts, so that its first connect is not missed. The callback
    // refers to `connectErrors`, which therefore has to outlive the watch.
    std::optional<ConnectionWatch> watch;
    watch.emplace(address.ToString(), say, *level, name.name, [&connectErrors](ConnectionWatch::State state) {
        if (state == ConnectionWatch::State::Connected)
            connectErrors.Connected(ConnectErrorSummary::Clock::now());
    });
    int started = library.Start(name.name, address.ToString());
    say("StartPlugin(\"" + name.name + "\", \"" + address.ToString() + "\") = " + std::to_string(started) +
        "; Ctrl-C or a line \"stop\" stops");
    std::string stopCause = signals.Wait();
    // The plug-in is stopped while its code is still loaded. The watch goes next, so that it
    // reports no further state while the summary is settled; then the filter that refers to the
    // summary is ended, and only then is the library unloaded.
    int stopped = library.Stop();
    watch.reset();
    connectErrors.Settle(ConnectErrorSummary::Clock::now());
    filtered.reset();
    library.Unload();
    say(stopCause + ", StopPlugin() = " + std::to_string(stopped) + ", library unloaded");
    // Comes last, when no plug-in code is left that could log.
    RurazeLog::Shutdown();
    return 0;
}

} // namespace RurazeDevkit
