#include "framework/transport/PayloadQueue.h"

#include <utility>

namespace ZivovaZeruz {

void PayloadQueue::Push(std::string&& payload)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_queued.push_back(std::move(payload));
        wake = m_waiters > 0;
    }
    // A reader that is busy finds the payload when it next looks; a notify
    // would only cost the strand a futex call.
    if (wake)
        m_changed.notify_one();
}

std::optional<std::string> PayloadQueue::Pop(std::chrono::milliseconds wait)
{
    std::lock_guard readerLock(m_readerMutex);
    if (m_taken.empty()) {
        std::unique_lock lock(m_mutex);
        ++m_waiters;
        m_changed.wait_for(lock, wait, [this] { return !m_queued.empty() || m_waitsEnded; });
        --m_waiters;
        m_taken.swap(m_queued);
    }
    if (m_taken.empty())
        return std::nullopt;
    std::string payload = std::move(m_taken.front());
    m_taken.pop_front();
    return payload;
}

void PayloadQueue::EndWaits()
{
    {
        std::lock_guard lock(m_mutex);
        m_waitsEnded = true;
    }
    m_changed.notify_all();
}

} // namespace ZivovaZeruz
