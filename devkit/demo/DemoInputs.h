// Where the demo, `peers`, `check` and `--version` find the scenario and the
// plug-in library that were not given on the command line. A file that the
// environment names (RURAZE_SCENARIO, RURAZE_PLUGIN) is what was asked for:
// it is used, or the tool says what is wrong with it, and never passed over
// for another. Without one the files of the installation, then those of the
// build tree are looked for.
#pragma once

#include <string>
#include <vector>

namespace RurazeDevkit {

class DemoInputs
{
public:
    // The variables that name them.
    static constexpr const char* kScenarioVariable = "RURAZE_SCENARIO";
    static constexpr const char* kPluginVariable = "RURAZE_PLUGIN";

    // Where the scenario is looked for: $RURAZE_SCENARIO, the installed one
    // (PREFIX/share/ruraze), the source tree's devkit/demo/meeting-room.json,
    // the copy beside the executable (for a build tree moved without its
    // sources).
    static std::vector<std::string> ScenarioCandidates();
    // $RURAZE_SCENARIO whether or not it exists, else the first candidate
    // that exists; "" when none does.
    static std::string DefaultScenario();
    // `given`, or DefaultScenario() when it is empty.
    static std::string ScenarioOr(const std::string& given);

    // $RURAZE_PLUGIN; "" when it is not set.
    static std::string LibraryFromEnvironment();
    // Where the plug-in is looked for: $RURAZE_PLUGIN, the installed one
    // (PREFIX/lib, or beside the tool on Windows), the built library.
    static std::vector<std::string> LibraryCandidates();
    // $RURAZE_PLUGIN whether or not it exists, else the first candidate that
    // exists; "" when none does.
    static std::string DefaultLibrary();
};

} // namespace RurazeDevkit
