#include "framework/log/HostCover.h"

#include "framework/log/detail/LogAbi.h"

#include <utility>

namespace ZivovaZeruz {

void HostCover::SetEndMessage(const char* text) noexcept
{
    if (m_abi)
        m_abi->SetEndMessage(m_storage, text);
}

void HostCover::SetEndPosition(const char* unit, const char* function, int line) noexcept
{
    if (m_abi)
        m_abi->SetEndPosition(m_storage, unit, function, line);
}

void HostCover::Drop() noexcept
{
    if (m_abi)
        std::exchange(m_abi, nullptr)->Drop(m_storage);
}

} // namespace ZivovaZeruz
