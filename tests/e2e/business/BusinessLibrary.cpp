#include "tests/e2e/business/BusinessLibrary.h"

#include <dlfcn.h>

namespace BusinessTest {

BusinessLibrary::BusinessLibrary(const std::string& path)
{
    dlerror();
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        m_error = why ? why : "dlopen failed";
        return;
    }
    m_start = reinterpret_cast<StartFn>(dlsym(m_handle, "StartPlugin"));
    m_stop = reinterpret_cast<StopFn>(dlsym(m_handle, "StopPlugin"));
    if (!m_start || !m_stop)
        m_error = "StartPlugin or StopPlugin is not exported";
}

BusinessLibrary::~BusinessLibrary()
{
    Unload();
}

void BusinessLibrary::Unload()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
    m_start = nullptr;
    m_stop = nullptr;
}

bool BusinessLibrary::IsResident(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

std::string BusinessLibrary::BuiltPath()
{
    return RURAZE_BUSINESS_LIBRARY;
}

} // namespace BusinessTest
