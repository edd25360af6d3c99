// What the development logger is set to: the level and the outputs.
#pragma once

#include <string>

namespace RurazeLog {

enum class Level
{
    Trace = 0,
    Debug,
    Info,
    Warn,
    Error,
    Off
};

struct LogConfig
{
    Level level = Level::Info;
    bool toStderr = true;
    std::string file; // empty: no file output
};

} // namespace RurazeLog
