#include "framework/transport/PayloadQueue.h"

#include <utility>

namespace ZivovaZeruz {

void PayloadQueue::Push(RecordBytes&& payload, ReceivedCharge&& charge)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_queued.push_back(Received{std::move(payload), std::move(charge)});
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
    // The charge goes with the entry: the reader counts what it keeps of
    // the payload with a charge of its own, if at all.
    RecordBytes payload = std::move(m_taken.front().payload);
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

std::deque<PayloadQueue::Received> PayloadQueue::TakeAll()
{
    std::deque<Received> taken;
    std::lock_guard readerLock(m_readerMutex);
    taken.swap(m_taken);
    std::lock_guard lock(m_mutex);
    for (Received& received : m_queued)
        taken.push_back(std::move(received));
    m_queued.clear();
    return taken;
}

std::size_t PayloadQueue::DropAll()
{
    std::deque<Received> dropped;
    std::deque<Received> queued;
    {
        std::lock_guard readerLock(m_readerMutex);
        dropped.swap(m_taken);
        std::lock_guard lock(m_mutex);
        queued.swap(m_queued);
    }
    // Freed, and their charges released, outside the locks.
    std::size_t bytes = 0;
    for (const std::deque<Received>* payloads : {&dropped, &queued})
        for (const Received& received : *payloads)
            bytes += received.payload.size();
    return bytes;
}

} // namespace ZivovaZeruz
