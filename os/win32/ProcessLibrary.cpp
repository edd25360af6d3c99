#include "os/ProcessLibrary.h"

#include <windows.h>

namespace os {

bool ProcessLibrary::Find(const char* fileName)
{
    Release();
    if (HMODULE held = ::GetModuleHandleA(fileName)) {
        m_handle = held;
        return true;
    }
    if (HMODULE loaded = ::LoadLibraryA(fileName)) {
        m_handle = loaded;
        m_loaded = true;
        return true;
    }
    return false;
}

ProcessLibrary::Function ProcessLibrary::Symbol(const char* name) const
{
    if (!m_handle)
        return nullptr;
    return reinterpret_cast<Function>(::GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

void ProcessLibrary::Release()
{
    if (m_handle && m_loaded)
        ::FreeLibrary(static_cast<HMODULE>(m_handle));
    m_handle = nullptr;
    m_loaded = false;
}

} // namespace os
