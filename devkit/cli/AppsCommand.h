// `ruraze apps [APP] [--json]`: the platform's app registry. Without an
// application: each one with its executable, business name and library; with
// one: its functions and events with their descriptions, shown as UTF-8. An
// application is found by its name or its business name, in any case
// ("business_meetingapp" is MeetingApp).
#pragma once

#include "devkit/cli/Command.h"
#include "devkit/common/Console.h"

#include <ostream>
#include <string>

namespace AppDict {
struct AppEntry;
}

namespace RurazeDevkit {

class AppsCommand
{
public:
    struct Options
    {
        std::string app;
        bool json = false;      // the registry (or the one application) as JSON
        Console console{false}; // the heading is bold when `out` is a terminal
    };
    // 0; 2 for an application the registry does not know, as for any other
    // name the kit does not know.
    static int Run(const Options& options, std::ostream& out, std::ostream& err);
    static Command Register(CLI::App& parent);

    // The application `name` means: its name or business name, without
    // regard to case; null when none.
    static const AppDict::AppEntry* Find(const std::string& name);
};

} // namespace RurazeDevkit
