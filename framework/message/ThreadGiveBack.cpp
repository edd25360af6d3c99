#include "framework/message/ThreadGiveBack.h"

#include "os/FreeMemory.h"

namespace ZivovaZeruz {

ThreadGiveBack::ThreadGiveBack(GiveBack giveBack) noexcept
    : m_giveBack(giveBack ? giveBack : &os::GiveBackFreeMemory)
{
}

ThreadGiveBack& ThreadGiveBack::ThisThread() noexcept
{
    // Trivially destructible: a thread's last frees, after its own objects
    // are gone, still find it.
    static thread_local ThreadGiveBack own;
    return own;
}

void ThreadGiveBack::Freed(std::size_t bytes) noexcept
{
    m_freed += bytes;
}

bool ThreadGiveBack::AtParkPoint(Clock::time_point now) noexcept
{
    if (m_freed < kAfterFreed || UntilDue(now))
        return false;
    m_giveBack();
    m_freed = 0;
    m_last = now;
    return true;
}

std::optional<std::chrono::milliseconds> ThreadGiveBack::UntilDue(Clock::time_point now) const noexcept
{
    if (m_freed < kAfterFreed || !m_last || now - *m_last >= kAtMostEvery)
        return std::nullopt;
    // Rounded up, so that a park this long ends with the give-back due.
    const auto left = kAtMostEvery - (now - *m_last);
    return std::chrono::ceil<std::chrono::milliseconds>(left);
}

} // namespace ZivovaZeruz
