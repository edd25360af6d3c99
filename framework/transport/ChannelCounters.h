// What a channel's counters show at one moment: the bounds on both sides of
// the connection and what they hold, and how the socket was used. A copy,
// taken from any thread; each figure is exact, the set is not one instant.
#pragma once

#include <cstddef>

namespace ZivovaZeruz {

struct ChannelCounters
{
    // Received and not yet handled: the most there ever was at once, and the
    // bound above which the channel stops reading.
    std::size_t backlogPeakBytes = 0;
    std::size_t receiveBound = 0;
    // Memory the receive buffer holds.
    std::size_t receiveBufferBytes = 0;
    // Accepted by DoSend and not yet written (queued and in flight), the
    // most there ever were, and the bound on them.
    std::size_t pendingBytes = 0;
    std::size_t pendingPeakBytes = 0;
    std::size_t sendLimit = 0;
    // Writes handed to the socket (at once or gathered on the strand) and
    // reads that brought bytes, since the channel was made.
    std::size_t writesStarted = 0;
    std::size_t readsDone = 0;
};

} // namespace ZivovaZeruz
