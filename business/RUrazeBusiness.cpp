#include "business/RUrazeBusiness.h"

#include "business/RUrazeAppBusinessPlugin.h"
#include "framework/log/Log.h"

#include <exception>
#include <memory>

ZZ_LOG_UNIT("RUrazeBusiness");

namespace {

// The library's one plug-in; empty while idle. Only the host's thread touches
// it, so it needs no lock. Released at the latest when the library unloads.
std::shared_ptr<RUrazeAppBusinessPlugin> g_plugin;

} // namespace

extern "C" int StartPlugin(const char* name, const char* addr)
{
    ZZ_TRACE_SCOPE("StartPlugin");
    // A null text from the host is taken as an empty one.
    const char* sstrName = name ? name : "";
    const char* sstrAddr = addr ? addr : "";
    ZZ_INFO("StartPlugin():name=%s|addr=%s", sstrName, sstrAddr);
    if (g_plugin) {
        ZZ_TRACE_CLOSE();
        return 0;
    }

    // Nothing may unwind into the host's C caller.
    try {
        g_plugin = std::make_shared<RUrazeAppBusinessPlugin>();
        g_plugin->Initialize(sstrName, sstrAddr);
        g_plugin->Start();
    } catch (const std::exception& error) {
        ZZ_ERROR("StartPlugin() failed: %s", error.what());
        g_plugin.reset();
    }
    ZZ_TRACE_CLOSE();
    return 0;
}

namespace {

void StopAndRelease()
{
    ZZ_TRACE_SCOPE("StopPlugin");
    if (!g_plugin) {
        ZZ_TRACE_CLOSE();
        return;
    }
    // Stop runs the plug-in's whole stop sequence: its threads are joined and
    // its script engine and transport released before it returns.
    try {
        g_plugin->Stop();
    } catch (const std::exception& error) {
        ZZ_ERROR("StopPlugin() failed: %s", error.what());
    }
    // The last reference: what is left of the plug-in goes here.
    g_plugin.reset();
    ZZ_TRACE_CLOSE();
}

} // namespace

extern "C" int StopPlugin()
{
    StopAndRelease();
    // After the scope has closed: a logging library that the plug-in loaded
    // itself goes with it.
    ZivovaZeruz::ReleaseHostLog();
    return 0;
}
