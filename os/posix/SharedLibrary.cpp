/*
 * Wraps dlopen, dlsym and dlclose around one handle, where null means nothing is loaded. Load and
 * the destructor both go through Unload, which clears the handle so that it is not closed twice.
 */
#include "os/SharedLibrary.h"

#include <dlfcn.h>

namespace os {

namespace {

// dlopen searches the library path for a name without a slash.
std::string WithFolder(const std::string& path)
{
    return path.find('/') == std::string::npos ? "./" + path : path;
}

} // namespace

SharedLibrary::~SharedLibrary()
{
    Unload();
}

bool SharedLibrary::Load(const std::string& path, std::string* error)
{
    Unload();
    // Drops any older message, so the text read after a failure belongs to this dlopen.
    dlerror();
    m_handle = ::dlopen(WithFolder(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle)
        return true;
    const char* why = dlerror();
    *error = why ? why : "unknown reason";
    return false;
}

SharedLibrary::Function SharedLibrary::Find(const char* name) const
{
    if (!m_handle)
        return nullptr;
    return reinterpret_cast<Function>(::dlsym(m_handle, name));
}

void SharedLibrary::Unload()
{
    if (m_handle)
        ::dlclose(m_handle);
    m_handle = nullptr;
}

bool SharedLibrary::IsResident(const std::string& path)
{
    // RTLD_NOLOAD loads nothing, but a hit still adds a reference, which the dlclose below gives
    // back.
    void* handle = ::dlopen(WithFolder(path).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle);
    return true;
}

} // namespace os
