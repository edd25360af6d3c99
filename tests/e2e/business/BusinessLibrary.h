// The built plug-in library loaded at run time the way a host loads it
// (dlopen with RTLD_LOCAL, LoadLibrary), with its two entry points. Unloads
// in the destructor.
#pragma once

#include "os/SharedLibrary.h"

#include <string>

namespace RurazeBusinessTest {

class BusinessLibrary
{
public:
    // Loads the library at path; IsLoaded() and Error() tell the outcome.
    explicit BusinessLibrary(const std::string& path);
    ~BusinessLibrary();
    BusinessLibrary(const BusinessLibrary&) = delete;
    BusinessLibrary& operator=(const BusinessLibrary&) = delete;

    bool IsLoaded() const { return m_library.IsLoaded() && m_start != nullptr && m_stop != nullptr; }
    const std::string& Error() const { return m_error; }

    int StartPlugin(const char* name, const char* addr) const { return m_start(name, addr); }
    int StopPlugin() const { return m_stop(); }

    // Unloads now; the library is gone from the process afterwards unless
    // something else keeps it loaded.
    void Unload();

    // Whether the library at path is still mapped into the process.
    static bool IsResident(const std::string& path);

    // The built library (set by the build).
    static std::string BuiltPath();

private:
    using StartFn = int (*)(const char*, const char*);
    using StopFn = int (*)();

    os::SharedLibrary m_library;
    StartFn m_start = nullptr;
    StopFn m_stop = nullptr;
    std::string m_error;
};

} // namespace RurazeBusinessTest
