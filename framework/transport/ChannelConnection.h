// One connection of a channel once it is up: the receive chain that cuts
// records and hands their payloads on, and the sends, written one record
// after the other in the order they were accepted.
//
// Where each operation runs:
// - The receive chain (DoRecv, its completion, the cutting of records) and
//   the gathered write (StartWrite and its completion) are strand handlers.
//   None of them blocks.
// - Send runs on the sending thread, any thread. While no write is in flight
//   it hands the record to the socket itself (a non-blocking write that may
//   take part of it), behind the records a sender held back for it
//   (SendMode::Hold: the answers of one read, so that they leave in one
//   gathered write; Flush writes them when no record follows); what the
//   socket does not take, and every record sent meanwhile, waits in the
//   send queue for the strand's gathered write. This direct write is safe
//   off the strand because of three rules: it runs under the send mutex;
//   only while no write of the strand is in flight or posted (the queue
//   holds only what was held back then); and before the socket is closed or
//   made anew, the connection is marked lost under the send mutex (Lost,
//   Close), which waits for a direct write under way and keeps any other
//   from starting. So the socket never sees two writes at once, nor a write
//   beside a close.
// - Charge, the charges' releases and the counters: any thread.
//
// Faults of the peer are contained: the bytes pending to send are bounded
// (SendQueue, refusals said as RefusalLog says), the bytes received and not
// yet handled are bounded (ReceiveBacklog: above it the chain stops
// reading), a new connection starts with an empty receive buffer, and peer
// bytes reach the log only through PeerText.
#pragma once

#include "framework/message/ReceivedCharge.h"
#include "framework/transport/ChannelCounters.h"
#include "framework/transport/ChannelTestSeam.h"
#include "framework/transport/ReceiveBacklog.h"
#include "framework/transport/ReceivingPass.h"
#include "framework/transport/RefusalLog.h"
#include "framework/transport/SendMode.h"
#include "framework/transport/SendQueue.h"
#include "framework/transport/StringBuf.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace ZivovaZeruz {

struct ChannelAsio;
class ChannelEvents;

class ChannelConnection final : public ReceivedBytesAccount
{
public:
    static constexpr std::size_t kRecvBufferSize = 8192;

    ChannelConnection(ChannelAsio& asio, const std::atomic<bool>& closing, ChannelEvents& events);
    ChannelConnection(const ChannelConnection&) = delete;
    ChannelConnection& operator=(const ChannelConnection&) = delete;

    // Sends one framed record behind those already accepted; see the
    // channel's DoSend. Any thread.
    bool Send(const std::string& record, SendMode mode);
    // Writes the records held back (SendMode::Hold) when no write is in
    // flight; nothing else to do otherwise. Any thread.
    void Flush();
    bool IsConnected() const;

    // The connection is up: the register record goes first, before anything
    // a sender writes. Strand.
    void Open(const std::string& registerRecord);
    // Counts as connected and starts receiving. Strand.
    void MarkConnected();
    void StartReceiving();
    // The connection is gone: what waits to be sent goes with it, and what
    // it left of a record is dropped. Strand.
    void Lost();
    // The channel closes: nothing is sent any more. Any thread.
    void Close();

    // A charge of `bytes` against the receive bound, made with a payload
    // (or by whatever else holds received bytes). Any thread.
    ReceivedCharge Charge(std::shared_ptr<ReceivedBytesAccount> account, std::size_t bytes);
    // The charge's release: when that brings the backlog down to its low
    // mark, a paused connection reads again. Any thread.
    void Release(std::size_t bytes) noexcept override { ReleaseReceived(bytes); }
    // Whether a call of the plug-in's own waits for its answer: reading then
    // goes on past the bound, up to its hard cap. Any thread.
    void SetCallWaiting(bool waiting) noexcept;
    // After a handler of the engine raised (an allocation failed): starts
    // the receive again that a failed start left missing. Strand.
    void Recover();

