// `ruraze monitor`: the live traffic of the router, one readable line per
// message (or the full feed records as JSON lines), until Ctrl-C, SIGTERM or
// the router's end.
#pragma once

#include <string>

namespace RurazeDevkit {

class MonitorCommand
{
public:
    struct Options
    {
        std::string router;
        std::string app;   // only records that concern this application
        bool json = false; // full feed records as JSON lines
        std::string trace; // also write the JSON lines to this file
        int count = 0;     // stop after this many message records (0: no limit)
    };
    // 0 when stopped by a signal, the count or the router's end; 2 with no router.
    static int Run(const Options& options);
};

} // namespace RurazeDevkit
