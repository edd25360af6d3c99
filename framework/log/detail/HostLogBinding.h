// Which host logging library the plug-in calls, and how. On Linux the plug-in
// links the host's libLogLibrary.so and calls it directly. On Windows the DLL
// imports nothing of it: the first time it needs the logger it finds the
// host's LogLibrary.dll among the loaded modules (or loads it, and lets it go
// again at Release), and speaks the C++ ABI whose Log4::Instance() it
// exports, Visual C++'s first, then GNU's. A library with neither means no
// logger: nothing is logged and nothing else changes.
#pragma once

#include "framework/log/detail/LogAbi.h"

#include <atomic>
#include <mutex>

namespace ZivovaZeruz::detail {

class HostLogBinding
{
public:
    static HostLogBinding& Process() noexcept;

    // How to call the host's library, or null when there is none.
    const LogAbi* Abi() noexcept
    {
        if (m_bound.load(std::memory_order_acquire))
            return m_abi;
        return Bind();
    }

    // The host's AssignPort(); 0 when its library has none.
    int AssignPort() noexcept;

    // Forgets the binding, and lets go of a library loaded for it; the next
    // use binds again. Called once the plug-in's threads have ended.
    void Release() noexcept;

private:
    HostLogBinding() = default;
    const LogAbi* Bind() noexcept;

    std::mutex m_mutex;
    std::atomic<bool> m_bound{false};
    const LogAbi* m_abi = nullptr;
    int (*m_assignPort)() = nullptr;
};

} // namespace ZivovaZeruz::detail
