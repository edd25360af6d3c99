// The working half of the transport context: one Asio engine, its worker
// threads, the channels made on it and the default channel.
//
// The workers start with the first ConnectChannel and are owned and joined:
// when the destructor returns none of them runs, every channel is closed and
// detached from the engine, and no handler runs again. Every finished
// connect, receive and send of a channel comes to ProcessContextByType on the
// channel's strand.
#pragma once

#include "framework/transport/StopFlag.h"
#include "framework/transport/TransChannel.h"
#include "framework/transport/TransContext.h"

#include <asio.hpp>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace ZivovaZeruz {

class TransChannelPrivate;

class TransContextPrivate
{
public:
    enum OperationType : int
    {
        kConnect = 2, // 1 would be an accept, which no channel makes
        kReceive = 3,
        kSend = 4
    };

    explicit TransContextPrivate(StopFlag& stop);
    // Tells each worker to end, joins them, closes every channel, drains the
    // engine on this thread and detaches the channels. Must not run on a
    // worker.
    ~TransContextPrivate();
    TransContextPrivate(const TransContextPrivate&) = delete;
    TransContextPrivate& operator=(const TransContextPrivate&) = delete;

    bool Initialize(const std::string& name, RegisterPackageMaker maker);
    std::shared_ptr<TransChannel> ConnectChannel(const std::string& address, const std::string& name);
    void SetDefaultChannel(std::shared_ptr<TransChannel> channel);
    std::shared_ptr<TransChannel> GetDefaultChannel() const;

    // The finished operation `type` of `channel`, with its outcome, byte count
    // and error code. Runs on the channel's strand.
    void ProcessContextByType(TransChannelPrivate& channel, int type, bool ok, std::size_t bytes,
                              const std::error_code& error);

    // The framed register record, made by the maker with no name; empty when
    // no maker was given. Any thread.
    std::string MakeRegisterRecord() const;

    asio::io_context& Io() { return m_io; }
    unsigned WorkerCount() const { return m_workerCount; }

private:
    bool StartWorkers();
    void WorkThread(int index);

    StopFlag& m_stop;
    const unsigned m_workerCount;
    asio::io_context m_io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_workGuard;
    std::vector<std::thread> m_workers;

    mutable std::mutex m_mutex; // name, maker, channels, default channel
    std::string m_name;
    RegisterPackageMaker m_maker;
    std::vector<std::shared_ptr<TransChannelPrivate>> m_channels;
    std::shared_ptr<TransChannel> m_defaultChannel;
};

} // namespace ZivovaZeruz
