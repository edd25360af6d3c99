/*
 * Runs one plug-in library inside this process. Options and logging are settled first, then the
 * library is loaded and started, the calling thread blocks until a stop cause arrives, and the
 * library is stopped and unloaded before logging shuts down. A bad option or a failed load ends
 * the run early with 2.
 */
#include "devkit/ruraze/HostCommand.h"

#include "devkit/loglib/LogSetup.h"
#include "devkit/ruraze/PluginLibrary.h"
#include "devkit/ruraze/RouterAddress.h"
#include "devkit/ruraze/SignalWaiter.h"
#include "framework/log/Log.h"

#include <iostream>

namespace RurazeDevkit {

ZZ_LOG_UNIT("HostCommand");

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
    RouterAddress address;
    if (!RouterAddress::FromOption(options.router, "ruraze host", address))
        return 2;
    RurazeLog::LogConfig config;
    config.level = *level;
    config.file = options.logFile;
    config.toStderr = options.logToStderr;
    RurazeLog::Configure(config);

    SignalWaiter signals;
    PluginLibrary library;
    if (!library.Load(options.library, &error)) {
        std::cerr << "ruraze host: " << error << "\n";
        return 2;
    }
    // The result is printed but not acted on, so whatever StartPlugin returns, the run goes on to
    // the wait and to StopPlugin.
    int started = library.Start(options.name, address.ToString());
    std::cout << "host: StartPlugin(\"" << options.name << "\", \"" << address.ToString()
              << "\") = " << started << "; Ctrl-C or a line \"stop\" stops" << std::endl;
    std::string stopCause = signals.Wait();
    // Called apart from Unload, which would also stop the plug-in, so that the result can be
    // printed.
    int stopped = library.Stop();
    library.Unload();
    std::cout << "host: " << stopCause << ", StopPlugin() = " << stopped << ", library unloaded"
              << std::endl;
    RurazeLog::Shutdown();
    return 0;
}

} // namespace RurazeDevkit
