#include "framework/transport/SendQueue.h"

#include <algorithm>
#include <utility>

namespace ZivovaZeruz {

bool SendQueue::Push(std::string&& record)
{
    if (record.size() > m_limit - std::min(m_limit, PendingBytes()))
        return false;
    m_queuedBytes += record.size();
    m_records.push_back(std::move(record));
    m_peakBytes = std::max(m_peakBytes, PendingBytes());
    return true;
}

bool SendQueue::TakeNext(std::string& record)
{
    if (m_records.empty())
        return false;
    record = std::move(m_records.front());
    m_records.pop_front();
    m_queuedBytes -= record.size();
    m_inFlightBytes = record.size();
    return true;
}

void SendQueue::Written()
{
    m_inFlightBytes = 0;
}

void SendQueue::Clear()
{
    // clear() would keep the deque's blocks; a fresh deque has none.
    std::deque<std::string>().swap(m_records);
    m_queuedBytes = 0;
    m_inFlightBytes = 0;
}

} // namespace ZivovaZeruz
