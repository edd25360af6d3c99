// The plug-in's one handle to a trace scope that the host's library opened.
// The library hands out a shared handle to its cover; this holds that handle
// in the library's own layout and drops it exactly once, when the scope ends.
#pragma once

#include "framework/log/detail/CoverStorage.h"

namespace ZivovaZeruz {

namespace detail {
class LogAbi;
}

// Stays where it was opened: the handle lives in the library's layout, which
// only the library's own code may move.
class HostCover
{
public:
    HostCover() = default;
    ~HostCover() { Drop(); }
    HostCover(const HostCover&) = delete;
    HostCover& operator=(const HostCover&) = delete;

    explicit operator bool() const noexcept { return m_abi != nullptr; }

    void SetEndMessage(const char* text) noexcept;
    void SetEndPosition(const char* unit, const char* function, int line) noexcept;
    // Drops the handle; the library closes the scope when its last one goes.
    void Drop() noexcept;

private:
    friend class HostLog;

    const detail::LogAbi* m_abi = nullptr;
    detail::CoverStorage m_storage{};
};

} // namespace ZivovaZeruz
