// What a channel's dialer and connection tell the channel, on the strand.
// The channel alone changes the connection's status, so that its lines and
// its reconnect are in one place.
#pragma once

#include "framework/message/LargeBlockAllocator.h"
#include "framework/message/ReceivedCharge.h"

#include <memory>
#include <string>

namespace ZivovaZeruz {

class ChannelEvents
{
public:
    // A connect attempt completed, to the peer and not to the socket itself.
    virtual void Connected() = 0;
    // A receive failed or the peer closed: the connection is gone.
    virtual void ConnectionLost() = 0;
    // What the channel's receive bound is charged to: the charges of the
    // payloads keep the channel alive while they live.
    virtual std::shared_ptr<ReceivedBytesAccount> ChargeAccount() = 0;
    // A whole payload was cut from the received bytes, its charge made.
    virtual void Received(RecordBytes&& payload, ReceivedCharge&& charge) = 0;
    // The payloads of one read have all been handed on.
    virtual void ReadDone() = 0;

protected:
    ~ChannelEvents() = default;
};

} // namespace ZivovaZeruz
