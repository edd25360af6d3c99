#include "framework/transport/TransChannelPrivate.h"

#include "framework/log/Log.h"
#include "framework/transport/ChannelAsio.h"

#include <chrono>
#include <string_view>
#include <utility>

namespace ZivovaZeruz {

ZZ_LOG_UNIT("TransChannelPrivate");

namespace {

std::atomic<int> g_nextChannelId{1};

} // namespace

TransChannelPrivate::TransChannelPrivate(ChannelAsio& asio, StopFlag& stop,
                                         RegisterRecordSource registerRecord)
    : m_stop(stop), m_id(g_nextChannelId.fetch_add(1, std::memory_order_relaxed)), m_asio(asio),
      m_dialer(m_asio, stop, m_closing, *this, std::move(registerRecord)),
      m_connection(m_asio, m_closing, *this)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::TransChannelPrivate");
    m_dialer.Socket();
    m_stopSubscription = m_stop.Subscribe([this] { OnStop(); });
    ZZ_TRACE_END("Socket=%d", m_asio.SocketHandle());
}

TransChannelPrivate::~TransChannelPrivate()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::~TransChannelPrivate");
    ZZ_TRACE_CLOSE();
}

std::string TransChannelPrivate::Name() const
{
    std::lock_guard lock(m_nameMutex);
    return m_name;
}

void TransChannelPrivate::AddName(const std::string& name)
{
    std::lock_guard lock(m_nameMutex);
    std::string_view rest = m_name;
    for (;;) {
        std::size_t bar = rest.find('|');
        if (rest.substr(0, bar) == name)
            return;
        if (bar == std::string_view::npos)
            break;
        rest.remove_prefix(bar + 1);
    }
    if (!m_name.empty())
        m_name += '|';
    m_name += name;
}

std::optional<RecordBytes> TransChannelPrivate::PopPacket()
{
    return PopPacket(kPopWait);
}

std::optional<RecordBytes> TransChannelPrivate::PopPacket(std::optional<std::chrono::milliseconds> limit)
{
    return m_payloads.Pop(limit); // the payload's charge is released there
}

// ---------------------------------------------------------------------------
// Received payloads: to the sink, or queued for PopPacket

std::shared_ptr<ReceivedBytesAccount> TransChannelPrivate::ChargeAccount()
{
    // Shares the channel's ownership: a charge outlives neither.
    return std::shared_ptr<ReceivedBytesAccount>(shared_from_this(), &m_connection);
}

Package TransChannelPrivate::PackageOf(RecordBytes&& payload, ReceivedCharge&& charge) const
{
    Package package;
    package.Parse(payload.data(), payload.size());
    package.SetChannelId(m_id);
    package.SetReceivedBytes(payload.size());
    if (charge.Bytes() != 0)
        package.Charge(std::move(charge));
    return package;
}

void TransChannelPrivate::Received(RecordBytes&& payload, ReceivedCharge&& charge)
{
    std::lock_guard lock(m_sinkMutex);
    if (m_sink) {
        if (m_sink->Accepting())
            m_sink->Sort(PackageOf(std::move(payload), std::move(charge)));
        return; // else dropped here, with its charge
    }
    m_payloads.Push(std::move(payload), std::move(charge));
}

void TransChannelPrivate::ReadDone()
{
    std::lock_guard lock(m_sinkMutex);
    if (m_sink)
        m_sink->ReadDone();
}

void TransChannelPrivate::SetReceiveSink(ReceiveSink* sink)
{
    std::lock_guard lock(m_sinkMutex);
    m_sink = sink;
    if (!m_sink)
        return;
    std::deque<PayloadQueue::Received> queued = m_payloads.TakeAll();
    if (queued.empty())
        return;
    for (PayloadQueue::Received& received : queued)
        m_sink->Sort(PackageOf(std::move(received.payload), std::move(received.charge)));
    m_sink->ReadDone();
}

// ---------------------------------------------------------------------------
// Connection status

void TransChannelPrivate::Connected()
{
    m_connection.Open(m_dialer.TakeRegisterRecord());
    ChangeStatus(true);
    m_connection.StartReceiving();
}

bool TransChannelPrivate::ChangeStatus(bool connected)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::ChangeStatus");
    ZZ_INFO("Socket=%d|status=%s", m_asio.SocketHandle(), connected ? "True" : "False");
    if (connected) {
        m_connection.MarkConnected();
        ZZ_INFO("Channel %s(%d)(%s) connected.", Name().c_str(), m_id, Address().c_str());
    } else {
        m_connection.Lost();
        // POSIX reuses descriptor numbers at once, so a new socket may well
        // carry the old number; it is a new socket all the same.
        std::error_code ignored;
        m_asio.socket.close(ignored);
        m_dialer.Socket();
        if (m_dialer.IsClient()) {
            ZZ_INFO("Client Channel %s(%d)(%s) disconnected.", Name().c_str(), m_id, Address().c_str());
            m_dialer.Connect(std::nullopt);
        } else {
            ZZ_ERROR("Channel type error.");
        }
    }
    ZZ_TRACE_END("True");
    return true;
}

bool TransChannelPrivate::PostRecover()
{
    if (IsClosing())
        return true;
    try {
        asio::post(m_asio.strand, [this] { Recover(); });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TransChannelPrivate::Recover()
{
    if (IsClosing() || m_stop.IsSet())
        return;
    if (m_connection.IsConnected()) {
        m_connection.Recover();
        return;
    }
    // Neither connected nor on the way: the cycle ended in a handler that
    // raised. The lost connection's path makes a new socket and a new cycle.
    if (m_dialer.IsClient() && !m_dialer.IsBusy())
        ChangeStatus(false);
}

// ---------------------------------------------------------------------------
// Stop and shutdown

void TransChannelPrivate::OnStop()
{
    m_payloads.EndWaits();
    // The timers belong to the strand; a cancelled wait ends the cycle.
    asio::post(m_asio.strand, [this] {
        if (IsClosing())
            return;
        m_dialer.CancelWait();
        m_asio.refusalTimer.cancel();
    });
}

bool TransChannelPrivate::Close()
{
    // After Reset no stop callback runs, so none posts to the strand behind
    // the close.
    m_stopSubscription.Reset();
    try {
        asio::post(m_asio.strand, [this] { CloseOnStrand(); });
        return true;
    } catch (const std::exception&) {
        // The context stops its engine instead, and no handler of the
        // channel runs again; what was received is let go here.
        m_closing.store(true, std::memory_order_release);
        m_payloads.EndWaits();
        m_payloads.DropAll();
        return false;
    }
}

void TransChannelPrivate::CloseOnStrand()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::Close");
    ZZ_INFO("Socket=%d", m_asio.SocketHandle());
    m_closing.store(true, std::memory_order_release);
    m_connection.Close();
    std::error_code ignored;
    m_asio.timer.cancel();
    m_asio.refusalTimer.cancel();
    // A write the router does not take may be in flight. Closing alone
    // does not end it everywhere (Wine keeps such a send pending), and the
    // engine would wait for it for ever: cancel it first.
    m_asio.socket.cancel(ignored);
    m_asio.socket.close(ignored);
    m_payloads.EndWaits();
    // Their charges share the channel's ownership.
    m_payloads.DropAll();
    ZZ_TRACE_CLOSE();
}

} // namespace ZivovaZeruz
