#include "tests/e2e/business/BusinessLibrary.h"

namespace RurazeBusinessTest {

BusinessLibrary::BusinessLibrary(const std::string& path)
{
    if (!m_library.Load(path, &m_error))
        return;
    m_start = m_library.Find<StartFn>("StartPlugin");
    m_stop = m_library.Find<StopFn>("StopPlugin");
    if (!m_start || !m_stop)
        m_error = "StartPlugin or StopPlugin is not exported";
}

BusinessLibrary::~BusinessLibrary()
{
    Unload();
}

void BusinessLibrary::Unload()
{
    m_library.Unload();
    m_start = nullptr;
    m_stop = nullptr;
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
