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
    std::unique_lock lock(m_mutex);
    if (m_set.exchange(true, std::memory_order_acq_rel))
        return;
    m_wake.notify_all();
    RunSubscribers(lock);
}

// One callback at a time, each taken out of the map first, so that a callback
// that resets its own or another subscription finds the map consistent. The
// lock is released around each call.
void StopFlag::RunSubscribers(std::unique_lock<std::mutex>& lock)
{
    m_dispatcher = std::this_thread::get_id();
    while (!m_subscribers.empty()) {
        auto node = m_subscribers.extract(m_subscribers.begin());
        m_running = node.key();
        lock.unlock();
        try {
            node.mapped()();
        } catch (...) {
            // A subscriber that raised must not cost the others their wake-up.
        }
        lock.lock();
        m_running = 0;
        m_wake.notify_all(); // a Reset waiting for this callback may return
    }
    m_dispatcher = std::thread::id();
}

bool StopFlag::SleepFor(std::chrono::milliseconds duration) const
{
    std::unique_lock lock(m_mutex);
    return m_wake.wait_for(lock, duration, [this] { return IsSet(); });
}

StopFlag::Subscription StopFlag::Subscribe(std::function<void()> onSet)
{
    {
        std::lock_guard lock(m_mutex);
        if (!IsSet()) {
            std::uint64_t id = m_nextId++;
            m_subscribers.emplace(id, std::move(onSet));
            return Subscription(this, id);
        }
    }
    onSet();
    return {};
}

void StopFlag::Unsubscribe(std::uint64_t id)
{
    std::unique_lock lock(m_mutex);
    if (m_subscribers.erase(id) > 0)
        return;
    // From a callback on the dispatching thread: waiting would wait for itself.
    if (m_dispatcher == std::this_thread::get_id())
        return;
    m_wake.wait(lock, [this, id] { return m_running != id; });
}

} // namespace ZivovaZeruz
