#include "framework/transport/StopFlag.h"

#include <utility>

namespace ZivovaZeruz {

StopFlag::Subscription::Subscription(Subscription&& other) noexcept
    : m_flag(std::exchange(other.m_flag, nullptr)), m_id(std::exchange(other.m_id, 0))
{
}

StopFlag::Subscription& StopFlag::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_flag = std::exchange(other.m_flag, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

StopFlag::Subscription::~Subscription()
{
    Reset();
}

void StopFlag::Subscription::Reset()
{
    if (m_flag)
        m_flag->Unsubscribe(m_id);
    m_flag = nullptr;
    m_id = 0;
}

void StopFlag::Set()
{
    std::lock_guard lock(m_mutex);
    if (m_set.exchange(true, std::memory_order_acq_rel))
        return;
    m_wake.notify_all();
    for (auto& [id, onSet] : m_subscribers)
        onSet();
}

bool StopFlag::SleepFor(std::chrono::milliseconds duration) const
{
    std::unique_lock lock(m_mutex);
    return m_wake.wait_for(lock, duration, [this] { return IsSet(); });
}

StopFlag::Subscription StopFlag::Subscribe(std::function<void()> onSet)
{
    std::lock_guard lock(m_mutex);
    if (IsSet()) {
        onSet();
        return {};
    }
    std::uint64_t id = m_nextId++;
    m_subscribers.emplace(id, std::move(onSet));
    return Subscription(this, id);
}

void StopFlag::Unsubscribe(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    m_subscribers.erase(id);
}

} // namespace ZivovaZeruz
