#include "framework/transport/ChannelReceiver.h"

#include "framework/transport/TransChannel.h"
#include "framework/transport/TransChannelPrivate.h"

#include <optional>

namespace ZivovaZeruz {

Package ChannelReceiver::RecvUntilWoken()
{
    TransChannelPrivate* impl = PrivateOf(m_channel);
    return impl ? m_channel.PackageOf(impl->PopPacket(std::nullopt)) : Package();
}

Package ChannelReceiver::Recv(std::chrono::milliseconds limit)
{
    return m_channel.Recv(limit);
}

void ChannelReceiver::WakeRecv()
{
    if (TransChannelPrivate* impl = PrivateOf(m_channel))
        impl->WakePopWaiter();
}

void ChannelReceiver::DropReceived()
{
    if (TransChannelPrivate* impl = PrivateOf(m_channel))
        impl->DropReceived();
}

void ChannelReceiver::SetReceiveSink(ReceiveSink* sink)
{
    if (TransChannelPrivate* impl = PrivateOf(m_channel))
        impl->SetReceiveSink(sink);
}

void ChannelReceiver::SetCallWaiting(bool waiting) noexcept
{
    if (TransChannelPrivate* impl = PrivateOf(m_channel))
        impl->SetCallWaiting(waiting);
}

} // namespace ZivovaZeruz
