// `ruraze monitor`: the live traffic of the router, one readable line per
// message (or the full feed records as JSON lines), until Ctrl-C, SIGTERM,
// the count or the loss of the router; optionally filtered (TrafficFilter) and
// written to a trace file (TraceFile) that `ruraze render` can draw.
#pragma once

#include "devkit/cli/Command.h"
#include "devkit/trace/TrafficFilter.h"

#include <optional>
#include <string>

namespace RurazeDevkit {

class MonitorCommand
{
public:
    struct Options
    {
        std::string router;
        TrafficFilter::Options filter;
        bool json = false;        // full feed records as JSON lines
        bool verbose = false;     // each message's parameter under its line
        std::string trace;        // also write the JSON lines to this file
        std::optional<int> count; // stop after this many message records (at least 1)
    };
    // 0 when stopped by a signal or the count; 1 when the router is lost; 2
    // for a bad option, a trace file that cannot be written, or no router.
    static int Run(const Options& options);
    static Command Register(CLI::App& parent);
};

} // namespace RurazeDevkit
