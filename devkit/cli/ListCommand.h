// `ruraze list`: the names registered with the running router, with their
// addresses and since when: a heading and one row each on standard output,
// the count on standard error; -q leaves the rows alone.
#pragma once

#include "devkit/cli/Command.h"

#include <string>

namespace RurazeDevkit {

class ListCommand
{
public:
    struct Options
    {
        std::string router;
        bool json = false;
        bool quiet = false; // the rows alone, without heading and count
    };
    // 0 with the list printed; 2 with no router; 1 when the router does not answer.
    static int Run(const Options& options);
    static Command Register(CLI::App& parent);
};

} // namespace RurazeDevkit
