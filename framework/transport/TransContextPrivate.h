// The working half of the transport context: one Asio engine, its worker
// threads, the channels made on it and the default channel.
//
// The workers start with the first ConnectChannel and are owned and joined:
// when the destructor returns none of them runs, every channel is closed and
// detached from the engine, and no handler runs again. The context owns the
// channels; each channel handles its own finished connects, receives and
// writes on its strand and never calls back into the context.
#pragma once

#include "framework/transport/RegisterPackageMaker.h"
#include "framework/transport/StopFlag.h"
#include "framework/transport/TransChannel.h"
#include "framework/transport/TransChannelPrivate.h"

#include <asio.hpp>

#include <atomic>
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
    // Tells each worker to end, joins them, closes every channel, drains the
    // engine on this thread and detaches the channels. Must not run on a
    // worker.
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
    // Takes one token an exit handler left; false when none waits.
    bool TakeExitToken();
    // Runs what is left on the engine until nothing is.
    void Drain();

    StopFlag& m_stop;
    const unsigned m_workerCount;
    asio::io_context m_io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_workGuard;
    std::vector<std::thread> m_workers;
    std::atomic<int> m_exitTokens{0}; // exit handlers run and not yet taken by a worker

    mutable std::mutex m_mutex; // name, maker, channels, default channel
    std::string m_name;
    RegisterPackageMaker m_maker;
    std::vector<std::shared_ptr<TransChannelPrivate>> m_channels;
    std::shared_ptr<TransChannel> m_defaultChannel;
};

} // namespace ZivovaZeruz
