#include "framework/transport/TransChannel.h"

#include "framework/log/Log.h"
#include "framework/transport/TransChannelPrivate.h"

#include <algorithm>
#include <utility>

namespace ZivovaZeruz {

ZZ_LOG_UNIT("TransChannel");

TransChannel::TransChannel(std::shared_ptr<TransChannelPrivate> impl) : m_impl(std::move(impl)) {}

TransChannel::~TransChannel() = default;

bool TransChannel::Send(const Package& package)
{
    return m_impl && m_impl->DoSend(package.Serialize());
}

Package TransChannel::Recv()
{
    return m_impl ? PackageOf(m_impl->PopPacket()) : Package();
}

Package TransChannel::Recv(std::chrono::milliseconds limit)
{
    return m_impl ? PackageOf(m_impl->PopPacket(std::min(limit, TransChannelPrivate::kPopWait))) : Package();
}

Package TransChannel::PackageOf(std::optional<RecordBytes>&& payload) const
{
    return payload ? m_impl->PackageOf(std::move(*payload), ReceivedCharge()) : Package();
}

bool TransChannel::DoSend(const std::string& record)
{
    return DoSend(record, SendMode::WriteNow);
}

bool TransChannel::DoSend(const std::string& record, SendMode mode)
{
    return m_impl && m_impl->DoSend(record, mode);
}

void TransChannel::Flush()
{
    if (m_impl)
        m_impl->Flush();
}

int TransChannel::Id() const
{
    return m_impl ? m_impl->Id() : 0;
}

std::string TransChannel::Name() const
{
    return m_impl ? m_impl->Name() : std::string();
}

bool TransChannel::IsConnected() const
{
    return m_impl && m_impl->IsConnected();
}

TransChannelPrivate* PrivateOf(const TransChannel& channel)
{
    // A borrowed pointer, null without an implementation; it stays valid only while some handle or
    // other owner keeps the implementation alive.
    return channel.m_impl.get();
}

} // namespace ZivovaZeruz
