// `ruraze demo`: the options of a demo run (DemoRun) on the command line.
#pragma once

#include "devkit/cli/Command.h"

namespace RurazeDevkit {

class DemoCommand
{
public:
    static Command Register(CLI::App& parent);
};

} // namespace RurazeDevkit
