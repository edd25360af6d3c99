// A business plug-in library loaded at run time, with its two entry points
// StartPlugin(name, addr) and StopPlugin(): the one loader of the kit's host,
// its demo and the plug-in's end-to-end tests.
//
// Not thread safe; the host calls it from one thread, as the platform does.
#pragma once

#include "os/SharedLibrary.h"

#include <string>

namespace RurazeDevkit {

class PluginLibrary
{
public:
    PluginLibrary() = default;
    // Stops a started plug-in, then unloads.
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads the library and finds both exports; false with a readable reason
    // for a missing file, a library that does not load, or a missing export.
    bool Load(const std::string& path, std::string* error);
    bool IsLoaded() const { return m_library.IsLoaded(); }

    int Start(const std::string& name, const std::string& address);
    // Stops when started; returns StopPlugin's value (0 when not started).
    int Stop();

    // The two exports called as they are, without the bookkeeping of Start
    // and Stop, for a caller that must call them in any order (a test of
    // StopPlugin before StartPlugin, say). Loaded libraries only.
    int StartPlugin(const char* name, const char* address) const { return m_start(name, address); }
    int StopPlugin() const { return m_stop(); }
    // Stops, then unloads.
    void Unload();

private:
    using StartFn = int (*)(const char*, const char*);
    using StopFn = int (*)();

    os::SharedLibrary m_library;
    StartFn m_start = nullptr;
    StopFn m_stop = nullptr;
    bool m_started = false;
};

} // namespace RurazeDevkit