    // The counters of both sides (see ChannelCounters). Any thread.
    ChannelCounters Counters() const;
    // For the tests (see ChannelTestSeam). Before the connection sends.
    void SetTestSeam(ChannelTestSeam seam);

private:
    enum class Queued
    {
        Yes,
        NotConnected,
        Full,
        WriteFailed
    };
    // What Enqueue tells Send beside its outcome, for the error lines.
    struct SendRefusal
    {
        std::size_t pending = 0;
        std::size_t limit = 0;
        std::error_code error;
        RefusalLog::Say say = RefusalLog::Say::Nothing;
        RefusalLog::Summary summary;
    };

    bool IsClosing() const { return m_closing.load(std::memory_order_acquire); }

    // The lines of a full send queue: the refusal's own, or a summary.
    static void SayRefusals(const SendRefusal& refusal, std::size_t recordBytes);
    Queued Enqueue(const std::string& record, SendMode mode, SendRefusal& refusal);
    // Refusals were counted: a timer sums them up once they are due, so
    // that a burst that ends is said too. Under the send mutex.
    void ArmRefusalSummary();
    void SayDueRefusals();
    // The refusals stop for good (the connection is lost or the channel
    // closes): what is counted is said now.
    void FlushRefusals();
    // Under the send mutex, with no write in flight: hands the socket the
    // records held back and then `record` (none for a flush) in one gathered
    // write, and queues what it did not take, for a chain of writes on the
    // strand. False, with `error` set and `record` not queued, when the
    // socket refuses the write outright.
    bool WriteHeld(const std::string* record, std::error_code& error);
    // Under the send mutex: the strand writes what is queued.
    void StartChain();
    // The records queued, into m_inFlight; false when none wait (the write
    // chain ends).
    bool TakeNextBatch();
    void StartWrite();
    // Posts the next StartWrite after a start that failed.
    void RestartWrite();
    void OnWrite(const std::error_code& error);
    // A write failed with `error`. While reading is paused no receive is
    // outstanding to see a dead connection, so a write that says so counts
    // as its loss. Any thread; the loss is acted on on the strand.
    void WriteFailed(const std::error_code& error);
    void LostWhilePaused(std::uint32_t generation);
    void ReleaseInFlight();
    void ClearSendQueue();

    bool DoRecv();
    void OnRecv(const std::error_code& error, std::size_t bytes);
    void SaveRecvData(std::size_t count);
    // The next receive, unless the backlog is above the bound; then reading
    // stands still until ReleaseReceived brings it down.
    void ContinueReading();
    void PushPacket(RecordBytes&& payload);
    void ReleaseReceived(std::size_t bytes) noexcept;
    // Posts the ContinueReading that ends a pause. Never throws.
    void ResumeReading() noexcept;
    static constexpr int kResumeAttempts = 10;
    void DropUnfinishedRecord();

    ChannelAsio& m_asio;
    const std::atomic<bool>& m_closing;
    ChannelEvents& m_events;

    // Strand only.
    std::array<char, kRecvBufferSize> m_recvBuffer{};
    StringBuf m_stringBuf;
    RecordSinks m_sinks;
    std::vector<RecordBytes> m_inFlight; // the records being written, in order
    std::function<void()> m_writeStartHook;

    std::atomic<std::size_t> m_recvBufferBytes{0};
    std::atomic<std::size_t> m_writesStarted{0};
    std::atomic<std::size_t> m_readsDone{0};

    mutable std::mutex m_sendMutex;
    SendQueue m_sendQueue;
    RefusalLog m_refusals;
    bool m_writing = false; // a write is in flight or posted
    bool m_refusalTimerArmed = false;
    bool m_connected = false;

    ReceiveBacklog m_backlog;
    std::atomic<bool> m_readPaused{false};
    std::atomic<bool> m_callWaiting{false};
    bool m_receiving = false; // a receive is outstanding (strand only)
    // Counts the connections lost, so that a write failure of an earlier one
    // cannot end a later one.
    std::atomic<std::uint32_t> m_generation{0};
};

} // namespace ZivovaZeruz
