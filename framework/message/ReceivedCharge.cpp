#include "framework/message/ReceivedCharge.h"

#include "framework/message/ThreadGiveBack.h"

#include <utility>

namespace ZivovaZeruz {

ReceivedCharge::ReceivedCharge(ReceivedCharge&& other) noexcept
    : m_account(std::move(other.m_account)), m_bytes(std::exchange(other.m_bytes, 0))
{
}

ReceivedCharge& ReceivedCharge::operator=(ReceivedCharge&& other) noexcept
{
    if (this != &other) {
        Release();
        m_account = std::move(other.m_account);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

void ReceivedCharge::Release() noexcept
{
    std::shared_ptr<ReceivedBytesAccount> account = std::move(m_account);
    const std::size_t bytes = std::exchange(m_bytes, 0);
    if (account && bytes != 0) {
        // The request is freed on this thread: its bytes count towards this
        // thread's give-back.
        ThreadGiveBack::ThisThread().Freed(bytes);
        account->Release(bytes);
    }
}

} // namespace ZivovaZeruz
