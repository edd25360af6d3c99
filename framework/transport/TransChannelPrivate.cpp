#include "framework/transport/TransChannelPrivate.h"

#include "framework/log/Log.h"
#include "framework/log/LogText.h"
#include "framework/transport/TransChannelAsio.h"
#include "os/FreeMemory.h"

#include <asio.hpp>

#include <chrono>
#include <utility>

namespace ZivovaZeruz {

ZZ_LOG_UNIT("TransChannelPrivate");

namespace {

constexpr auto kPopWait = std::chrono::milliseconds(500);

std::atomic<int> g_nextChannelId{1};

} // namespace

TransChannelPrivate::TransChannelPrivate(asio::io_context& io, StopFlag& stop,
                                         RegisterRecordSource registerRecord)
    : m_stop(stop), m_makeRegisterRecord(std::move(registerRecord)),
      m_id(g_nextChannelId.fetch_add(1, std::memory_order_relaxed)), m_asio(std::make_unique<AsioParts>(io))
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::TransChannelPrivate");
    m_sinks.onPayload = [this](std::string&& payload) {
        m_recvBufferBytes.store(m_stringBuf.AllocatedBytes(), std::memory_order_release);
        PushPacket(std::move(payload));
    };
    m_sinks.onDiscard = [](const std::string& dropped) {
        ZZ_LOG_IN(Warn, "ZivovaZeruz::TransChannelPrivate::SaveRecvData", "Discarded packet data: %s",
                  PeerText(dropped).c_str());
    };
    m_recvBufferBytes.store(m_stringBuf.AllocatedBytes(), std::memory_order_release);
    Socket();
    m_stopSubscription = m_stop.Subscribe([this] { OnStop(); });
    ZZ_TRACE_END("Socket=%d", SocketHandle());
}

TransChannelPrivate::~TransChannelPrivate()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::~TransChannelPrivate");
    ZZ_TRACE_CLOSE();
}

// ---------------------------------------------------------------------------
// Names and state

std::string TransChannelPrivate::Name() const
{
    std::lock_guard lock(m_infoMutex);
    return m_name;
}

std::string TransChannelPrivate::Address() const
{
    std::lock_guard lock(m_infoMutex);
    return m_address;
}

void TransChannelPrivate::AddName(const std::string& name)
{
    std::lock_guard lock(m_infoMutex);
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

bool TransChannelPrivate::IsConnected() const
{
    std::lock_guard lock(m_sendMutex);
    return m_connected;
}

bool TransChannelPrivate::SocketIsOpen() const
{
    return m_asio && m_asio->socket.is_open();
}

int TransChannelPrivate::SocketHandle() const
{
    return SocketIsOpen() ? static_cast<int>(m_asio->socket.native_handle()) : 0;
}

bool TransChannelPrivate::Socket()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::Socket");
    ZZ_INFO("Socket = %d", SocketHandle());
    if (!m_asio) {
        ZZ_TRACE_END("Return: False");
        return false;
    }
    if (!m_asio->socket.is_open()) {
        std::error_code error;
        m_asio->socket.open(asio::ip::tcp::v4(), error);
        if (error) {
            ZZ_ERROR("WSASocket() failed: %d", error.value());
            ZZ_TRACE_END("Return: False");
            return false;
        }
    }
    ZZ_TRACE_END("Socket=%d", SocketHandle());
    return true;
}

// ---------------------------------------------------------------------------
// Stop and shutdown

void TransChannelPrivate::OnStop()
{
    {
        std::lock_guard lock(m_queueMutex);
        m_waitsEnded = true;
    }
    m_queueChanged.notify_all();
    // The cycle's timer belongs to the strand; a cancelled wait ends the cycle.
    asio::post(m_asio->strand, [this] {
        if (!IsClosing())
            m_asio->timer.cancel();
    });
}

