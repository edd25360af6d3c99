// One record of the development logger: a line, or a trace scope's begin or
// end.
#pragma once

#include "devkit/loglib/LogConfig.h"

#include <string>

namespace RurazeLog {

struct LogRecord
{
    enum class Kind
    {
        Line,
        TraceBegin,
        TraceEnd
    };
    Kind kind = Kind::Line;
    Level level = Level::Info;
    std::string unit;
    std::string function;
    int line = 0;
    std::string text; // the formatted message; for TraceEnd the end message
};

} // namespace RurazeLog
