/*
 * Turns settings, from a caller or from the environment, into the state that decides whether
 * Log4::Instance() hands out a logger. Both routes end in Configure, which applies the settings to
 * DevLogger and then raises g_configured; Shutdown lowers it again. EnvironmentProblem and
 * ConfigureFromEnvironment share ParseLevel and CheckLogFile, so a level or file that one reports
 * is one the other passes over.
 */
#include "devkit/loglib/LogSetup.h"

#include "devkit/loglib/DevLogger.h"
#include "devkit/loglib/PortAssigner.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace RurazeLog {

extern std::atomic<bool> g_configured;

void Configure(const LogConfig& config)
{
    DevLogger::Get().Apply(config);
    // Set after Apply, so that the flag never announces a first configuration whose settings are
    // not in place yet.
    g_configured.store(true, std::memory_order_release);
}

bool ConfigureFromEnvironment(const LogConfig& fallback)
{
    LogConfig config = fallback;
    const char* level = std::getenv("RURAZE_LOG_LEVEL");
    const char* file = std::getenv("RURAZE_LOG_FILE");
    const char* toStderr = std::getenv("RURAZE_LOG_STDERR");
    // RURAZE_LOG_STDERR alone does not configure; it only adjusts a set-up that one of the other
    // two asked for.
    if (!level && !file)
        return false;
    if (level) {
        if (auto parsed = ParseLevel(level))
            config.level = *parsed;
    }
    if (file && CheckLogFile(file, nullptr))
        config.file = file;
    if (toStderr && (std::string_view(toStderr) == "0" || std::string_view(toStderr) == "1"))
        config.toStderr = std::string_view(toStderr) == "1";
    Configure(config);
    return true;
}

std::string EnvironmentProblem()
{
    // Checked in the order level, file, stderr; only the first problem is returned.
    if (const char* level = std::getenv("RURAZE_LOG_LEVEL"); level && !ParseLevel(level))
        return std::string("RURAZE_LOG_LEVEL '") + level +
               "' is no log level (trace, debug, info, warn, error or off)";
    if (const char* file = std::getenv("RURAZE_LOG_FILE")) {
        std::string error;
        if (!CheckLogFile(file, &error))
            return "RURAZE_LOG_FILE: " + error;
    }
    if (const char* toStderr = std::getenv("RURAZE_LOG_STDERR");
        toStderr && std::string_view(toStderr) != "0" && std::string_view(toStderr) != "1")
        return std::string("RURAZE_LOG_STDERR '") + toStderr + "' is 0 (no log on stderr) or 1";
    return {};
}

bool CheckLogFile(const std::string& path, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "cannot write the log file '" + path + "': " + why;
        return false;
    };
    if (path.empty())
        return fail("the path is empty");
    const std::filesystem::path file(path);
    // A bare name such as "dev.log" has no parent path, so the current folder is checked instead.
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec))
        return fail("the folder '" + folder.string() + "' does not exist");
    if (!std::filesystem::is_directory(folder, ec))
        return fail("'" + folder.string() + "' is not a folder");
    if (std::filesystem::is_directory(file, ec))
        return fail("it is a folder");
    // Cleared so that a value left by an earlier call is not reported as the reason the open
    // failed.
    errno = 0;
    // Append mode keeps the content of an existing log while testing that it can be written.
    std::ofstream probe(file, std::ios::out | std::ios::app);
    if (!probe)
        return fail(errno != 0 ? std::generic_category().message(errno) : "it does not open for writing");
    return true;
}

void Shutdown()
{
    // Lowered before the flush, so new callers stop getting the logger first, unless g_captures is
    // still above zero.
    g_configured.store(false, std::memory_order_release);
    DevLogger::Get().Flush();
}

std::optional<Level> ParseLevel(std::string_view text)
{
    static constexpr std::pair<std::string_view, Level> kNames[] = {
        {"trace", Level::Trace}, {"debug", Level::Debug}, {"info", Level::Info},
        {"warn", Level::Warn},   {"error", Level::Error}, {"off", Level::Off},
    };
    // The match is exact and case-sensitive: "info" parses, "Info" gives nullopt.
    for (auto [name, level] : kNames) {
        if (text == name)
            return level;
    }
    return std::nullopt;
}

const char* LevelName(Level level)
{
    switch (level) {
    case Level::Trace:
        return "trace";
    case Level::Debug:
        return "debug";
    case Level::Info:
        return "info";
    case Level::Warn:
        return "warn";
    case Level::Error:
        return "error";
    case Level::Off:
        return "off";
    }
    // Reached only by a value outside the enumerators, such as one cast from 9.
    return "off";
}

void SetPortRange(int first, int last)
{
    PortAssigner::Get().SetRange(first, last);
}

} // namespace RurazeLog
