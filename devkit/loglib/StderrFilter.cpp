/*
 * Defines the filter's destructor and forwards a filter's installation to the DevLogger singleton.
 */
#include "devkit/loglib/StderrFilter.h"

#include "devkit/loglib/DevLogger.h"

namespace RurazeLog {

StderrFilter::~StderrFilter() = default;

void SetStderrFilter(StderrFilter* filter)
{
    DevLogger::Get().SetStderrFilter(filter);
}

} // namespace RurazeLog
