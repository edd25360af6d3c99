// What a channel's dialer and connection tell the channel, on the strand.
// The channel alone changes the connection's status, so that its lines and
// its reconnect are in one place.
#pragma once

namespace ZivovaZeruz {

class ChannelEvents
{
public:
    // A connect attempt completed, to the peer and not to the socket itself.
    virtual void Connected() = 0;
    // A receive failed or the peer closed: the connection is gone.
    virtual void ConnectionLost() = 0;

protected:
    ~ChannelEvents() = default;
};

} // namespace ZivovaZeruz
