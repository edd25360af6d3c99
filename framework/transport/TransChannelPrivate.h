// The working half of a channel: one client TCP connection to the router on
// the transport context's Asio engine. It is made of three parts, each in a
// file of its own:
// - ChannelDialer: the connect cycle (the socket, local ports, the address
//   file, attempts about once a second, the self-connect check);
// - ChannelConnection: the connection once it is up (the receive chain, the
//   sends with their queue and direct write, the bounds on both sides);
// - PayloadQueue: the received payloads of a channel that has no receive
//   sink (ReceiveSink) yet; with one, each payload goes to the sink as it is
//   cut, parsed and charged.
// The channel owns them and the Asio parts they share, and alone changes
// the connection's status (ChangeStatus), so that its lines and its
// reconnect are in one place.
//
// Threads and ownership:
// - Socket and timer operations run on the channel's strand, but for the
//   connection's direct write, whose rules ChannelConnection states.
// - DoSend, Flush, PopPacket, Name, IsConnected, AddName, the bounds'
//   counters, the charges' releases and SetReceiveSink may be called from
//   any thread. DoSend and Flush never block on the network.
// - The context keeps a reference to every channel it made, and the Asio
//   parts of each (ChannelAsio), until it is destroyed. It ends a channel
//   with Close, whose work runs on the strand behind what is queued there;
//   once the context is gone the channel uses nothing of Asio any more: a
//   handle that outlives the context receives nothing (the close let go of
//   what was queued) and its sends fail.
#pragma once

#include "framework/transport/ChannelConnection.h"
#include "framework/transport/ChannelCounters.h"
#include "framework/transport/ChannelDialer.h"
#include "framework/transport/ChannelEvents.h"
#include "framework/transport/ChannelTestSeam.h"
#include "framework/transport/PayloadQueue.h"
#include "framework/transport/ReceiveSink.h"
#include "framework/transport/SendMode.h"
#include "framework/transport/StopFlag.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace asio {
class io_context;
}

