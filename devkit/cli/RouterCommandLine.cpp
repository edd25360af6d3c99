// The router command's options, apart from its run (RouterCommand.cpp) so that
// each can change on its own.
#include "devkit/cli/RouterCommand.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace RurazeDevkit {

Command RouterCommand::Register(CLI::App& parent)
{
    auto options = std::make_shared<Options>();
    auto* app = parent.add_subcommand("router", "run a development router on loopback until Ctrl-C");
    app->add_option("--listen", options->listen,
                    "address to listen on; port 0 picks a free one (default: $RURAZE_ROUTER or "
                    "tcp://127.0.0.1:17600)");
    app->add_flag("--quiet", options->quiet, "no line per routed message");
    return {app, [options] { return Run(*options); }};
}

} // namespace RurazeDevkit
