/*
 * Forwards to the kit's PluginLibrary: construction loads the library and hands over m_error for
 * the reason of a failure, destruction unloads it; residency is asked of os::SharedLibrary.
 */
#include "tests/e2e/business/BusinessLibrary.h"

#include "os/SharedLibrary.h"

namespace RurazeBusinessTest {

BusinessLibrary::BusinessLibrary(const std::string& path)
{
    m_library.Load(path, &m_error);
}

BusinessLibrary::~BusinessLibrary()
{
    Unload();
}

void BusinessLibrary::Unload()
{
    m_library.Unload();
}

bool BusinessLibrary::IsResident(const std::string& path)
{
    return os::SharedLibrary::IsResident(path);
}

std::string BusinessLibrary::BuiltPath()
{
    return RURAZE_BUSINESS_LIBRARY;
}

} // namespace RurazeBusinessTest