namespace ZivovaZeruz {

struct ChannelAsio;

class TransChannelPrivate final : private ChannelEvents,
                                  public std::enable_shared_from_this<TransChannelPrivate>
{
public:
    static constexpr std::size_t kRecvBufferSize = ChannelConnection::kRecvBufferSize;
    // The longest a receive wait with a limit lasts.
    static constexpr std::chrono::milliseconds kPopWait{500};

    using RegisterRecordSource = ChannelDialer::RegisterRecordSource;

    // Runs on the thread that asks the context for a channel; opens the
    // socket. `asio` is the context's and outlives every handler of the
    // channel.
    TransChannelPrivate(ChannelAsio& asio, StopFlag& stop, RegisterRecordSource registerRecord);
    ~TransChannelPrivate();
    TransChannelPrivate(const TransChannelPrivate&) = delete;
    TransChannelPrivate& operator=(const TransChannelPrivate&) = delete;

    int Id() const { return m_id; }
    std::string Name() const;
    std::string Address() const { return m_dialer.Address(); }
    void AddName(const std::string& name);
    bool IsConnected() const { return m_connection.IsConnected(); }

    // Sends one framed record behind those already accepted. False, with an
    // error line and nothing written, when the channel is not connected, when
    // the record is longer than a seven-digit length allows, when it would
    // take the bytes pending past the send limit (a peer that does not read),
    // or when the socket refuses it outright. Any thread.
    bool DoSend(const std::string& record, SendMode mode = SendMode::WriteNow)
    {
        return m_connection.Send(record, mode);
    }
    // Writes what a sender held back (SendMode::Hold), in one gathered
    // write, unless a write is in flight. Any thread.
    void Flush() { m_connection.Flush(); }

    // The oldest received payload, waiting up to 500 ms for one; nothing when
    // none came, at once once the stop flag is set or the channel is closed.
    // Any thread.
    std::optional<RecordBytes> PopPacket();
    // The same with a limit of the caller's choosing: none for nullopt, for
    // a reader with nothing else to watch while it waits. Either wait also
    // ends, with nothing, at WakePopWaiter. Any thread.
    std::optional<RecordBytes> PopPacket(std::optional<std::chrono::milliseconds> limit);
    // Ends the PopPacket wait that runs now, or else the next one to start.
    // Any thread.
    void WakePopWaiter() { m_payloads.Wake(); }
    // Frees what was received and not popped, and hands its bytes back to
    // the receive bound. The reader's thread, when it reads no more.
    void DropReceived() { m_payloads.DropAll(); }

    // From now on the strand hands every received package to `sink` as it
    // is cut, parsed and charged, instead of queueing its payload; what is
    // queued already goes to the sink first, here, so that the order holds.
    // Null takes the sink back: once this returns, the sink is not running
    // and will not run any more. Any thread but the strand.
    void SetReceiveSink(ReceiveSink* sink);

    // A charge of `bytes` against the receive bound, as a received payload
    // carries: above the bound the channel stops reading, and it reads
    // again once the charges released bring the backlog down to its low
    // mark. Any thread.
    ReceivedCharge Charge(std::size_t bytes) { return m_connection.Charge(ChargeAccount(), bytes); }
    // A call of the plug-in's own waits for its answer (or none does any
    // more): see ReceiveBacklog. Any thread.
    void SetCallWaiting(bool waiting) noexcept { m_connection.SetCallWaiting(waiting); }

    // Starts a connect cycle to `address` (the stored one when none is
    // given). False when the address is invalid. Strand only.
    bool Connect(const std::optional<std::string>& address) { return m_dialer.Connect(address); }
    // Runs Connect(address) on the strand. Any thread; does not block.
    void PostConnect(const std::string& address) { m_dialer.PostConnect(address); }

    // The counters of both sides of the connection. Any thread.
    ChannelCounters Counters() const { return m_connection.Counters(); }
    // For the tests: the send limit and a hook where a gathered write
    // starts (see ChannelTestSeam). Before the channel sends.
    void SetTestSeam(ChannelTestSeam seam) { m_connection.SetTestSeam(std::move(seam)); }

    // After a handler of the engine raised (an allocation failed): takes up
    // again what the handler left undone, a receive that failed to start or
    // a connect cycle that ended without a connection. Any thread; false
    // when it could not be posted to the strand.
    bool PostRecover();

    // True once the close ran on the strand: handlers start nothing any
    // more.
    bool IsClosing() const { return m_closing.load(std::memory_order_acquire); }

    // Ends the channel: the stop flag calls it no more, and its close is
    // posted to the strand, behind what waits there (records sent while the
    // plug-in stops are written first). The close cancels the timers and
    // every operation outstanding on the socket and closes it, so that once
    // their handlers have seen it the channel leaves no work on the engine.
    // False when the close could not be posted. The context's destroying
    // thread, once.
    bool Close();

    // The package read from a payload, carrying this channel's id and the
    // payload's charge (an empty one for a payload already released).
    Package PackageOf(RecordBytes&& payload, ReceivedCharge&& charge) const;

private:
    // The dialer's connect completed: the register record first, then
    // counted as connected, then the first receive.
    void Connected() override;
    void ConnectionLost() override { ChangeStatus(false); }
    std::shared_ptr<ReceivedBytesAccount> ChargeAccount() override;
    void Received(RecordBytes&& payload, ReceivedCharge&& charge) override;
    void ReadDone() override;

    bool ChangeStatus(bool connected);
    void Recover();
    void OnStop();
    // The strand's half of Close.
    void CloseOnStrand();

    StopFlag& m_stop;
    const int m_id;
    ChannelAsio& m_asio;
    std::atomic<bool> m_closing{false};

    mutable std::mutex m_nameMutex;
    std::string m_name;

    PayloadQueue m_payloads;
    // Held by the strand while it hands a package to the sink, and by
    // SetReceiveSink while it changes it.
    std::mutex m_sinkMutex;
    ReceiveSink* m_sink = nullptr;
    ChannelDialer m_dialer;
    ChannelConnection m_connection;

    StopFlag::Subscription m_stopSubscription;
};

class TransChannel;

// The working half behind a face, for what only the channel's own counters
// show (the plug-in's fault tests check its memory bounds on the channel it
// made). Null for a face without one.
TransChannelPrivate* PrivateOf(const TransChannel& channel);

} // namespace ZivovaZeruz
