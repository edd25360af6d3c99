// Set-up of the development stand-in of the host's logging library. A real
// host configures its own library its own way; the devkit tools and the tests
// call these functions. Until Configure (or ConfigureFromEnvironment with a
// level set) runs, Log4::Instance() is null and nothing is logged.
#pragma once

#include "devkit/loglib/LogConfig.h"
#include "host/LogLibrary.h"

#include <optional>
#include <string>
#include <string_view>

namespace RurazeLog {

// Makes Log4::Instance() non-null with these settings. May be called again to
// change them; thread safe.
LOGLIBRARY_API void Configure(const LogConfig& config);

// Reads RURAZE_LOG_LEVEL (trace, debug, info, warn, error, off),
// RURAZE_LOG_FILE (a path) and RURAZE_LOG_STDERR (0 to silence stderr, 1).
// Configures only when RURAZE_LOG_LEVEL or RURAZE_LOG_FILE is set, starting
// from `fallback`; returns whether it configured. A value that
// EnvironmentProblem refuses keeps the fallback's setting: a tool checks
// EnvironmentProblem first and stops on a bad one.
LOGLIBRARY_API bool ConfigureFromEnvironment(const LogConfig& fallback = {});

// What is wrong with RURAZE_LOG_LEVEL, RURAZE_LOG_FILE or RURAZE_LOG_STDERR,
// one sentence naming the variable and its value; "" when each is unset or
// valid.
LOGLIBRARY_API std::string EnvironmentProblem();

// Whether `path` can take a log file: its folder exists (no folder is made)
// and the file opens for appending (it is created, empty, when it did not
// exist). False with the reason otherwise.
LOGLIBRARY_API bool CheckLogFile(const std::string& path, std::string* error);

// Makes Log4::Instance() null again and flushes the outputs.
LOGLIBRARY_API void Shutdown();

LOGLIBRARY_API std::optional<Level> ParseLevel(std::string_view text);
LOGLIBRARY_API const char* LevelName(Level level);

// AssignPort hands out ports from [first, last] in turn, starting at `first`.
LOGLIBRARY_API void SetPortRange(int first, int last);

// Sets the range for one scope and puts the default back when it ends.
class PortRangeGuard
{
public:
    PortRangeGuard(int first, int last) { SetPortRange(first, last); }
    ~PortRangeGuard() { SetPortRange(20000, 32000); }
    PortRangeGuard(const PortRangeGuard&) = delete;
    PortRangeGuard& operator=(const PortRangeGuard&) = delete;
};

} // namespace RurazeLog
