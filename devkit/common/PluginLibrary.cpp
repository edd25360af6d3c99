/*
 * Holds a shared library's two entry points and a started flag, through which Stop and Unload see
 * to it that a started plug-in is stopped before its code goes.
 */
#include "devkit/common/PluginLibrary.h"

#include "framework/log/Log.h"

#include <filesystem>

namespace RurazeDevkit {

ZZ_LOG_UNIT("PluginLibrary");

PluginLibrary::~PluginLibrary()
{
    Unload();
}

bool PluginLibrary::Load(const std::string& path, std::string* error)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::PluginLibrary::Load");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        *error = "no plug-in library at '" + path + "'";
        return false;
    }
    if (!m_library.Load(path, error)) {
        *error = "cannot load '" + path + "': " + *error;
        return false;
    }
    auto start = m_library.Find<StartFn>("StartPlugin");
    auto stop = m_library.Find<StopFn>("StopPlugin");
    if (!start || !stop) {
        std::string missing = !start && !stop ? "StartPlugin and StopPlugin"
                              : !start        ? "StartPlugin"
                                              : "StopPlugin";
        *error = "'" + path + "' is no business plug-in: it does not export " + missing;
        m_library.Unload();
        return false;
    }
    // Stored once both are found, so a library lacking one leaves no half-set pair.
    m_start = start;
    m_stop = stop;
    ZZ_TRACE_END_BOOL(true);
    return true;
}

int PluginLibrary::Start(const std::string& name, const std::string& address)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::PluginLibrary::Start");
    if (!m_start)
        return -1;
    // Set before the call, so Stop still calls the plug-in's stop function when its start reports
    // failure.
    m_started = true;
    return m_start(name.c_str(), address.c_str());
}

int PluginLibrary::Stop()
{
    ZZ_TRACE_SCOPE("RurazeDevkit::PluginLibrary::Stop");
    if (!m_started || !m_stop)
        return 0;
    // Cleared first: a second Stop returns 0 without calling in again.
    m_started = false;
    return m_stop();
}

void PluginLibrary::Unload()
{
    // The stop function lies in the library, so it has to run before the unload; the pointers
    // would dangle afterwards.
    Stop();
    m_library.Unload();
    m_start = nullptr;
    m_stop = nullptr;
}

} // namespace RurazeDevkit
