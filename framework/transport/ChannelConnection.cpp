#include "framework/transport/ChannelConnection.h"

#include "framework/log/Log.h"
#include "framework/log/LogText.h"
#include "framework/message/RecordFrame.h"
#include "framework/transport/ChannelAsio.h"
#include "framework/transport/ChannelEvents.h"
#include "framework/transport/CompletionLog.h"
#include "os/SystemErrorCode.h"

#include <array>
#include <optional>
#include <span>
#include <thread>
#include <utility>

namespace ZivovaZeruz {

ZZ_LOG_UNIT("TransChannelPrivate");

ChannelConnection::ChannelConnection(ChannelAsio& asio, const std::atomic<bool>& closing,
                                     ChannelEvents& events)
    : m_asio(asio), m_closing(closing), m_events(events)
{
    m_sinks.onPayload = [this](RecordBytes&& payload) {
        m_recvBufferBytes.store(m_stringBuf.AllocatedBytes(), std::memory_order_release);
        PushPacket(std::move(payload));
    };
    m_sinks.onDiscard = [](const std::string& dropped) {
        ZZ_LOG_IN(Warn, "ZivovaZeruz::TransChannelPrivate::SaveRecvData", "Discarded packet data: %s",
                  PeerText(dropped).c_str());
    };
    m_recvBufferBytes.store(m_stringBuf.AllocatedBytes(), std::memory_order_release);
}

bool ChannelConnection::IsConnected() const
{
    std::lock_guard lock(m_sendMutex);
    return m_connected;
}

// ---------------------------------------------------------------------------
// Opening and losing the connection

void ChannelConnection::Open(const std::string& registerRecord)
{
    // Records are small and each is written whole: without no-delay a record
    // sent right behind another waits for the peer's delayed acknowledgement.
    std::error_code ignored;
    m_asio.socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    // A sending thread writes to the socket itself when no write is in
    // flight; it must get "would block" rather than wait for the peer.
    m_asio.socket.non_blocking(true, ignored);
    {
        std::lock_guard lock(m_sendMutex);
        // Nothing may reach the wire before the register record. It is far
        // below any send limit, so the empty queue always takes it.
        m_sendQueue.Clear();
        if (registerRecord.empty() ||
            !m_sendQueue.Push(RecordBytes(registerRecord.data(), registerRecord.size())) || m_writing)
            return;
        m_writing = true;
    }
    // Started here, on the strand, rather than posted to it: once a handler
    // that left work queued on its own strand returns, the engine allocates
    // to run that work, where a failed allocation cannot be caught and ends
    // the process (the connect's handler is one such).
    StartWrite();
}

void ChannelConnection::MarkConnected()
{
    std::lock_guard lock(m_sendMutex);
    m_connected = true;
}

void ChannelConnection::StartReceiving()
{
    ContinueReading();
}

void ChannelConnection::Lost()
{
    m_generation.fetch_add(1);
    FlushRefusals();
    ClearSendQueue();
    DropUnfinishedRecord();
}

void ChannelConnection::Close()
{
    FlushRefusals();
    ClearSendQueue();
}

void ChannelConnection::ClearSendQueue()
{
    std::lock_guard lock(m_sendMutex);
    m_connected = false;
    m_sendQueue.Clear();
}

// What a lost connection left of a record would otherwise be read as the
// start of the next connection's bytes; the next connection starts clean.
void ChannelConnection::DropUnfinishedRecord()
{
    ZZ_FUNCTION("ZivovaZeruz::TransChannelPrivate::ChangeStatus");
    const std::size_t dropped = m_stringBuf.Clear();
    m_recvBufferBytes.store(m_stringBuf.AllocatedBytes(), std::memory_order_release);
    if (dropped > 0)
        ZZ_WARN("Dropped %lu bytes of an unfinished record: the connection was lost.",
                static_cast<unsigned long>(dropped));
}

// ---------------------------------------------------------------------------
// Sending: one write in flight, the rest wait in order

bool ChannelConnection::Send(const std::string& record, SendMode mode)
{
    ZZ_FUNCTION("ZivovaZeruz::TransChannelPrivate::DoSend");
    // A framed record longer than this carries a length of eight digits or
    // more, which the receiver drops as unexpected bytes.
    if (record.size() > RecordFrame::Size(RecordFrame::kMaxPayload)) {
        ZZ_ERROR("Record of %lu bytes refused: a payload holds at most %lu bytes.",
                 static_cast<unsigned long>(record.size()),
                 static_cast<unsigned long>(RecordFrame::kMaxPayload));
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

void ChannelConnection::SayRefusals(const SendRefusal& refusal, std::size_t recordBytes)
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

ChannelConnection::Queued ChannelConnection::Enqueue(const std::string& record, SendMode mode,
                                                     SendRefusal& refusal)
{
    std::lock_guard lock(m_sendMutex);
    if (!m_connected)
        return Queued::NotConnected;
    if (!m_sendQueue.Fits(record.size())) {
        refusal.pending = m_sendQueue.PendingBytes();
        refusal.limit = m_sendQueue.Limit();
        refusal.say = m_refusals.Refused(record.size(), RefusalLog::Clock::now(), refusal.summary);
        if (m_refusals.HasPending())
            ArmRefusalSummary();
        return Queued::Full;
    }
    if (m_refusals.HasPending())
        refusal.say = m_refusals.Accepted(RefusalLog::Clock::now(), refusal.summary);
    // Nothing in flight: what was held back goes first, this record with it.
    if (!m_writing && mode == SendMode::WriteNow) {
        if (!WriteHeld(&record, refusal.error)) {
            WriteFailed(refusal.error);
            return Queued::WriteFailed;
        }
        return Queued::Yes;
    }
    // Behind the write in flight, the chain takes it; with none, the strand
    // starts one for it, unless the sender holds it back for its next
    // record or its flush.
    m_sendQueue.Push(RecordBytes(record.data(), record.size()));
    if (!m_writing && mode == SendMode::WriteLater)
        StartChain();
    return Queued::Yes;
}

void ChannelConnection::Flush()
{
    std::lock_guard lock(m_sendMutex);
    if (!m_connected || m_writing || m_sendQueue.QueuedRecords() == 0)
        return;
    std::error_code error;
    if (!WriteHeld(nullptr, error))
        WriteFailed(error);
}

bool ChannelConnection::WriteHeld(const std::string* record, std::error_code& error)
{
    std::array<asio::const_buffer, SendQueue::kMaxBatch>& buffers = m_asio.heldWrite;
    std::size_t count = 0;
    m_sendQueue.VisitQueued(buffers.size(),
                            [&](const RecordBytes& held) { buffers[count++] = asio::buffer(held); });
    const bool withRecord = record && count < buffers.size();
    if (withRecord)
        buffers[count++] = asio::buffer(*record);
    std::size_t written = 0;
    if (count > 0) {
        written = m_asio.socket.write_some(std::span(buffers.data(), count), error);
        m_writesStarted.fetch_add(1, std::memory_order_relaxed);
        if (error == asio::error::would_block || error == asio::error::try_again)
            error.clear();
    }
    if (error) {
        // Refused outright: the record is refused, and what was held back
        // goes to the chain, which says how its write ends. The receive side
        // sees a broken connection too and reconnects.
        if (m_sendQueue.QueuedRecords() > 0)
            StartChain();
        return false;
    }
    const std::size_t ofRecord = m_sendQueue.Consume(written);
    if (record && ofRecord < record->size()) {
        // What fits now fits without the bytes already written.
        m_sendQueue.Push(RecordBytes(record->data() + ofRecord, record->size() - ofRecord));
    }
    if (m_sendQueue.QueuedRecords() > 0)
        StartChain();
    return true;
}

void ChannelConnection::StartChain()
{
    m_writing = true;
    asio::post(m_asio.strand, [this] { StartWrite(); });
}

void ChannelConnection::ArmRefusalSummary()
{
    if (m_refusalTimerArmed || IsClosing())
        return;
    const std::optional<RefusalLog::Clock::time_point> due = m_refusals.SummaryDue();
    if (!due)
        return;
    try {
        asio::post(m_asio.strand, [this, at = *due] {
            if (IsClosing())
                return;
            m_asio.refusalTimer.expires_at(at);
            m_asio.refusalTimer.async_wait([this](const std::error_code& error) {
                if (!error && !IsClosing())
                    SayDueRefusals();
            });
        });
        m_refusalTimerArmed = true;
    } catch (const std::exception&) {
        // Said with the next refusal or acceptance instead.
    }
}

void ChannelConnection::SayDueRefusals()
{
    SendRefusal refusal;
    {
        std::lock_guard lock(m_sendMutex);
        m_refusalTimerArmed = false;
        refusal.say = m_refusals.SayDue(RefusalLog::Clock::now(), refusal.summary);
        // Refusals counted after the summary it was armed for wait for a
        // summary of their own.
        if (m_refusals.HasPending())
            ArmRefusalSummary();
    }
    SayRefusals(refusal, 0);
}

void ChannelConnection::FlushRefusals()
{
    SendRefusal refusal;
    {
        std::lock_guard lock(m_sendMutex);
        refusal.say = m_refusals.Flush(RefusalLog::Clock::now(), refusal.summary);
    }
    SayRefusals(refusal, 0);
}

ChannelCounters ChannelConnection::Counters() const
{
    ChannelCounters counters;
    counters.backlogPeakBytes = m_backlog.PeakBytes();
    counters.receiveBound = ReceiveBacklog::kHighMark;
    counters.receiveBufferBytes = m_recvBufferBytes.load(std::memory_order_acquire);
    counters.writesStarted = m_writesStarted.load(std::memory_order_relaxed);
    counters.readsDone = m_readsDone.load(std::memory_order_relaxed);
    std::lock_guard lock(m_sendMutex);
    counters.pendingBytes = m_sendQueue.PendingBytes();
    counters.pendingPeakBytes = m_sendQueue.PeakBytes();
    counters.sendLimit = m_sendQueue.Limit();
    return counters;
}

void ChannelConnection::SetTestSeam(ChannelTestSeam seam)
{
    m_writeStartHook = std::move(seam.writeStartHook);
    std::lock_guard lock(m_sendMutex);
    m_sendQueue.SetLimit(seam.sendLimit.value_or(SendQueue::kDefaultLimit));
}

bool ChannelConnection::TakeNextBatch()
{
    std::lock_guard lock(m_sendMutex);
    if (m_sendQueue.TakeBatch(m_inFlight))
        return true;
    m_writing = false;
    return false;
}

void ChannelConnection::StartWrite()
{
    if (IsClosing())
        return;
    if (!TakeNextBatch())
        return;
    try {
        if (m_writeStartHook)
            m_writeStartHook();
        std::vector<asio::const_buffer>& buffers = m_asio.writeBuffers;
        buffers.clear();
        for (const RecordBytes& record : m_inFlight)
            buffers.push_back(asio::buffer(record));
        m_writesStarted.fetch_add(1, std::memory_order_relaxed);
        asio::async_write(m_asio.socket, buffers,
                          [this](const std::error_code& error, std::size_t) { OnWrite(error); });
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

void ChannelConnection::RestartWrite()
{
    try {
        asio::post(m_asio.strand, [this] { StartWrite(); });
    } catch (const std::exception&) {
        // Not even the restart could be had: what waits is failed as a lost
        // connection fails it, rather than left behind a chain that is over.
        std::lock_guard lock(m_sendMutex);
        m_sendQueue.Clear();
        m_writing = false;
    }
}

void ChannelConnection::OnWrite(const std::error_code& error)
{
    // Closing the socket or cancelling its operations is how the channel
    // stops; that outcome is normal.
    if (IsClosing())
        return;
    if (error != asio::error::operation_aborted && (error || !m_asio.SocketIsOpen()))
        ZZ_COMPLETION_ERROR("Send socket error: %d", os::SystemErrorCode(error.value()));
    ReleaseInFlight();
    if (error)
        WriteFailed(error);
    StartWrite();
}

namespace {

bool MeansDeadConnection(const std::error_code& error)
{
    return error == asio::error::connection_reset || error == asio::error::broken_pipe ||
           error == asio::error::not_connected || error == asio::error::connection_aborted ||
           error == asio::error::shut_down || error == asio::error::network_reset ||
           error == asio::error::timed_out || error == asio::error::eof;
}

} // namespace

void ChannelConnection::WriteFailed(const std::error_code& error)
{
    if (!MeansDeadConnection(error) || !m_readPaused.load())
        return;
    const std::uint32_t generation = m_generation.load();
    try {
        asio::post(m_asio.strand, [this, generation] { LostWhilePaused(generation); });
    } catch (const std::exception&) {
        // The next failed write tries again.
    }
}

void ChannelConnection::LostWhilePaused(std::uint32_t generation)
{
    ZZ_FUNCTION("ZivovaZeruz::TransChannelPrivate::DoSend");
    // Taking the pause back keeps a release from starting a receive on the
    // socket that is about to be made anew.
    if (IsClosing() || generation != m_generation.load() || !m_readPaused.exchange(false))
        return;
    ZZ_INFO("Connection lost while reading was paused: a write found it dead.");
    m_events.ConnectionLost();
}

void ChannelConnection::ReleaseInFlight()
{
    // Each record's memory goes back now, a large one's included.
    m_inFlight.clear();
    std::lock_guard lock(m_sendMutex);
    m_sendQueue.Written();
}

// ---------------------------------------------------------------------------
// Receiving

bool ChannelConnection::DoRecv()
{
    m_asio.socket.async_read_some(
        asio::buffer(m_recvBuffer),
        [this](const std::error_code& error, std::size_t bytes) { OnRecv(error, bytes); });
    m_receiving = true;
    return true;
}

void ChannelConnection::Recover()
{
    // Connected with no receive outstanding: the receive that failed to
    // start, or the pause that failed to end, is taken up again.
    if (IsClosing() || m_receiving || !IsConnected())
        return;
    if (!m_readPaused.load() || (!m_backlog.AboveMark(m_callWaiting.load()) && m_readPaused.exchange(false)))
        ContinueReading();
}

void ChannelConnection::OnRecv(const std::error_code& error, std::size_t bytes)
{
    m_receiving = false;
    if (IsClosing() || error == asio::error::operation_aborted)
        return;
    // The peer's orderly close is a receive of 0 bytes without an error.
    const bool closedByPeer = error == asio::error::eof;
    const std::error_code outcome = closedByPeer ? std::error_code() : error;
    const std::size_t count = closedByPeer ? 0 : bytes;
    const bool alive = !outcome && m_asio.SocketIsOpen();
    if (alive && count > 0) {
        m_readsDone.fetch_add(1, std::memory_order_relaxed);
        try {
            SaveRecvData(count);
        } catch (const std::exception& e) {
            // Memory for the buffer or a payload could not be had: those
            // bytes are lost, but the channel keeps receiving.
            ZZ_COMPLETION_ERROR("Received data dropped: %s", e.what());
        }
        ContinueReading();
        return;
    }
    ZZ_COMPLETION_ERROR("Recv socket error: return=%d|SockAlive=%d|BytesTransfered=%d|LastErr=%d",
                        outcome ? 0 : 1, alive ? 1 : 0, static_cast<int>(count),
                        os::SystemErrorCode(outcome.value()));
    m_events.ConnectionLost();
}

void ChannelConnection::SaveRecvData(std::size_t count)
{
    try {
        RunReceivingPass(m_stringBuf, m_recvBuffer.data(), count, m_sinks);
    } catch (...) {
        // What was handed on before the failure still goes on its way.
        m_events.ReadDone();
        throw;
    }
    m_recvBufferBytes.store(m_stringBuf.AllocatedBytes(), std::memory_order_release);
    m_events.ReadDone();
}

ReceivedCharge ChannelConnection::Charge(std::shared_ptr<ReceivedBytesAccount> account, std::size_t bytes)
{
    m_backlog.Add(bytes);
    return ReceivedCharge(std::move(account), bytes);
}

void ChannelConnection::PushPacket(RecordBytes&& payload)
{
    // The charge is made with the payload and goes where it goes; a payload
    // lost on the way releases its bytes with it.
    ReceivedCharge charge = Charge(m_events.ChargeAccount(), payload.size());
    m_events.Received(std::move(payload), std::move(charge));
}

void ChannelConnection::ContinueReading()
{
    ZZ_FUNCTION("ZivovaZeruz::TransChannelPrivate::DoRecv");
    if (!m_backlog.AboveMark(m_callWaiting.load())) {
        DoRecv();
        return;
    }
    m_readPaused.store(true);
    ZZ_DEBUG("Receive paused: %lu bytes received and not handled, bound %lu.",
             static_cast<unsigned long>(m_backlog.Bytes()),
             static_cast<unsigned long>(ReceiveBacklog::kHighMark));
    // A release or a call between the look at the backlog and the flag saw
    // no pause to end; whoever takes the flag back starts the next receive.
    if ((m_backlog.AtOrBelowLowMark() || (m_callWaiting.load() && !m_backlog.AboveMark(true))) &&
        m_readPaused.exchange(false))
        DoRecv();
}

void ChannelConnection::SetCallWaiting(bool waiting) noexcept
{
    if (m_callWaiting.exchange(waiting) == waiting || !waiting || IsClosing())
        return;
    // A pause taken at the bound ends while the answer may be behind it.
    if (m_backlog.AboveMark(true) || !m_readPaused.exchange(false))
        return;
    ResumeReading();
}

void ChannelConnection::ReleaseReceived(std::size_t bytes) noexcept
{
    const bool roomAgain = m_backlog.Release(bytes);
    if (IsClosing())
        return;
    if (!roomAgain || !m_readPaused.exchange(false))
        return;
    ResumeReading();
}

void ChannelConnection::ResumeReading() noexcept
{
    // Runs where nothing may throw (a handled request's release): a post
    // that cannot be had is tried again a few times, and should that fail
    // too the pause stays, for the next release or the worker's recovery to
    // end.
    for (int attempt = 0; attempt < kResumeAttempts; ++attempt) {
        try {
            asio::post(m_asio.strand, [this] {
                if (!IsClosing())
                    ContinueReading();
            });
            return;
        } catch (...) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    m_readPaused.store(true);
}

} // namespace ZivovaZeruz
