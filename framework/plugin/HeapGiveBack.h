// One thread's share of giving memory back after a channel's backlog has
// drained. The allocator keeps what a thread freed in that thread's own
// heap, so each of the processor's threads gives back its own, once per
// round the channel calls (TransChannel::GiveBackRound), when it next looks:
// before it parks, or when it is woken for it.
//
// Threads: one object per thread, used by that thread alone.
#pragma once

#include <cstdint>

namespace ZivovaZeruz {

class TransChannel;

class HeapGiveBack
{
public:
    // Gives this thread's heap back when the channel called a round since the
    // last look; true then. Costs an atomic load otherwise.
    bool GiveBackIfDue(const TransChannel& channel);

private:
    std::uint32_t m_served = 0;
};

} // namespace ZivovaZeruz
