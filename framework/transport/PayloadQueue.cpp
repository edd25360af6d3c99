#include "framework/transport/PayloadQueue.h"

#include <utility>

namespace ZivovaZeruz {

void PayloadQueue::Push(RecordBytes&& payload)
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

std::optional<RecordBytes> PayloadQueue::Pop(std::optional<std::chrono::milliseconds> wait)
{
    std::lock_guard readerLock(m_readerMutex);
    if (m_taken.empty()) {
        std::unique_lock lock(m_mutex);
        ++m_waiters;
        const auto ready = [this] { return !m_queued.empty() || m_waitsEnded || m_woken; };
        if (wait)
            m_changed.wait_for(lock, *wait, ready);
        else
            m_changed.wait(lock, ready);
        --m_waiters;
        m_woken = false;
        m_taken.swap(m_queued);
    }
    if (m_taken.empty())
        return std::nullopt;
    RecordBytes payload = std::move(m_taken.front());
    m_taken.pop_front();
    return payload;
}

void PayloadQueue::Wake()
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
        wake = m_waiters > 0;
    }
    if (wake)
        m_changed.notify_all();
}

void PayloadQueue::EndWaits()
{
    {
        std::lock_guard lock(m_mutex);
        m_waitsEnded = true;
    }
    m_changed.notify_all();
}

std::size_t PayloadQueue::DropAll()
{
    std::deque<RecordBytes> dropped;
    {
        std::lock_guard readerLock(m_readerMutex);
        dropped.swap(m_taken);
        std::lock_guard lock(m_mutex);
        for (RecordBytes& payload : m_queued)
            dropped.push_back(std::move(payload));
        m_queued.clear();
    }
    std::size_t bytes = 0;
    for (const RecordBytes& payload : dropped)
        bytes += payload.size();
    return bytes;
}

} // namespace ZivovaZeruz
