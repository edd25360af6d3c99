// Every help text of the tool in one JSON document (`ruraze help --json`):
// the build makes the man page and the bash completion from it, so that
// neither can say other than the tool does. Each command's options keep
// CLI11's own wording, as `ruraze help COMMAND` prints them.
#pragma once

#include "devkit/cli/Command.h"

#include <string>
#include <vector>

namespace RurazeDevkit {

class HelpReference
{
public:
    // One line of the command list that is no registered command (`help`,
    // `--version`).
    struct Entry
    {
        std::string name;
        std::string summary;
    };

    // {"Program","Version","Summary","Commands":[{"Name","Summary","Usage",
    //  "Positionals":[...],"Options":[{"Names":[...],"TakesValue","Value",
    //  "Help"}]}],"Others":[{"Name","Summary"}]}; "Value" is what the help
    // prints after the names ("TEXT:{event,query,ability} REQUIRED").
    static std::string Json(const std::string& summary, const std::vector<Command>& commands,
                            const std::vector<Entry>& others);
};

} // namespace RurazeDevkit
