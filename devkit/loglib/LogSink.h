// What the development logger hands its records to besides its outputs: the
// captures of the tests.
#pragma once

#include "devkit/loglib/LogConfig.h"
#include "devkit/loglib/LogRecord.h"
#include "host/LogLibrary.h"

namespace RurazeLog {

class LOGLIBRARY_API LogSink
{
public:
    virtual ~LogSink() = default;
    // The lowest level the sink takes; the logger's own level is lowered to
    // it while the sink is added.
    virtual Level SinkLevel() const = 0;
    // Called by the logger, under its lock, for each record at SinkLevel or
    // above.
    virtual void Append(LogRecord record) = 0;
};

} // namespace RurazeLog
