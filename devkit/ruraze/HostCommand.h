// `ruraze host LIBRARY`: loads a plug-in library, configures the logging
// stand-in, calls StartPlugin(name, router) and runs until Ctrl-C or SIGTERM,
// then StopPlugin and unload.
#pragma once

#include <string>

namespace RurazeDevkit {

class HostCommand
{
public:
    struct Options
    {
        std::string library;
        std::string name = "Business_RUrazeApp";
        std::string router; // empty: the default address
        std::string logLevel = "info";
        std::string logFile;
        bool logToStderr = true;
    };
    // 0 after a clean stop; 2 for a bad option, a missing library or missing exports.
    static int Run(const Options& options);
};

} // namespace RurazeDevkit
