#include "framework/transport/ReceiveBacklog.h"

namespace ZivovaZeruz {

void ReceiveBacklog::Add(std::size_t bytes)
{
    const std::size_t now = m_bytes.fetch_add(bytes) + bytes;
    std::size_t seen = m_peak.load();
    while (now > seen && !m_peak.compare_exchange_weak(seen, now)) {
    }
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
