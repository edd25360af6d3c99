/*
 * Gives memory back once, however many rounds passed since the last look.
 */
#include "framework/plugin/HeapGiveBack.h"

#include "framework/transport/TransChannel.h"
#include "os/FreeMemory.h"

namespace ZivovaZeruz {

bool HeapGiveBack::GiveBackIfDue(const TransChannel& channel)
{
    const std::uint32_t round = channel.GiveBackRound();
    // Round 0 equals the initial m_served, so nothing runs.
    if (round == m_served)
        return false;
    m_served = round;
    os::GiveBackFreeMemory();
    return true;
}

} // namespace ZivovaZeruz
