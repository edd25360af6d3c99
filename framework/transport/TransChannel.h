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
    // The processor's side of receiving (the sink, the wait without a
    // limit and its wake, the waiting call's flag) is ChannelReceiver's.

    // Whether the channel has a connection object to send through.
    bool HasConnection() const { return static_cast<bool>(m_impl); }

    // Sends an already framed record.
    bool DoSend(const std::string& record);
    bool DoSend(const std::string& record, SendMode mode);
    // Writes the records held back by SendMode::Hold sends.
    void Flush();

    int Id() const;
    std::string Name() const;
    bool IsConnected() const;

private:
    friend TransChannelPrivate* PrivateOf(const TransChannel& channel);
    friend class ChannelReceiver;

    // The package of a popped payload, carrying this channel's id; empty
    // for none.
    Package PackageOf(std::optional<RecordBytes>&& payload) const;

    std::shared_ptr<TransChannelPrivate> m_impl;
};

} // namespace ZivovaZeruz
