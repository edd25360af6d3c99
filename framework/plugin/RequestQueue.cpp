#include "framework/plugin/RequestQueue.h"

#include <utility>

namespace ZivovaZeruz {

void RequestQueue::Enqueue(const Package& request)
{
    bool wake = false;
    {
        std::lock_guard lock(m_lock);
        m_requests.push_back(request);
        m_signalled = true;
        wake = m_waiting;
    }
    // A thread that is busy finds the request when it next looks at the
    // queue; a notify would only cost it a futex call.
    if (wake)
        m_event.notify_one();
}

Package RequestQueue::Dequeue()
{
    std::lock_guard lock(m_lock);
    if (m_requests.empty())
        return Package();
    Package request = m_requests.front(); // shares the JSON value
    m_requests.pop_front();
    // The signal stood for requests that are all taken now; left set, it
    // would end the next wait at once on an empty queue.
    if (m_requests.empty())
        m_signalled = false;
    return request;
}

void RequestQueue::DropAll()
{
    std::deque<Package> dropped;
    {
        std::lock_guard lock(m_lock);
        dropped.swap(m_requests);
    }
}

bool RequestQueue::TakeAll(std::deque<Package>& batch)
{
    std::lock_guard lock(m_lock);
    m_signalled = false;
    if (m_requests.empty())
        return false;
    if (batch.empty()) {
        batch.swap(m_requests);
    } else {
        for (Package& request : m_requests)
            batch.push_back(std::move(request));
        m_requests.clear();
    }
    return true;
}

void RequestQueue::Signal()
{
    {
        std::lock_guard lock(m_lock);
        m_signalled = true;
    }
    m_event.notify_one();
}

void RequestQueue::Stop()
{
    {
        std::lock_guard lock(m_lock);
        m_stopped = true;
    }
    m_event.notify_all();
}

bool RequestQueue::Wait()
{
    return WaitSignal(std::nullopt) != WaitEnd::Stop;
}

bool RequestQueue::WaitFor(std::chrono::milliseconds limit)
{
    return WaitSignal(limit) == WaitEnd::Signal;
}

RequestQueue::WaitEnd RequestQueue::WaitSignal(std::optional<std::chrono::milliseconds> limit)
{
    if (m_waitWindowHook)
        m_waitWindowHook();
    std::unique_lock lock(m_lock);
    m_waiting = true;
    const auto ended = [this] { return m_signalled || m_stopped; };
    if (limit)
        m_event.wait_for(lock, *limit, ended);
    else
        m_event.wait(lock, ended);
    m_waiting = false;
    const bool signalled = std::exchange(m_signalled, false);
    if (m_stopped)
        return WaitEnd::Stop;
    return signalled ? WaitEnd::Signal : WaitEnd::Limit;
}

} // namespace ZivovaZeruz
