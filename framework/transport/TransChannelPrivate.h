// The working half of a channel: one client TCP connection to the router on
// the transport context's Asio engine.
//
// Threads and ownership:
// - Every socket and timer operation of the channel runs on the channel's
//   strand (Asio sockets are not thread safe). The connect cycle, the receive
//   chain and the write chain are strand handlers; none of them blocks.
// - DoSend, PopPacket, Name, IsConnected and AddName may be called from any
//   thread. DoSend never blocks on the network. At most one write is in
//   flight: a record sent while none is goes to the socket at once on the
//   sending thread (a send that does not wait); what the socket does not take
//   then, and every record sent meanwhile, waits in the queue, and the strand
//   writes all that waits in one gathered write when the last one finishes.
//   The send mutex covers the sending thread's write, so it never meets a
//   close or a reconnect of the socket.
// - Each finished connect, receive and write is handled by the channel's own
//   handler (OnConnect, OnRecv, OnWrite). The context owns the channels and
//   never sees their completions; the channel knows nothing of the context.
// - The context keeps a reference to every channel it made until it is
//   destroyed; it then calls Close (no handler of the channel runs any more),
//   drains its engine and calls Detach, after which the channel holds nothing
//   of Asio: a handle that outlives the context can still be asked for queued
//   payloads, and its sends fail.
// - The strand-only members below are touched by one handler at a time, or by
//   the context's thread once no worker runs.
// - Faults of the peer are contained: the bytes pending to be sent are bounded
//   (SendQueue), every new connection starts with an empty receive buffer,
//   the receive buffer gives back what a large record made it grow to, and
//   peer bytes reach the log only through PeerText.
//
// The connect cycle's operations are in TransChannelPrivateConnect.cpp.
#pragma once

#include "framework/transport/ChannelAddress.h"
#include "framework/transport/ReceiveBacklog.h"
#include "framework/transport/ReceivingPass.h"
#include "framework/transport/RefusalLog.h"
#include "framework/transport/SendMode.h"
#include "framework/transport/SendQueue.h"
#include "framework/transport/StopFlag.h"
#include "framework/transport/StringBuf.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace asio {
class io_context;
}

namespace ZivovaZeruz {

class TransChannelPrivate
{
public:
    static constexpr std::size_t kRecvBufferSize = 8192;
    // Seven length digits: the receiver cannot take a longer payload.
    static constexpr std::size_t kMaxPayload = 9'999'999;
    static constexpr std::size_t kMaxRecord = 1 + 7 + 1 + kMaxPayload;
    // A backlog (received or to send) that held this much has the allocator
    // give its free memory back once it is empty again.
    static constexpr std::size_t kGiveBackAfter = 1024 * 1024;

    enum Type : int
    {
        kTypeNone = 0,
        kTypeClient = 2 // 1 would be a server channel, which is not built
    };

    // The framed register record for the next connection; empty for none.
    using RegisterRecordSource = std::function<std::string()>;

    // Runs on the thread that asks the context for a channel; opens the
    // socket.
    TransChannelPrivate(asio::io_context& io, StopFlag& stop, RegisterRecordSource registerRecord);
    ~TransChannelPrivate();
    TransChannelPrivate(const TransChannelPrivate&) = delete;
    TransChannelPrivate& operator=(const TransChannelPrivate&) = delete;

    int Id() const { return m_id; }
    std::string Name() const;
    std::string Address() const;
    void AddName(const std::string& name);
    bool IsConnected() const;

    // Sends one framed record behind those already accepted. False, with an
    // error line and nothing written, when the channel is not connected, when
    // the record is longer than a seven-digit length allows, or when it would
    // take the bytes pending past the send limit (a peer that does not read).
    // Any thread.
    bool DoSend(const std::string& record, SendMode mode = SendMode::WriteNow);

