// The levels of the host's logging library, in the order of its gates.
#pragma once

namespace ZivovaZeruz {

enum class LogLevel
{
    Trace,
    Debug,
    Info,
    Warn,
    Error
};

} // namespace ZivovaZeruz
