// The working half of the transport context: one Asio engine, its worker
// threads, the channels made on it and the default channel.
//
// The workers start with the first ConnectChannel and are owned and joined.
// The context ends as an Asio server does: each channel is closed on its
// strand, the work guard goes, and the workers' run returns once the
// handlers of what the closes cancelled have run; then they are joined.
// The destroying thread runs no handler. The context owns the channels and
// the Asio parts of each, which go before the engine; each channel handles
// its own finished connects, receives and writes on its strand and never
// calls back into the context.
#pragma once

#include "framework/transport/ChannelAsio.h"
#include "framework/transport/RegisterPackageMaker.h"
#include "framework/transport/StopFlag.h"
#include "framework/transport/TransChannel.h"
#include "framework/transport/TransChannelPrivate.h"

#include <asio.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace ZivovaZeruz {

class TransContextPrivate
{
public:
    explicit TransContextPrivate(StopFlag& stop);
    // Closes every channel on its strand, lets the workers' run end and
    // joins them. Must not run on a worker.
    ~TransContextPrivate();
    TransContextPrivate(const TransContextPrivate&) = delete;
    TransContextPrivate& operator=(const TransContextPrivate&) = delete;

    bool Initialize(const std::string& name, RegisterPackageMaker maker);
    // The face of MakeChannel's channel; empty on failure.
    std::shared_ptr<TransChannel> ConnectChannel(const std::string& address, const std::string& name);
    // The working half of what ConnectChannel returns: a channel kept by the
    // context, its connect cycle started, the workers started with the
    // first. Empty on failure (an error line says why).
    std::shared_ptr<TransChannelPrivate> MakeChannel(const std::string& address, const std::string& name);
    void SetDefaultChannel(std::shared_ptr<TransChannel> channel);
    std::shared_ptr<TransChannel> GetDefaultChannel() const;

    // Half the processors, at least 2: the size of the worker pool the
    // design names, logged but not what runs. It stays because the
    // "Worker count" line that operators read reports it.
    static unsigned WorkerPoolSize(unsigned processors);
    // The workers the context runs.
    static unsigned WorkersToRun(unsigned processors);

private:
    // What a new channel calls for its register record at each connect: the
    // maker's record with no name, empty without a maker or when it fails.
    TransChannelPrivate::RegisterRecordSource RegisterRecordSource() const;
    // Starts the workers unless they run; raises when a thread cannot start.
    void StartWorkers();
    void WorkThread(int index);
    // Posts every channel's recovery; false when one could not be posted
    // (the worker tries again after kRecoverRetry).
    bool PostRecoveries() noexcept;
    static constexpr std::chrono::milliseconds kRecoverRetry{100};

    StopFlag& m_stop;
    const unsigned m_workerCount;
    asio::io_context m_io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_workGuard;
    std::vector<std::thread> m_workers;

    mutable std::mutex m_mutex; // name, maker, channels, default channel
    std::string m_name;
    RegisterPackageMaker m_maker;
    // Declared after the engine, so that every socket and timer goes before
    // it, whoever keeps a channel's handle longer.
    std::vector<std::unique_ptr<ChannelAsio>> m_channelParts;
    std::vector<std::shared_ptr<TransChannelPrivate>> m_channels;
    std::shared_ptr<TransChannel> m_defaultChannel;
};

} // namespace ZivovaZeruz
