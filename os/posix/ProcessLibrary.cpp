#include "os/ProcessLibrary.h"

#include <dlfcn.h>

namespace os {

bool ProcessLibrary::Find(const char* fileName)
{
    Release();
    // RTLD_NOLOAD hands out a reference to a library already loaded, so both
    // handles are closed again.
    if (void* held = ::dlopen(fileName, RTLD_NOW | RTLD_NOLOAD)) {
        m_handle = held;
        return true;
    }
    if (void* loaded = ::dlopen(fileName, RTLD_NOW)) {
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
    return reinterpret_cast<Function>(::dlsym(m_handle, name));
}

void ProcessLibrary::Release()
{
    if (m_handle)
        ::dlclose(m_handle);
    m_handle = nullptr;
    m_loaded = false;
}

} // namespace os
