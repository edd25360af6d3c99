#include "devkit/demo/DemoInputs.h"

#include "os/ExecutablePath.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace RurazeDevkit {

namespace fs = std::filesystem;

namespace {

fs::path ExecutableDir()
{
    std::string self = os::ExecutablePath();
    return self.empty() ? fs::path() : fs::path(self).parent_path();
}

std::string FirstExisting(const std::vector<std::string>& candidates)
{
    for (const auto& path : candidates) {
        // With an error code, a path that cannot be examined counts as absent instead of throwing.
        std::error_code ec;
        if (!path.empty() && fs::is_regular_file(path, ec))
            return path;
    }
    return {};
}

std::string Environment(const char* name)
{
    // Unset and empty both come back as "", so callers treat them alike.
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

std::vector<std::string> DemoInputs::ScenarioCandidates()
{
    std::vector<std::string> candidates;
    if (std::string env = Environment(kScenarioVariable); !env.empty())
        candidates.push_back(env);
#ifdef RURAZE_INSTALLED_SCENARIO
    // Installed, the scenario is in PREFIX/share/ruraze: it goes with the
    // installed plug-in, which comes first as well.
    candidates.push_back((ExecutableDir() / RURAZE_INSTALLED_SCENARIO).lexically_normal().string());
#endif
#ifdef RURAZE_SOURCE_SCENARIO
    candidates.emplace_back(RURAZE_SOURCE_SCENARIO);
#endif
    candidates.push_back((ExecutableDir() / "meeting-room.json").string());
    return candidates;
}

std::string DemoInputs::DefaultScenario()
{
    if (std::string env = Environment(kScenarioVariable); !env.empty())
        return env;
    return FirstExisting(ScenarioCandidates());
}

std::string DemoInputs::ScenarioOr(const std::string& given)
{
    return given.empty() ? DefaultScenario() : given;
}

std::string DemoInputs::LibraryFromEnvironment()
{
    return Environment(kPluginVariable);
}

std::vector<std::string> DemoInputs::LibraryCandidates()
{
    std::vector<std::string> candidates;
    if (std::string env = LibraryFromEnvironment(); !env.empty())
        candidates.push_back(env);
#ifdef RURAZE_INSTALLED_PLUGIN
    // Installed, the plug-in is in PREFIX/lib, above the tool's folder
    // PREFIX/lib/ruraze: that one comes before the build tree's, which may
    // still exist.
    candidates.push_back((ExecutableDir() / RURAZE_INSTALLED_PLUGIN).lexically_normal().string());
#endif
    // On Windows the installed plug-in is beside the tool.
    candidates.push_back((ExecutableDir() / RURAZE_PLUGIN_FILE_NAME).string());
#ifdef RURAZE_BUILT_PLUGIN
    candidates.emplace_back(RURAZE_BUILT_PLUGIN);
#endif
    candidates.push_back(
        (ExecutableDir() / "../../business/libRUrazeBusiness.so").lexically_normal().string());
    return candidates;
}

std::string DemoInputs::DefaultLibrary()
{
    if (std::string env = LibraryFromEnvironment(); !env.empty())
        return env;
    return FirstExisting(LibraryCandidates());
}

} // namespace RurazeDevkit
