#include "framework/log/detail/HostLogBinding.h"

#include "framework/log/detail/GnuLogAbi.h"
#include "framework/log/detail/MsvcLogAbi.h"

#if defined(_WIN32)
#include "os/DebugOutput.h"
#include "os/ProcessLibrary.h"

#include <optional>
#endif

namespace ZivovaZeruz::detail {

namespace {

#if defined(_WIN32)

constexpr const char* kLibraryName = "LogLibrary.dll";
constexpr const char* kMsvcInstance = "?Instance@Log4@@SAPAV1@XZ";
constexpr const char* kGnuInstance = "_ZN4Log48InstanceEv";

// The library found and the way to call it, kept until Release.
struct FoundLibrary
{
    os::ProcessLibrary library;
#if defined(ZZ_MSVC_LOG_ABI)
    std::optional<MsvcLogAbi> msvc;
#endif
    std::optional<GnuLogAbi> gnu;
    bool toldNoLogger = false;
};

FoundLibrary& Found()
{
    static FoundLibrary found;
    return found;
}

// Said once per binding, to an attached debugger: the host's log is the
// thing that is missing, so it cannot go there.
void TellNoLogger(FoundLibrary& found, const wchar_t* text)
{
    if (found.toldNoLogger)
        return;
    found.toldNoLogger = true;
    os::DebugOutput(text);
}

#endif

} // namespace

HostLogBinding& HostLogBinding::Process() noexcept
{
    static HostLogBinding binding;
    return binding;
}

const LogAbi* HostLogBinding::Bind() noexcept
{
    try {
        std::lock_guard lock(m_mutex);
        if (m_bound.load(std::memory_order_relaxed))
            return m_abi;
#if !defined(_WIN32)
        static GnuLogAbi linked(&Log4::Instance);
        m_abi = &linked;
        m_assignPort = &::AssignPort;
#else
        FoundLibrary& found = Found();
        m_abi = nullptr;
        m_assignPort = nullptr;
        if (!found.library.Find(kLibraryName)) {
            TellNoLogger(found, L"RUrazeBusiness: no LogLibrary.dll in the process or on its search path; "
                                L"nothing is logged.\n");
        } else {
#if defined(ZZ_MSVC_LOG_ABI)
            if (auto instance = found.library.Symbol<MsvcLogAbi::InstanceFunction>(kMsvcInstance)) {
                found.msvc.emplace(instance);
                m_abi = &*found.msvc;
            }
#endif
            if (!m_abi) {
                if (auto instance = found.library.Symbol<GnuLogAbi::InstanceFunction>(kGnuInstance)) {
                    found.gnu.emplace(instance);
                    m_abi = &*found.gnu;
                }
            }
            if (!m_abi)
                TellNoLogger(found,
                             L"RUrazeBusiness: LogLibrary.dll exports no Log4::Instance() of Visual C++ "
                             L"or GNU; nothing is logged.\n");
            m_assignPort = found.library.Symbol<int (*)()>("AssignPort");
        }
#endif
        m_bound.store(true, std::memory_order_release);
        return m_abi;
    } catch (...) {
        return nullptr;
    }
}

int HostLogBinding::AssignPort() noexcept
{
    Abi();
    if (!m_assignPort)
        return 0;
    try {
        return m_assignPort();
    } catch (...) {
        return 0;
    }
}

void HostLogBinding::Release() noexcept
{
#if defined(_WIN32)
    try {
        std::lock_guard lock(m_mutex);
        FoundLibrary& found = Found();
        m_bound.store(false, std::memory_order_release);
        m_abi = nullptr;
        m_assignPort = nullptr;
#if defined(ZZ_MSVC_LOG_ABI)
        found.msvc.reset();
#endif
        found.gnu.reset();
        found.toldNoLogger = false;
        found.library.Release();
    } catch (...) {
    }
#endif
}

} // namespace ZivovaZeruz::detail
