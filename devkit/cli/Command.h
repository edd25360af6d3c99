// One command of the tool, as registered on its command line: each command
// class has a static Register that adds its subcommand and options and says
// how it runs. Also the small readings of arguments that several commands
// share.
#pragma once

#include <functional>
#include <string>

namespace CLI {
class App;
}

namespace RurazeDevkit {

struct Command
{
    // The help text of every --router option.
    static constexpr const char* kRouterHelp =
        "router address, tcp://127.0.0.1:PORT (default: $RURAZE_ROUTER or tcp://127.0.0.1:17600)";

    // An argument that may stand for more text: "-" is all of standard input
    // (one argument at most may be "-"), "@FILE" the file's contents; any
    // other text is itself. False with the reason.
    static bool ReadArgument(std::string& value, const std::string& what, std::string* error);

    CLI::App* app = nullptr;  // the subcommand with its options
    std::function<int()> run; // runs it after a successful parse; the exit code
};

} // namespace RurazeDevkit
