// The processor's side of a channel's receiving, kept apart from what a user
// of the connection needs (TransChannel's Send and Recv): the sink the
// strand sorts into, the wait of the reader that takes what came before the
// sink, and the flag of a call that waits for its answer. A view of the
// channel, made where it is used; valid while the channel is.
#pragma once

#include "framework/message/Package.h"
#include "framework/transport/ReceiveSink.h"

#include <chrono>

namespace ZivovaZeruz {

class TransChannel;

class ChannelReceiver
{
public:
    explicit ChannelReceiver(TransChannel& channel) noexcept : m_channel(channel) {}

    // The next received package without a time limit, for a reader with
    // nothing else to watch: it ends with a package, when the plug-in
    // stops, or at WakeRecv (called before the wait began, too), with an
    // empty package for the last two.
    Package RecvUntilWoken();
    // The same, waiting at most `limit` (and never more than 500 ms).
    Package Recv(std::chrono::milliseconds limit);
    // Ends the receive wait that runs now, or else the next one. Any thread.
    void WakeRecv();
    // Frees what was received and not taken yet. The receiving thread, when
    // it takes no more (the plug-in stops).
    void DropReceived();
    // From now on the channel's strand sorts what it receives through
    // `sink` (see ReceiveSink), each package carrying the charge of its
    // bytes against the receive bound until its last copy is gone; what
    // Recv would have given so far goes to the sink first. Null takes the
    // sink back, and once that returns it runs no more. Any thread but the
    // strand's.
    void SetReceiveSink(ReceiveSink* sink);
    // Whether a call of the plug-in's own waits for its answer: the channel
    // then reads on past its receive bound, up to a hard cap, so that the
    // answer is never stuck behind requests. Any thread.
    void SetCallWaiting(bool waiting) noexcept;

private:
    TransChannel& m_channel;
};

} // namespace ZivovaZeruz
