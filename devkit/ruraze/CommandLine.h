// The top of `ruraze`: the command list, `help [COMMAND]`, `--version`, and
// the messages for mistakes (an unknown command or option is named, with the
// closest known one). Each command registers its own options and how it runs
// (a static Register per command class); this class only dispatches.
//
// Also the small readings of arguments that several commands share.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace RurazeDevkit {

// One command, as registered on the tool's command line.
struct Command
{
    CLI::App* app = nullptr;  // the subcommand with its options
    std::function<int()> run; // runs it after a successful parse; the exit code
};

class CommandLine
{
public:
    // The tool's version (the CMake project's).
    static const char* Version();
    // The help text of every --router option.
    static constexpr const char* kRouterHelp =
        "router address, tcp://127.0.0.1:PORT (default: $RURAZE_ROUTER or tcp://127.0.0.1:17600)";

    CommandLine(std::ostream& out, std::ostream& err);

    // Parses and runs one command line; the exit code: the command's, 0 for
    // help and version, 2 for a mistake on the command line.
    int Run(int argc, char** argv);

    // An argument that may stand for more text: "-" is all of standard input
    // (one argument at most may be "-"), "@FILE" the file's contents; any
    // other text is itself. False with the reason.
    static bool ReadArgument(std::string& value, const std::string& what, std::string* error);

private:
    void PrintCommands(std::ostream& to) const;
    int PrintVersion(const std::vector<std::string>& rest);
    int Help(const std::vector<std::string>& rest);
    int Mistake(const std::string& message);
    std::vector<std::string> CommandNames() const;

    std::ostream& m_out;
    std::ostream& m_err;
    CLI::App* m_app = nullptr;
    std::vector<Command> m_commands;
};

} // namespace RurazeDevkit
