/*
 * Serves ports in rotation from one process-wide instance, whose mutex keeps drawing a port and
 * changing the range from interleaving.
 */
#include "devkit/loglib/PortAssigner.h"

#include <chrono>

namespace RurazeLog {

namespace {
constexpr int kDefaultFirst = 20000;
constexpr int kDefaultLast = 32000; // below the usual ephemeral range of Linux
} // namespace

PortAssigner& PortAssigner::Get()
{
    static PortAssigner assigner;
    return assigner;
}

PortAssigner::PortAssigner() : m_first(kDefaultFirst), m_last(kDefaultLast)
{
    auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    // The range holds 12001 ports, so a remainder of 0 to 12000 starts anywhere from 20000 to
    // 32000.
    m_next = m_first + static_cast<int>(seed % static_cast<unsigned long long>(m_last - m_first + 1));
}

int PortAssigner::Next()
{
    std::lock_guard lock(m_mutex);
    int port = m_next;
    m_next = m_next >= m_last ? m_first : m_next + 1;
    return port;
}

void PortAssigner::SetRange(int first, int last)
{
    std::lock_guard lock(m_mutex);
    m_first = first;
    // A reversed pair shrinks to one port: 5000, 4000 makes Next return 5000 each time.
    m_last = last < first ? first : last;
    m_next = first;
}

} // namespace RurazeLog