    // The oldest received payload, waiting up to 500 ms for one; nothing when
    // none came, at once once the stop flag is set or the channel is closed.
    // Any thread.
    std::optional<std::string> PopPacket();
    // The same with a limit of the caller's choosing: none for nullopt, for
    // a reader with nothing else to watch while it waits. Either wait also
    // ends, with nothing, at WakePopWaiter. Any thread.
    std::optional<std::string> PopPacket(std::optional<std::chrono::milliseconds> limit);
    // Ends the PopPacket wait that runs now, or else the next one to start
    // (a reader that decided to wait without a limit just before must still
    // wake). Any thread.
    void WakePopWaiter();

    // A consumer that keeps received payloads queued (the processor's
    // request queue) counts them with the channel's receive bound while it
    // holds them, and hands them back once handled; the channel reads again
    // when that brings the backlog down to its low mark. Any thread.
    void HoldReceived(std::size_t bytes) { m_backlog.Add(bytes); }
    void ReleaseReceived(std::size_t bytes);
    // Bytes received and not yet handled, the most there ever were, and the
    // bound above which the channel stops reading. Any thread.
    std::size_t BacklogBytes() const { return m_backlog.Bytes(); }
    std::size_t PeakBacklogBytes() const { return m_backlog.PeakBytes(); }
    std::size_t ReceiveBound() const { return m_backlog.HighMark(); }
    void SetReceiveBound(std::size_t bytes) { m_backlog.SetHighMark(bytes); }
    // Whether reading stands still for the bound. Any thread.
    bool ReadingPaused() const { return m_readPaused.load(); }

    // Starts a connect cycle to `address` (the stored one when none is
    // given). False when the address is invalid. Strand only.
    bool Connect(const std::optional<std::string>& address);
    // Runs Connect(address) on the strand. Any thread; does not block.
    void PostConnect(const std::string& address);

    // Bytes accepted by DoSend and not yet written (queued and in flight),
    // the most there ever were, and the bound on them (SendQueue's default
    // unless a test sets another). Any thread.
    std::size_t PendingBytes() const;
    std::size_t PeakPendingBytes() const;
    std::size_t SendLimit() const;
    void SetSendLimit(std::size_t bytes);
    // For the fault tests: runs where the strand starts a gathered write, and
    // may raise as a failing start would. Set before the channel sends.
    void SetWriteStartHook(std::function<void()> hook) { m_writeStartHook = std::move(hook); }
    // Memory the receive buffer holds. Any thread.
    std::size_t ReceiveBufferBytes() const { return m_recvBufferBytes.load(std::memory_order_acquire); }

    // True once Close ran: handlers do nothing any more.
    bool IsClosing() const { return m_closing.load(std::memory_order_acquire); }

    // Context's destroying thread, after the workers are joined.
    bool Close();
    // Context's destroying thread, after its engine is drained.
    void Detach();

private:
    struct AsioParts;

    // The unit and function name the completion handlers write their error
    // lines under, whichever handler writes them: the operators know these
    // lines as the transport context's.
    static constexpr const char* kCompletionUnit = "TransContextPrivate";
    static constexpr const char* kCompletionFunction =
        "ZivovaZeruz::TransContextPrivate::ProcessContextByType";

    // Connection status, on the strand.
    bool ChangeStatus(bool connected);
    // The connection is up: queue the register record first, then count as
    // connected and start receiving.
    void OnConnected();
    bool ReConnect(bool closeSocket);
    // Whether the connection just made runs from the socket to itself.
    bool ConnectedToItself() const;
    int LocalPort() const;
    // The socket's next close resets the connection instead of ending it in
    // order, so that no wait of the connection stays behind on its port.
    void ResetOnClose();
    bool SocketIsOpen() const;
    int SocketHandle() const;

    bool DoRecv();
    // The next receive, unless the backlog is above the bound; then reading
    // stands still until ReleaseReceived brings it down. Strand only.
    void ContinueReading();
    // Posts the allocator's give-back to the strand.
    void GiveBackFreeMemory();
    void SaveRecvData(std::size_t count);
    void PushPacket(std::string&& payload);
    void OnStop();

