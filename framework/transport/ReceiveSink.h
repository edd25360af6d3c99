// Whoever sorts a channel's received packages on the channel's strand, as
// they are cut, instead of taking them from its queue on a thread of its own.
// The strand is the only reader of the connection: a sink must never block
// there, and it must not raise (what it cannot sort it drops and says so).
#pragma once

#include "framework/message/Package.h"

namespace ZivovaZeruz {

class ReceiveSink
{
public:
    // One received package, parsed and carrying its charge; in arrival order.
    virtual void Sort(Package&& package) noexcept = 0;
    // The packages of one read have all been sorted.
    virtual void ReadDone() noexcept = 0;
    // False once the sink takes nothing more (its owner stops): what is
    // received from then on is dropped unparsed, so that a stop under a
    // flood has no more trees to free than were made before it.
    virtual bool Accepting() const noexcept = 0;

protected:
    ~ReceiveSink() = default;
};

} // namespace ZivovaZeruz