bool TransChannelPrivate::Close()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::Close");
    ZZ_INFO("Socket=%d", SocketHandle());
    // After Reset no stop callback runs, so nothing else touches the strand.
    m_stopSubscription.Reset();
    m_closing.store(true, std::memory_order_release);
    ClearSendQueue();
    if (m_asio) {
        std::error_code ignored;
        m_asio->timer.cancel();
        // A write the router does not take may be in flight. Closing alone
        // does not end it everywhere (Wine keeps such a send pending), and
        // the engine's drain would wait for it for ever: cancel it first.
        m_asio->socket.cancel(ignored);
        m_asio->socket.close(ignored);
    }
    {
        std::lock_guard lock(m_queueMutex);
        m_waitsEnded = true;
    }
    m_queueChanged.notify_all();
    ZZ_TRACE_CLOSE();
    return true;
}

void TransChannelPrivate::Detach()
{
    m_asio.reset();
}

// ---------------------------------------------------------------------------
// Sending: one write in flight, the rest wait in order

bool TransChannelPrivate::DoSend(const std::string& record, SendMode mode)
{
    ZZ_FUNCTION("ZivovaZeruz::TransChannelPrivate::DoSend");
    // A framed record longer than this carries a length of eight digits or
    // more, which the receiver drops as unexpected bytes.
    if (record.size() > kMaxRecord) {
        ZZ_ERROR("Record of %lu bytes refused: a payload holds at most %lu bytes.",
                 static_cast<unsigned long>(record.size()), static_cast<unsigned long>(kMaxPayload));
        return false;
    }
    SendRefusal refusal;
    const Queued queued = Enqueue(record, mode, refusal);
    SayRefusals(refusal, record.size());
    switch (queued) {
    case Queued::Yes:
        return true;
    case Queued::Full:
        return false;
    case Queued::WriteFailed:
        ZZ_ERROR("WSASend() failed: %d", refusal.error.value());
        return false;
    case Queued::NotConnected:
        break;
    }
    ZZ_ERROR("WSASend() failed: %d", std::error_code(asio::error::not_connected).value());
    return false;
}

void TransChannelPrivate::SayRefusals(const SendRefusal& refusal, std::size_t recordBytes)
{
    ZZ_FUNCTION("ZivovaZeruz::TransChannelPrivate::DoSend");
    if (refusal.say == RefusalLog::Say::Refusal) {
        ZZ_ERROR("Send queue full: %lu bytes pending, limit %lu; record of %lu bytes refused.",
                 static_cast<unsigned long>(refusal.pending), static_cast<unsigned long>(refusal.limit),
                 static_cast<unsigned long>(recordBytes));
    } else if (refusal.say == RefusalLog::Say::Summary) {
        ZZ_ERROR("Send queue full: %lu more records of %lu bytes refused in the last %ld ms.",
                 static_cast<unsigned long>(refusal.summary.records),
                 static_cast<unsigned long>(refusal.summary.bytes),
                 static_cast<long>(refusal.summary.span.count()));
    }
}

TransChannelPrivate::Queued TransChannelPrivate::Enqueue(const std::string& record, SendMode mode,
                                                         SendRefusal& refusal)
{
    std::lock_guard lock(m_sendMutex);
    if (!m_connected)
        return Queued::NotConnected;
    if (!m_sendQueue.Fits(record.size())) {
        refusal.pending = m_sendQueue.PendingBytes();
        refusal.limit = m_sendQueue.Limit();
        refusal.say = m_refusals.Refused(record.size(), RefusalLog::Clock::now(), refusal.summary);
        return Queued::Full;
    }
    if (m_refusals.HasPending())
        refusal.say = m_refusals.Accepted(RefusalLog::Clock::now(), refusal.summary);
    // Nothing in flight means nothing queued either: the record goes first.
    const bool writeNow = !m_writing && mode == SendMode::WriteNow;
    const std::size_t written = writeNow ? WriteNow(record, refusal.error) : 0;
    if (refusal.error)
        return Queued::WriteFailed;
    if (written == record.size())
        return Queued::Yes;
    // What fits now fits without the bytes already written.
    m_sendQueue.Push(written == 0 ? std::string(record) : record.substr(written));
    if (!m_writing) {
        m_writing = true;
        asio::post(m_asio->strand, [this] { StartWrite(); });
    }
    return Queued::Yes;
}