    bool Socket();
    void BindLocalPort(int port);
    int TakePort();
    // The port of the address being connected to, when known; 0 otherwise.
    int DestinationPort() const;
    bool DoConnect(const std::string& address);
    bool DoConnect(const std::string& host, int port);
    // A fresh socket bound to a fresh local port.
    void RenewSocket();
    // One asynchronous connect to the destination of the attempt.
    void StartConnect();

    // Connect cycle, all on the strand.
    void Wait(int milliseconds, void (TransChannelPrivate::*next)());
    void PollAddressFile();
    void AttemptResolved();
    void OnConnect(const std::error_code& error);

    enum class Queued
    {
        Yes,
        NotConnected,
        Full,
        WriteFailed
    };
    // What Enqueue tells DoSend beside its outcome, for the error lines.
    struct SendRefusal
    {
        std::size_t pending = 0;
        std::size_t limit = 0;
        std::error_code error;
        RefusalLog::Say say = RefusalLog::Say::Nothing;
        RefusalLog::Summary summary;
    };
    // The lines of a full send queue: the refusal's own, or a summary.
    void SayRefusals(const SendRefusal& refusal, std::size_t recordBytes);
    Queued Enqueue(const std::string& record, SendMode mode, SendRefusal& refusal);
    // Under the send mutex, with no write in flight: hands the socket what it
    // takes of the record now and returns how much that was; nothing, with
    // `error` set, when the socket refuses it outright.
    std::size_t WriteNow(const std::string& record, std::error_code& error);
    void StartWrite();
    // Posts the next StartWrite after a start that failed.
    void RestartWrite();
    void OnWrite(const std::error_code& error, std::size_t bytes);
    void ReleaseInFlight();
    void OnRecv(const std::error_code& error, std::size_t bytes);
    void ClearSendQueue();
    void DropUnfinishedRecord();

    StopFlag& m_stop;
    const RegisterRecordSource m_makeRegisterRecord;
    const int m_id;
    std::unique_ptr<AsioParts> m_asio;
    std::atomic<bool> m_closing{false};

    mutable std::mutex m_infoMutex; // name and address
    std::string m_name;
    std::string m_address;

    // Strand only.
    int m_type = kTypeNone;
    std::array<char, kRecvBufferSize> m_recvBuffer{};
    StringBuf m_stringBuf;
    ReceivingPassSinks m_sinks;
    ParsedAddress m_target;   // what the running cycle connects to
    ParsedAddress m_resolved; // sock cycles: the tcp address read from the file
    int m_attempts = 0;       // attempts of the running cycle that could not start
    bool m_recordPrepared = false;
    bool m_socketKept = false; // the attempt runs on the socket a refused one used
    std::string m_registerRecord;
    std::vector<std::string> m_inFlight; // the records being written, in order
    std::function<void()> m_writeStartHook;

    std::atomic<std::size_t> m_recvBufferBytes{0};

    mutable std::mutex m_sendMutex;
    SendQueue m_sendQueue;
    RefusalLog m_refusals;
    bool m_writing = false; // a write is in flight or posted
    bool m_connected = false;

    ReceiveBacklog m_backlog;
    std::atomic<bool> m_readPaused{false};

    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<std::string> m_recvQueue;
    bool m_waitsEnded = false; // stop flag set or channel closed
    int m_popWaiters = 0;      // threads parked in PopPacket
    bool m_popWoken = false;   // WakePopWaiter called, no wait has ended on it yet

    std::mutex m_takenMutex;         // the reader's side
    std::deque<std::string> m_taken; // payloads taken off the queue, not yet popped

    StopFlag::Subscription m_stopSubscription;
};

class TransChannel;

// The working half behind a face, for what only the channel's own counters
// show (the plug-in's fault tests check its memory bounds on the channel it
// made). Null for a face without one.
TransChannelPrivate* PrivateOf(const TransChannel& channel);

} // namespace ZivovaZeruz
