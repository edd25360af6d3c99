// `ruraze apps [APP]`: the platform's app registry. Without an application:
// each one with its executable, business name and library; with one: its
// functions and events with their descriptions, shown as UTF-8.
#pragma once

#include <ostream>
#include <string>

namespace RurazeDevkit {

class AppsCommand
{
public:
    struct Options
    {
        std::string app;
    };
    // 0; 1 for an application the registry does not know.
    static int Run(const Options& options, std::ostream& out, std::ostream& err);
};

} // namespace RurazeDevkit
