// `ruraze render TRACE [-o PICTURE]`: the sequence diagram (SequenceDiagram)
// of any trace, from `ruraze monitor --trace` or a demo. A demo's trace drawn
// again gives the demo's own picture.
#pragma once

#include "devkit/cli/Command.h"

#include <ostream>
#include <string>

namespace RurazeDevkit {

class RenderCommand
{
public:
    struct Options
    {
        std::string trace;
        std::string output; // empty: the trace's name with ".svg"; "-": standard output
    };
    // 0 when the picture is written (lines it could not read are named); 2
    // when the trace cannot be read or the picture cannot be written.
    static int Run(const Options& options, std::ostream& out, std::ostream& err);
    static Command Register(CLI::App& parent);
};

} // namespace RurazeDevkit
