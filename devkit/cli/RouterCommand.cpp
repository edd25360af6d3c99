#include "devkit/cli/RouterCommand.h"

#include "devkit/common/SignalWaiter.h"
#include "devkit/router/DevRouter.h"
#include "framework/log/Log.h"

#include <iostream>
#include <mutex>

namespace RurazeDevkit {

ZZ_LOG_UNIT("RouterCommand");

namespace {

// The router starts its lines with the clock of the UTC time
// ("18:30:01.123 router: ..."); the console says that it is UTC, as every
// clock of the kit does ("18:30:01.123Z").
std::string Zoned(const std::string& line)
{
    const bool clocked =
        line.size() > 12 && line[2] == ':' && line[5] == ':' && line[8] == '.' && line[12] == ' ';
    return clocked ? line.substr(0, 12) + "Z" + line.substr(12) : line;
}

} // namespace

int RouterCommand::Run(const Options& options)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::RouterCommand::Run");
    std::string error;
    RouterAddress address;
    if (!RouterAddress::FromOption(options.listen, "ruraze router", address))
        return 2;
    SignalWaiter signals;
    std::mutex outputMutex;
    // One thread: each record is read, routed and written on it without a
    // hand-off, and no thread wakes another. That is the router's shortest
    // path, and enough for the laptop's traffic.
    DevRouter router(
        [&outputMutex](const std::string& line) {
            std::lock_guard lock(outputMutex);
            std::cout << Zoned(line) << std::endl;
        },
        1);
    router.SetQuiet(options.quiet);
    if (!router.Listen(address, &error)) {
        std::cerr << "ruraze router: " << error << "\n";
        return 2;
    }
    {
        std::lock_guard lock(outputMutex);
        std::cout << "router listening on " << router.Address() << std::endl;
    }
    std::string stopCause = signals.Wait();
    router.Stop();
    std::cout << "router stopped (" << stopCause << ")" << std::endl;
    return 0;
}

} // namespace RurazeDevkit
