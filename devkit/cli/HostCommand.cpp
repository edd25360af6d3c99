/*
 * Runs a plug-in library as a process of its own, tied to a router. Options are checked first,
 * then logging is configured, the library loaded and the plug-in started, after which the calling
 * thread blocks until a stop arrives. Shutdown undoes these steps in reverse. Status lines go to
 * standard output through one locked function, which the signal waiter and the connection watch
 * share, while errors go to standard error with exit code 2.
 */
#include "devkit/cli/HostCommand.h"

#include "devkit/client/ConnectionWatch.h"
#include "devkit/common/PluginLibrary.h"
#include "devkit/common/SignalWaiter.h"
#include "devkit/loglib/LogSetup.h"
#include "devkit/router/RouterAddress.h"
#include "framework/log/Log.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <mutex>
#include <optional>

namespace RurazeDevkit {

ZZ_LOG_UNIT("HostCommand");

Command HostCommand::Register(CLI::App& parent)
{
    auto options = std::make_shared<Options>();
    // Kept apart from Options because the flag is the negative of logToStderr; the action below
    // turns it round once parsing is done.
    auto noStderr = std::make_shared<bool>(false);
    auto* app = parent.add_subcommand("host", "load a plug-in library and run it on a router until Ctrl-C");
    app->add_option("LIBRARY", options->library, "the plug-in library (libRUrazeBusiness.so)")->required();
    app->add_option("--name", options->name, "the plug-in's business name")->capture_default_str();
    app->add_option("--router", options->router, Command::kRouterHelp);
    app->add_option("--log-level", options->logLevel, "trace, debug, info, warn, error or off")
        ->capture_default_str();
    app->add_option("--log-file", options->logFile,
                    "also write the log to this file (its folder must exist)");
    app->add_flag("--no-stderr-log", *noStderr, "write the log to the file only");
    return {app, [options, noStderr] {
                options->logToStderr = !*noStderr;
                return Run(*options);
            }};
}

int HostCommand::Run(const Options& options)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::HostCommand::Run");
    // All option checks come before Configure, so a bad option ends the run with no logging set up
    // and no library loaded.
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
    // With standard error switched off, a file is the only target left, so the flag alone is
    // refused.
    if (!options.logToStderr && options.logFile.empty()) {
        std::cerr << "ruraze host: --no-stderr-log without --log-file would log nowhere\n";
        return 2;
    }
    RouterAddress address;
    if (!RouterAddress::FromOption(options.router, "ruraze host", address))
        return 2;
    RurazeLog::LogConfig config;
    config.level = *level;
    config.file = options.logFile;
    config.toStderr = options.logToStderr;
    RurazeLog::Configure(config);

    // The lock covers the whole line including its flush, so lines said from different threads
    // cannot mix. Both the mutex and the function must outlive the objects below that call them,
    // hence their place ahead of those.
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
    // Optional, so that the watch can be ended by hand before the library is unloaded instead of
    // at the end of the scope. It is set up before Start and so already exists when the plug-in
    // begins to connect.
    std::optional<ConnectionWatch> watch;
    watch.emplace(address.ToString(), say, *level, options.name);
    // The result is reported but does not decide anything: whatever StartPlugin returns, the host
    // goes on to wait for a stop.
    int started = library.Start(options.name, address.ToString());
    say("StartPlugin(\"" + options.name + "\", \"" + address.ToString() + "\") = " + std::to_string(started) +
        "; Ctrl-C or a line \"stop\" stops");
    std::string stopCause = signals.Wait();
    // The order counts: the plug-in is stopped while its code is still loaded, then the watch
    // ends, and only then is the library unloaded. Logging is shut down last, so that it is
    // available through all of these steps.
    int stopped = library.Stop();
    watch.reset();
    library.Unload();
    say(stopCause + ", StopPlugin() = " + std::to_string(stopped) + ", library unloaded");
    RurazeLog::Shutdown();
    return 0;
}

} // namespace RurazeDevkit
