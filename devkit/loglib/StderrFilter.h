// What a tool may put between the development logger and its standard error
// output: a filter that keeps some records off the console. The file output
// and the captures still get every record, so a tool can sum up a line that
// repeats on the console while the log file keeps each one.
#pragma once

#include "devkit/loglib/LogRecord.h"
#include "host/LogLibrary.h"

namespace RurazeLog {

class LOGLIBRARY_API StderrFilter
{
public:
    // Out of line, so that the library holds the class's virtual table and
    // a filter of a tool outside it links on Windows too.
    virtual ~StderrFilter();
    // Called by the logger, under its lock, for each record that goes to the
    // standard error output (at the logger's level or above); false keeps it
    // off that output. It must not log, and throws nothing: it runs inside
    // the plug-in's log calls.
    virtual bool PassToStderr(const LogRecord& record) noexcept = 0;
};

// Puts `filter` between the logger and its standard error output; null
// takes it away. Once this returns, the filter it replaced is no longer
// called. The filter must outlive its installation.
LOGLIBRARY_API void SetStderrFilter(StderrFilter* filter);

// Installs a filter for one scope.
class StderrFilterScope
{
public:
    explicit StderrFilterScope(StderrFilter& filter) { SetStderrFilter(&filter); }
    ~StderrFilterScope() { SetStderrFilter(nullptr); }
    StderrFilterScope(const StderrFilterScope&) = delete;
    StderrFilterScope& operator=(const StderrFilterScope&) = delete;
};

} // namespace RurazeLog
