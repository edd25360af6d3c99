/*
 * Keeps the count and its two high marks in atomics without a lock, each update being a single
 * atomic step or a retry loop.
 */
#include "framework/transport/ReceiveBacklog.h"

namespace ZivovaZeruz {

void ReceiveBacklog::Add(std::size_t bytes)
{
    const std::size_t now = m_bytes.fetch_add(bytes) + bytes;
    for (std::atomic<std::size_t>* mark : {&m_peak, &m_highWater}) {
        std::size_t seen = mark->load();
        while (now > seen && !mark->compare_exchange_weak(seen, now)) {
        }
    }
}

bool ReceiveBacklog::DrainedAfter(std::size_t bytes)
{
    // The exchange settles a race: of two threads that pass both loads, one takes the mark.
    return m_bytes.load() == 0 && m_highWater.load() >= bytes && m_highWater.exchange(0) >= bytes;
}

bool ReceiveBacklog::Release(std::size_t bytes)
{
    std::size_t before = m_bytes.load();
    // Never below zero, whatever a caller hands back.
    while (!m_bytes.compare_exchange_weak(before, before > bytes ? before - bytes : 0)) {
    }
    return AtOrBelowLowMark();
}

} // namespace ZivovaZeruz
