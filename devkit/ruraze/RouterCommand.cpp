/*
 * Runs a development router in the foreground until a signal arrives. The listen option, or the
 * default address without one, decides where it listens, and the router hands its output lines to
 * a callback that prints them.
 */
#include "devkit/ruraze/RouterCommand.h"

#include "devkit/ruraze/DevRouter.h"
#include "devkit/ruraze/SignalWaiter.h"
#include "framework/log/Log.h"

#include <iostream>
#include <mutex>

namespace RurazeDevkit {

ZZ_LOG_UNIT("RouterCommand");

int RouterCommand::Run(const Options& options)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::RouterCommand::Run");
    RouterAddress address = RouterAddress::Default();
    std::string error;
    if (!options.listen.empty()) {
        auto parsed = RouterAddress::Parse(options.listen, &error);
        if (!parsed) {
            std::cerr << "ruraze router: " << error << "\n";
            return 2;
        }
        address = *parsed;
    }
    SignalWaiter signals;
    // Declared before the router, whose callback refers to it, so it is destroyed after the
    // router.
    std::mutex outputMutex;
    bool quiet = options.quiet;
    DevRouter router([&outputMutex, quiet](const std::string& line) {
        // Quiet mode goes by the text alone: a line containing " -> " counts as traffic and is
        // dropped, other lines still appear.
        bool traffic = line.find(" -> ") != std::string::npos;
        if (quiet && traffic)
            return;
        std::lock_guard lock(outputMutex);
        std::cout << line << std::endl;
    });
    if (!router.Listen(address, &error)) {
        std::cerr << "ruraze router: " << error << "\n";
        return 2;
    }
    {
        // The inner block releases the lock before the wait; held any longer, it would block the
        // callback for the whole run.
        std::lock_guard lock(outputMutex);
        std::cout << "router listening on " << router.Address() << std::endl;
    }
    int signal = signals.Wait();
    router.Stop();
    std::cout << "router stopped (signal " << signal << ")" << std::endl;
    return 0;
}

} // namespace RurazeDevkit
