// A shared library loaded at run time (dlopen / LoadLibrary), unloaded when
// the object goes. Not thread safe: one owner uses it.
#pragma once

#include <string>

namespace os {

class SharedLibrary
{
public:
    // The type a found function is handed out as; cast it to its own type.
    using Function = void (*)();

    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads the library at `path` (a path without a folder means the current
    // folder, never the system's search path); false with the system's
    // reason in `error` otherwise. A loaded library is unloaded first.
    bool Load(const std::string& path, std::string* error);
    bool IsLoaded() const { return m_handle != nullptr; }

    // The exported function `name`, or null.
    Function Find(const char* name) const;
    template <class Fn> Fn Find(const char* name) const { return reinterpret_cast<Fn>(Find(name)); }

    // Unloads now; the library leaves the process unless something else
    // still holds it.
    void Unload();

    // Whether the library at `path` is loaded into this process.
    static bool IsResident(const std::string& path);

private:
    void* m_handle = nullptr;
};

} // namespace os
