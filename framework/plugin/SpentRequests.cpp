#include "framework/plugin/SpentRequests.h"

namespace ZivovaZeruz {

bool SpentRequests::Keep(Package& request)
{
    const std::size_t bytes = request.GetReceivedBytes();
    if (bytes > kWaitingBound)
        return false;
    // Made on this thread, outside the lock, and freed on it with `request`.
    Package emptied;
    std::lock_guard lock(m_mutex);
    if (m_waitingBytes + bytes > kWaitingBound)
        return false;
    m_waiting.push_back(request);
    // Under the lock: a FreeAll that takes the batch now must find this
    // thread's reference gone, or the tree would be freed here after all.
    request = emptied;
    m_waitingBytes += bytes;
    m_any.store(true, std::memory_order_relaxed);
    return true;
}

std::size_t SpentRequests::FreeAll()
{
    if (!m_any.load(std::memory_order_relaxed))
        return 0;
    std::lock_guard freeing(m_freeingMutex);
    std::size_t bytes = 0;
    {
        std::lock_guard lock(m_mutex);
        m_freeing.swap(m_waiting);
        bytes = m_waitingBytes;
        m_waitingBytes = 0;
        m_any.store(false, std::memory_order_relaxed);
    }
    m_freeing.clear();
    return bytes;
}

std::size_t SpentRequests::WaitingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting.size();
}

std::size_t SpentRequests::WaitingBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_waitingBytes;
}

} // namespace ZivovaZeruz