std::size_t TransChannelPrivate::WriteNow(const std::string& record, std::error_code& error)
{
    const std::size_t written = m_asio->socket.write_some(asio::buffer(record), error);
    if (error == asio::error::would_block || error == asio::error::try_again)
        error.clear();
    // A refused write took nothing; the receive side sees the broken
    // connection too and reconnects.
    return error ? 0 : written;
}

std::size_t TransChannelPrivate::PendingBytes() const
{
    std::lock_guard lock(m_sendMutex);
    return m_sendQueue.PendingBytes();
}

std::size_t TransChannelPrivate::PeakPendingBytes() const
{
    std::lock_guard lock(m_sendMutex);
    return m_sendQueue.PeakBytes();
}

std::size_t TransChannelPrivate::SendLimit() const
{
    std::lock_guard lock(m_sendMutex);
    return m_sendQueue.Limit();
}

void TransChannelPrivate::SetSendLimit(std::size_t bytes)
{
    std::lock_guard lock(m_sendMutex);
    m_sendQueue.SetLimit(bytes);
}

void TransChannelPrivate::StartWrite()
{
    if (IsClosing())
        return;
    {
        std::lock_guard lock(m_sendMutex);
        if (!m_sendQueue.TakeBatch(m_inFlight)) {
            m_writing = false;
            if (m_sendQueue.TakeHighWater() >= kGiveBackAfter)
                os::GiveBackFreeMemory(); // a backlog of answers has drained
            return;
        }
    }
    try {
        if (m_writeStartHook)
            m_writeStartHook();
        std::vector<asio::const_buffer>& buffers = m_asio->writeBuffers;
        buffers.clear();
        for (const std::string& record : m_inFlight)
            buffers.push_back(asio::buffer(record));
        asio::async_write(m_asio->socket, buffers,
                          [this](const std::error_code& error, std::size_t bytes) { OnWrite(error, bytes); });
    } catch (const std::exception& e) {
        // The write could not be started: these records are dropped, and the
        // chain goes on with those queued behind them, so that no later
        // record overtakes them and none is left waiting for a write that
        // never comes.
        ZZ_LOG_IN(Error, "ZivovaZeruz::TransChannelPrivate::DoSend", "Record dropped: %s", e.what());
        ReleaseInFlight();
        RestartWrite();
    }
}

void TransChannelPrivate::RestartWrite()
{
    try {
        asio::post(m_asio->strand, [this] { StartWrite(); });
    } catch (const std::exception&) {
        // Not even the restart could be had: what waits is failed as a lost
        // connection fails it, rather than left behind a chain that is over.
        std::lock_guard lock(m_sendMutex);
        m_sendQueue.Clear();
        m_writing = false;
    }
}

void TransChannelPrivate::OnWrite(const std::error_code& error, std::size_t)
{
    // Closing the socket or cancelling its operations is how the channel
    // stops; that outcome is normal.
    if (IsClosing())
        return;
    if (error != asio::error::operation_aborted && (error || !SocketIsOpen()))
        ZZ_LOG_AT(Error, kCompletionUnit, kCompletionFunction, "Send socket error: %d", error.value());
    ReleaseInFlight();
    StartWrite();
}

void TransChannelPrivate::ReleaseInFlight()
{
    // Each record's memory goes back now, a large one's included.
    m_inFlight.clear();
    std::lock_guard lock(m_sendMutex);
    m_sendQueue.Written();
}

void TransChannelPrivate::ClearSendQueue()
{
    std::lock_guard lock(m_sendMutex);
    m_connected = false;
    m_sendQueue.Clear();
}

