// `ruraze host LIBRARY`: loads a plug-in library, configures the logging
// stand-in, calls StartPlugin(name, router) and runs until Ctrl-C, SIGTERM,
// SIGHUP or a line "stop", then StopPlugin and unload. While it runs it says
// in one line each when the plug-in waits for its router and when it is
// connected (ConnectionWatch), and sums up on the console the connect errors
// of a plug-in that waits (ConnectErrorSummary); the log file keeps each.
#pragma once

#include "devkit/cli/Command.h"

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
        std::string logLevel = "warn";
        std::string logFile;
        bool logToStderr = true;
    };
    // The name the plug-in is started under, read as `ruraze send` reads an
    // application: an application of the registry by its name or business
    // name means its plug-in, Business_<name> (said in `note` when it is not
    // what was given); a name close to one is refused with it; a name like
    // none is taken as it is, with a note.
    struct NameVerdict
    {
        std::string name;
        std::string note;
        std::string refusal;
    };
    static NameVerdict CheckName(const std::string& given);

    // 0 after a clean stop; 2 for a bad option, a log file that cannot be
    // written, a missing library or missing exports.
    static int Run(const Options& options);
    static Command Register(CLI::App& parent);
};

} // namespace RurazeDevkit
