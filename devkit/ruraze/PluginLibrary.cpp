/*
 * Owns one dynamically loaded plug-in and the two entry points looked up in it. Load fills the
 * handle and both function pointers together or leaves them untouched; Start and Stop call through
 * them, and a flag pairs each stop with an earlier start. Unload stops before closing, and the
 * destructor relies on it.
 */
#include "devkit/ruraze/PluginLibrary.h"

#include "framework/log/Log.h"

#include <dlfcn.h>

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
    // Clears an older error text, so that the one read after a failed dlopen belongs to that call.
    dlerror();
    // A path without a slash would make dlopen search the library path.
    std::string target = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
    // plug-in's symbols from resolving references in libraries loaded later.
    void* handle = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        *error = "cannot load '" + path + "': " + (why ? why : "unknown reason");
        return false;
    }
    auto start = reinterpret_cast<StartFn>(dlsym(handle, "StartPlugin"));
    auto stop = reinterpret_cast<StopFn>(dlsym(handle, "StopPlugin"));
    if (!start || !stop) {
        std::string missing = !start && !stop ? "StartPlugin and StopPlugin"
                              : !start        ? "StartPlugin"
                                              : "StopPlugin";
        *error = "'" + path + "' is no business plug-in: it does not export " + missing;
        dlclose(handle);
        return false;
    }
    m_handle = handle;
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
    // Set before the call and whatever it returns, so StopPlugin follows even a start that
    // reported failure.
    m_started = true;
    return m_start(name.c_str(), address.c_str());
}

int PluginLibrary::Stop()
{
    ZZ_TRACE_SCOPE("RurazeDevkit::PluginLibrary::Stop");
    if (!m_started || !m_stop)
        return 0;
    // Cleared first, so a second Stop, such as the one inside Unload, returns 0 without calling
    // the plug-in again.
    m_started = false;
    return m_stop();
}

void PluginLibrary::Unload()
{
    // Has to come before dlclose, because m_stop points into the library's code.
    Stop();
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
    m_start = nullptr;
    m_stop = nullptr;
}

} // namespace RurazeDevkit