// ---------------------------------------------------------------------------
// Receiving

bool TransChannelPrivate::DoRecv()
{
    m_asio->socket.async_read_some(
        asio::buffer(m_recvBuffer),
        [this](const std::error_code& error, std::size_t bytes) { OnRecv(error, bytes); });
    return true;
}

void TransChannelPrivate::OnRecv(const std::error_code& error, std::size_t bytes)
{
    if (IsClosing() || error == asio::error::operation_aborted)
        return;
    // The peer's orderly close is a receive of 0 bytes without an error.
    const bool closedByPeer = error == asio::error::eof;
    const std::error_code outcome = closedByPeer ? std::error_code() : error;
    const std::size_t count = closedByPeer ? 0 : bytes;
    const bool alive = !outcome && SocketIsOpen();
    if (alive && count > 0) {
        try {
            SaveRecvData(count);
        } catch (const std::exception& e) {
            // Memory for the buffer or a payload could not be had: those
            // bytes are lost, but the channel keeps receiving.
            ZZ_LOG_AT(Error, kCompletionUnit, kCompletionFunction, "Received data dropped: %s", e.what());
        }
        ContinueReading();
        return;
    }
    ZZ_LOG_AT(Error, kCompletionUnit, kCompletionFunction,
              "Recv socket error: return=%d|SockAlive=%d|BytesTransfered=%d|LastErr=%d", outcome ? 0 : 1,
              alive ? 1 : 0, static_cast<int>(count), outcome.value());
    ChangeStatus(false);
}

void TransChannelPrivate::ContinueReading()
{
    ZZ_FUNCTION("ZivovaZeruz::TransChannelPrivate::DoRecv");
    if (!m_backlog.AboveHighMark()) {
        DoRecv();
        return;
    }
    m_readPaused.store(true);
    ZZ_DEBUG("Receive paused: %lu bytes received and not handled, bound %lu.",
             static_cast<unsigned long>(m_backlog.Bytes()), static_cast<unsigned long>(m_backlog.HighMark()));
    // A release between the look at the backlog and the flag saw no pause to
    // end; whoever takes the flag back starts the next receive.
    if (m_backlog.AtOrBelowLowMark() && m_readPaused.exchange(false))
        DoRecv();
}

void TransChannelPrivate::ReleaseReceived(std::size_t bytes)
{
    const bool roomAgain = m_backlog.Release(bytes);
    if (IsClosing())
        return;
    if (m_backlog.DrainedAfter(kGiveBackAfter))
        GiveBackFreeMemory();
    if (!roomAgain || !m_readPaused.exchange(false))
        return;
    asio::post(m_asio->strand, [this] {
        if (!IsClosing())
            DoRecv();
    });
}

void TransChannelPrivate::GiveBackFreeMemory()
{
    // On the engine's thread, off the path of the request that freed it.
    asio::post(m_asio->strand, [] { os::GiveBackFreeMemory(); });
}

void TransChannelPrivate::SaveRecvData(std::size_t count)
{
    RunReceivingPass(m_stringBuf, m_recvBuffer.data(), count, m_sinks);
    m_recvBufferBytes.store(m_stringBuf.AllocatedBytes(), std::memory_order_release);
}

void TransChannelPrivate::PushPacket(std::string&& payload)
{
    bool wake = false;
    m_backlog.Add(payload.size());
    {
        std::lock_guard lock(m_queueMutex);
        m_recvQueue.push_back(std::move(payload));
        wake = m_popWaiters > 0;
    }
    // A reader that is busy finds the payload when it next looks; a notify
    // would only cost this strand a futex call.
    if (wake)
        m_queueChanged.notify_one();
}

std::optional<std::string> TransChannelPrivate::PopPacket()
{
    return PopPacket(kPopWait);
}

