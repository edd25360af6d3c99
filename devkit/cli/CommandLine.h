// The top of `ruraze`: the command list, `help [COMMAND]`, `--version`, and
// the messages for mistakes (an unknown command or option is named, with the
// closest known one). Each command registers its own options and how it runs
// (a static Register per command class, see Command.h); this class only
// dispatches.
#pragma once

#include "devkit/cli/Command.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace RurazeDevkit {

class CommandLine
{
public:
    CommandLine(std::ostream& out, std::ostream& err);

    // Parses and runs one command line; the exit code: the command's, 0 for
    // help and version, 2 for a mistake on the command line.
    int Run(int argc, char** argv);

private:
    void PrintCommands(std::ostream& to) const;
    int PrintVersion(const std::vector<std::string>& rest);
    int Help(const std::vector<std::string>& rest);
    int Mistake(const std::string& message);
    std::vector<std::string> CommandNames() const;
    const Command* Find(const std::string& name) const;
    static std::vector<std::string> OptionNames(const Command& command);
    // False, after naming it, when a word of `rest` is an option the
    // command does not have.
    bool CheckOptions(const std::string& command, const std::vector<std::string>& rest,
                      const std::vector<std::string>& candidates);
    // CLI11's reading of the whole line, then the command's run.
    int Parse(int argc, char** argv, const Command& chosen, const std::vector<std::string>& candidates);

    std::ostream& m_out;
    std::ostream& m_err;
    CLI::App* m_app = nullptr;
    std::vector<Command> m_commands;
};

} // namespace RurazeDevkit
