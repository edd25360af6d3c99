#include "devkit/loglib/LogSetup.h"

#include "devkit/loglib/DevLogger.h"
#include "devkit/loglib/PortAssigner.h"

#include <cstdlib>
#include <string>

namespace RurazeLog {

extern std::atomic<bool> g_configured;

void Configure(const LogConfig& config)
{
    DevLogger::Get().Apply(config);
    g_configured.store(true, std::memory_order_release);
}

bool ConfigureFromEnvironment(const LogConfig& fallback)
{
    LogConfig config = fallback;
    const char* level = std::getenv("RURAZE_LOG_LEVEL");
    const char* file = std::getenv("RURAZE_LOG_FILE");
    const char* toStderr = std::getenv("RURAZE_LOG_STDERR");
    if (!level && !file)
        return false;
    if (level) {
        if (auto parsed = ParseLevel(level))
            config.level = *parsed;
    }
    if (file)
        config.file = file;
    if (toStderr)
        config.toStderr = std::string(toStderr) != "0";
    Configure(config);
    return true;
}

void Shutdown()
{
    g_configured.store(false, std::memory_order_release);
    DevLogger::Get().Flush();
}

std::optional<Level> ParseLevel(std::string_view text)
{
    static constexpr std::pair<std::string_view, Level> kNames[] = {
        {"trace", Level::Trace}, {"debug", Level::Debug}, {"info", Level::Info},
        {"warn", Level::Warn},   {"error", Level::Error}, {"off", Level::Off},
    };
    for (auto [name, level] : kNames) {
        if (text == name)
            return level;
    }
    return std::nullopt;
}

const char* LevelName(Level level)
{
    switch (level) {
    case Level::Trace: return "trace";
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warn: return "warn";
    case Level::Error: return "error";
    case Level::Off: return "off";
    }
    return "off";
}

void SetPortRange(int first, int last)
{
    PortAssigner::Get().SetRange(first, last);
}

} // namespace RurazeLog
