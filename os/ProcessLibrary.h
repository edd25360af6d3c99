// A library of the host process found by its file name: the one the process
// has loaded already, or else the one the system's search for that name
// finds, loaded then and let go again by Release. Not thread safe: one owner
// uses it.
#pragma once

namespace os {

class ProcessLibrary
{
public:
    using Function = void (*)();

    ProcessLibrary() = default;
    ~ProcessLibrary() { Release(); }
    ProcessLibrary(const ProcessLibrary&) = delete;
    ProcessLibrary& operator=(const ProcessLibrary&) = delete;

    // True when the process holds a library of that name or could load one.
    bool Find(const char* fileName);
    bool IsFound() const { return m_handle != nullptr; }
    // Whether Find loaded it (rather than found it loaded).
    bool LoadedByFind() const { return m_loaded; }

    // The exported symbol `name`, or null.
    Function Symbol(const char* name) const;
    template <class Fn> Fn Symbol(const char* name) const { return reinterpret_cast<Fn>(Symbol(name)); }

    // Forgets the library; one that Find loaded is unloaded.
    void Release();

private:
    void* m_handle = nullptr;
    bool m_loaded = false;
};

} // namespace os
