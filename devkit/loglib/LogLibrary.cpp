// The exported entry points of the stand-in library.
#include "devkit/loglib/DevLogger.h"
#include "devkit/loglib/PortAssigner.h"

namespace RurazeLog {
std::atomic<bool> g_configured{false};
std::atomic<int> g_captures{0};
} // namespace RurazeLog

ClosedCover::~ClosedCover() = default;
Log4::~Log4() = default;

Log4* Log4::Instance()
{
    // The acquire load pairs with the release store in Configure, so a thread that sees true also
    // sees the settings applied before it. A positive g_captures is enough without Configure.
    if (RurazeLog::g_configured.load(std::memory_order_acquire) ||
        RurazeLog::g_captures.load(std::memory_order_acquire) > 0)
        return &RurazeLog::DevLogger::Get();
    return nullptr;
}

extern "C" int AssignPort()
{
    return RurazeLog::PortAssigner::Get().Next();
}
