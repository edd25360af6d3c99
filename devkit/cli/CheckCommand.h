// `ruraze check SCENARIO`: checks a scenario file as the demo would load it,
// without running anything, and prints every problem located in the file.
#pragma once

#include "devkit/cli/Command.h"

#include <istream>
#include <ostream>
#include <string>

namespace RurazeDevkit {

class CheckCommand
{
public:
    struct Options
    {
        std::string scenario; // empty: the scenario the demo would play; "-": standard input
        // One JSON object on `out` instead of the lines: "File", "Valid",
        // "Problems" (each "Line", "Column", "Message" and the located
        // "Text"), "Name", "Peers", "Steps", "Expectations", or "Error"
        // for a file that cannot be read.
        bool json = false;
    };
    // How the problems of a scenario read from standard input name it.
    static constexpr const char* kStandardInput = "<stdin>";

    // 0 for a valid scenario (with a summary line), 1 with the problems, 2
    // when the file cannot be read. A scenario "-" is read from `in`.
    static int Run(const Options& options, std::istream& in, std::ostream& out, std::ostream& err);
    static Command Register(CLI::App& parent);
};

} // namespace RurazeDevkit
