/*
 * Holds at most one loaded Windows module: loading releases the one held before, finding looks up
 * an exported function in it, and unloading or destruction gives it back. Load and the residency
 * check resolve a path the same way, so both name the same file.
 */
#include "os/SharedLibrary.h"

#include <windows.h>

#include <filesystem>

namespace os {

namespace {

// LoadLibrary searches the system's folders for a name without a folder.
std::string Resolved(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    // On failure absolute() yields an empty path; the path then stays as given.
    return absolute.empty() ? path : absolute.make_preferred().string();
}

std::string SystemMessage(DWORD error)
{
    char* text = nullptr;
    // With ALLOCATE_BUFFER the call stores a pointer to its own buffer in text, which LocalFree
    // must release.
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                        FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : std::string();
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return "error " + std::to_string(error) + (message.empty() ? "" : ": " + message);
}

} // namespace

SharedLibrary::~SharedLibrary()
{
    Unload();
}

bool SharedLibrary::Load(const std::string& path, std::string* error)
{
    Unload();
    HMODULE module = ::LoadLibraryA(Resolved(path).c_str());
    if (module) {
        m_handle = module;
        return true;
    }
    *error = SystemMessage(::GetLastError());
    return false;
}

SharedLibrary::Function SharedLibrary::Find(const char* name) const
{
    if (!m_handle)
        return nullptr;
    return reinterpret_cast<Function>(::GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

void SharedLibrary::Unload()
{
    if (m_handle)
        ::FreeLibrary(static_cast<HMODULE>(m_handle));
    m_handle = nullptr;
}

bool SharedLibrary::IsResident(const std::string& path)
{
    // GetModuleHandle takes no reference, so asking does not keep the library loaded.
    return ::GetModuleHandleA(Resolved(path).c_str()) != nullptr;
}

} // namespace os