std::optional<std::string> TransChannelPrivate::PopPacket(std::optional<std::chrono::milliseconds> limit)
{
    // The reader takes everything queued in one go, so that the strand and
    // the reader meet at the queue's lock once per batch, not per payload.
    std::lock_guard readerLock(m_takenMutex);
    if (m_taken.empty()) {
        std::unique_lock lock(m_queueMutex);
        ++m_popWaiters;
        auto ready = [this] { return !m_recvQueue.empty() || m_waitsEnded || m_popWoken; };
        if (limit)
            m_queueChanged.wait_for(lock, *limit, ready);
        else
            m_queueChanged.wait(lock, ready);
        --m_popWaiters;
        m_popWoken = false;
        m_taken.swap(m_recvQueue);
    }
    if (m_taken.empty())
        return std::nullopt;
    std::string payload = std::move(m_taken.front());
    m_taken.pop_front();
    ReleaseReceived(payload.size());
    return payload;
}

void TransChannelPrivate::WakePopWaiter()
{
    bool wake = false;
    {
        std::lock_guard lock(m_queueMutex);
        m_popWoken = true;
        wake = m_popWaiters > 0;
    }
    if (wake)
        m_queueChanged.notify_all();
}

// ---------------------------------------------------------------------------
// Connection status

void TransChannelPrivate::OnConnected()
{
    // Records are small and each is written whole: without no-delay a record
    // sent right behind another waits for the peer's delayed acknowledgement.
    std::error_code ignored;
    m_asio->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    // A sending thread writes to the socket itself when no write is in
    // flight; it must get "would block" rather than wait for the peer.
    m_asio->socket.non_blocking(true, ignored);
    {
        std::lock_guard lock(m_sendMutex);
        // Nothing may reach the wire before the register record. It is far
        // below any send limit, so the empty queue always takes it.
        m_sendQueue.Clear();
        if (!m_registerRecord.empty() && m_sendQueue.Push(std::string(m_registerRecord)) && !m_writing) {
            m_writing = true;
            asio::post(m_asio->strand, [this] { StartWrite(); });
        }
    }
    // The cycle is over; the next one asks for a fresh register record.
    m_recordPrepared = false;
    m_registerRecord.clear();
    ChangeStatus(true);
    ContinueReading();
}

bool TransChannelPrivate::ChangeStatus(bool connected)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::ChangeStatus");
    ZZ_INFO("Socket=%d|status=%s", SocketHandle(), connected ? "True" : "False");
    if (connected) {
        {
            std::lock_guard lock(m_sendMutex);
            m_connected = true;
        }
        ZZ_INFO("Channel %s(%d)(%s) connected.", Name().c_str(), m_id, Address().c_str());
    } else {
        ClearSendQueue();
        DropUnfinishedRecord();
        // POSIX reuses descriptor numbers at once, so a new socket may well
        // carry the old number; it is a new socket all the same.
        std::error_code ignored;
        m_asio->socket.close(ignored);
        Socket();
        if (m_type == kTypeClient) {
            ZZ_INFO("Client Channel %s(%d)(%s) disconnected.", Name().c_str(), m_id, Address().c_str());
            Connect(std::nullopt);
        } else {
            ZZ_ERROR("Channel type error.");
        }
    }
    ZZ_TRACE_END("True");
    return true;
}

// What a lost connection left of a record would otherwise be read as the
// start of the next connection's bytes; the next connection starts clean.
void TransChannelPrivate::DropUnfinishedRecord()
{
    ZZ_FUNCTION("ZivovaZeruz::TransChannelPrivate::ChangeStatus");
    const std::size_t dropped = m_stringBuf.Clear();
    m_recvBufferBytes.store(m_stringBuf.AllocatedBytes(), std::memory_order_release);
    if (dropped > 0)
        ZZ_WARN("Dropped %lu bytes of an unfinished record: the connection was lost.",
                static_cast<unsigned long>(dropped));
}

} // namespace ZivovaZeruz
