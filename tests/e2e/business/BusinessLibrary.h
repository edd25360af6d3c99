// The built plug-in library loaded at run time the way a host loads it
// (dlopen with RTLD_LOCAL, LoadLibrary), with its two entry points (the kit's
// PluginLibrary), loaded on construction for a test's fixture. Unloads in the
// destructor.
#pragma once

#include "devkit/common/PluginLibrary.h"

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

    bool IsLoaded() const { return m_library.IsLoaded(); }
    const std::string& Error() const { return m_error; }

    int StartPlugin(const char* name, const char* addr) const { return m_library.StartPlugin(name, addr); }
    int StopPlugin() const { return m_library.StopPlugin(); }

    // Unloads now; the library is gone from the process afterwards unless
    // something else keeps it loaded.
    void Unload();

    // Whether the library at path is still mapped into the process.
    static bool IsResident(const std::string& path);

    // The built library (set by the build).
    static std::string BuiltPath();

private:
    RurazeDevkit::PluginLibrary m_library;
    std::string m_error;
};

} // namespace RurazeBusinessTest
