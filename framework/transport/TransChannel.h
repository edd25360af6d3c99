// A shared handle to one connection to the router. Made only by the transport
// context; any thread may send, the transfer thread receives.
#pragma once

#include "framework/message/LargeBlockAllocator.h"
#include "framework/message/Package.h"
#include "framework/transport/SendMode.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ZivovaZeruz {

class TransChannelPrivate;

class TransChannel
{
public:
    explicit TransChannel(std::shared_ptr<TransChannelPrivate> impl);
    ~TransChannel();
    TransChannel(const TransChannel&) = delete;
    TransChannel& operator=(const TransChannel&) = delete;

    // Frames the package and sends it; false when it cannot be sent now (not
    // connected, too long, no implementation).
    bool Send(const Package& package);

    // The next received package, waiting up to 500 ms (less when the plug-in
    // stops); an empty package when nothing arrived. The package carries this
    // channel's id.
    Package Recv();
    // The same, waiting at most `limit` (and never more than the 500 ms).
    Package Recv(std::chrono::milliseconds limit);
    // The same without a time limit, for a reader with nothing else to
    // watch: it ends with a package, when the plug-in stops, or at WakeRecv
    // (called before the wait began, too), with an empty package for the
    // last two.
    Package RecvUntilWoken();
    // Ends the receive wait that runs now, or else the next one. Any thread.
    void WakeRecv();
    // Frees what was received and not taken yet. The receiving thread, when
    // it takes no more (the plug-in stops).
    void DropReceived();

    // A consumer that keeps received packages queued counts them with the
    // channel's receive bound until it has handled them: above the bound the
    // channel stops reading (see ReceiveBacklog). Any thread.
    // The bytes are a package's GetReceivedBytes(). A release comes from
    // the thread that freed the request, and counts towards that thread's
    // give-back (ThreadGiveBack).
    void HoldReceived(std::size_t bytes);
    void ReleaseReceived(std::size_t bytes) noexcept;
    // Whether a call of the plug-in's own waits for its answer: the channel
    // then reads on past its receive bound, up to a hard cap, so that the
    // answer is never stuck behind requests. Any thread.
    void SetCallWaiting(bool waiting) noexcept;

    // Whether the channel has a connection object to send through.
    bool HasConnection() const { return static_cast<bool>(m_impl); }

    // Sends an already framed record.
    bool DoSend(const std::string& record);
    bool DoSend(const std::string& record, SendMode mode);

    int Id() const;
    std::string Name() const;
    bool IsConnected() const;

private:
    friend TransChannelPrivate* PrivateOf(const TransChannel& channel);

    // The package of a popped payload, carrying this channel's id; empty
    // for none.
    Package PackageOf(const std::optional<RecordBytes>& payload) const;

    std::shared_ptr<TransChannelPrivate> m_impl;
};

} // namespace ZivovaZeruz
