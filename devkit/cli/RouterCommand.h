// `ruraze router`: runs the development router until Ctrl-C or SIGTERM.
#pragma once

#include "devkit/cli/Command.h"

#include <string>

namespace RurazeDevkit {

class RouterCommand
{
public:
    struct Options
    {
        std::string listen; // empty: the default address
        bool quiet = false; // no traffic lines, only start, stop and problems
    };
    // 0 after a signal; 2 when the address is bad or cannot be bound.
    static int Run(const Options& options);
    // `ruraze router` and its options (RouterCommandLine.cpp).
    static Command Register(CLI::App& parent);
};

} // namespace RurazeDevkit
