// `ruraze render TRACE [-o PICTURE] [--steps A-B] [--app NAME]`: the
// sequence diagram (SequenceDiagram) of any trace, from `ruraze monitor
// --trace` or a demo, or of a part of it. A demo's trace drawn again gives
// the demo's own picture. A picture taller than kPageHeight is drawn as
// pages, PICTURE-1.svg, PICTURE-2.svg...: 8,192 px is within what browsers
// (Chromium, Firefox), rsvg-convert and the desktop image viewers open, and
// its PNG stays small enough to load whole (some 50 MB at 1,500 px wide).
#pragma once

#include "devkit/cli/Command.h"
#include "devkit/trace/SequenceDiagram.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace RurazeDevkit {

class RenderCommand
{
public:
    static constexpr double kPageHeight = 8192;

    struct Options
    {
        std::string trace;  // "-": standard input
        std::string output; // empty: the trace's name with ".svg" (standard input: standard output);
                            // "-": standard output; a folder: the trace's name in it
        std::string steps;  // "A-B" or "N"; empty: all
        std::string app;    // a lane or a name of its connection; empty: all
    };
    // 0 when the picture is written (lines it could not read are named); 2
    // when the trace cannot be read, holds nothing to draw, a part asked for
    // is not in it or holds no message, or the picture cannot be written (several pages to
    // standard output among them: one document is all a pipe can take).
    static int Run(const Options& options, std::ostream& out, std::ostream& err);
    static Command Register(CLI::App& parent);

private:
    // The part asked for; nothing, with the reason on `err`, when it is not
    // in the trace.
    static std::optional<SequenceDiagram::Part> PartOf(const Options& options, const SequenceDiagram& diagram,
                                                       std::ostream& err);
    // What holds nothing to draw: the trace, or the part asked for.
    static std::string EmptyPart(const Options& options, bool piped);
    // Where the picture goes: a file name, or "-".
    static std::string Destination(const Options& options);
    static int WritePages(const std::string& destination, const std::vector<std::string>& pages,
                          std::ostream& err, std::vector<std::string>& written);
};

} // namespace RurazeDevkit
