#include "framework/transport/SendQueue.h"

#include <algorithm>
#include <utility>

namespace ZivovaZeruz {

bool SendQueue::Fits(std::size_t bytes) const
{
    // Subtracting avoids the overflow a sum could have, and the min stops at 0 when SetLimit went
    // below the pending bytes: limit 100 with 130 pending leaves no room.
    return bytes <= m_limit - std::min(m_limit, PendingBytes());
}

bool SendQueue::Push(RecordBytes&& record)
{
    if (!Fits(record.size()))
        return false;
    m_queuedBytes += record.size();
    m_records.push_back(std::move(record));
    m_peakBytes = std::max(m_peakBytes, PendingBytes());
    return true;
}

bool SendQueue::TakeBatch(std::vector<RecordBytes>& batch)
{
    batch.clear();
    m_inFlightBytes = 0;
    while (!m_records.empty() && batch.size() < kMaxBatch) {
        m_inFlightBytes += m_records.front().size();
        m_queuedBytes -= m_records.front().size();
        batch.push_back(std::move(m_records.front()));
        m_records.pop_front();
    }
    return !batch.empty();
}

void SendQueue::Written()
{
    m_inFlightBytes = 0;
}

void SendQueue::Clear()
{
    // clear() would keep the deque's blocks; a fresh deque has none.
    std::deque<RecordBytes>().swap(m_records);
    m_queuedBytes = 0;
    m_inFlightBytes = 0;
}

} // namespace ZivovaZeruz
