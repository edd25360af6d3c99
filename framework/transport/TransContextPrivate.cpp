#include "framework/transport/TransContextPrivate.h"

#include "framework/log/Log.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace ZivovaZeruz {

ZZ_LOG_UNIT("TransContextPrivate");

TransContextPrivate::TransContextPrivate(StopFlag& stop)
    : m_stop(stop), m_workerCount(WorkersToRun(std::thread::hardware_concurrency()))
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransContextPrivate::TransContextPrivate");
    ZZ_TRACE_CLOSE();
}

TransContextPrivate::~TransContextPrivate()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransContextPrivate::~TransContextPrivate");
    std::vector<std::shared_ptr<TransChannelPrivate>> channels;
    {
        std::lock_guard lock(m_mutex);
        channels = m_channels;
    }
    // 1. Close every channel on its strand. The closes keep the engine at
    //    work until they have run, and each cancels what its channel has
    //    outstanding; the handlers of those see the channel closing and
    //    start nothing new.
    bool closing = true;
    for (const auto& channel : channels)
        closing = channel->Close() && closing;
    // 2. Without the guard, the workers' run returns once nothing is left.
    //    A close that could not be posted would leave its channel's receive
    //    outstanding for ever: the engine is stopped instead, and what it
    //    did not run is destroyed with it.
    m_workGuard.reset();
    if (!closing)
        m_io.stop();
    // 3. Join them.
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();

    std::lock_guard lock(m_mutex);
    m_channels.clear();
    m_defaultChannel.reset();
    ZZ_TRACE_CLOSE();
}

bool TransContextPrivate::Initialize(const std::string& name, RegisterPackageMaker maker)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransContextPrivate::Initialize");
    {
        std::lock_guard lock(m_mutex);
        m_name = name;
        m_maker = std::move(maker);
    }
    ZZ_TRACE_END("Return: True");
    return true;
}

std::shared_ptr<TransChannel> TransContextPrivate::ConnectChannel(const std::string& address,
                                                                  const std::string& name)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransContextPrivate::ConnectChannel");
    std::shared_ptr<TransChannelPrivate> channel = MakeChannel(address, name);
    ZZ_TRACE_CLOSE();
    return channel ? std::make_shared<TransChannel>(std::move(channel)) : nullptr;
}

std::shared_ptr<TransChannelPrivate> TransContextPrivate::MakeChannel(const std::string& address,
                                                                      const std::string& name)
{
    ZZ_FUNCTION("ZivovaZeruz::TransContextPrivate::ConnectChannel");
    try {
        StartWorkers();
        auto parts = std::make_unique<ChannelAsio>(m_io);
        auto channel = std::make_shared<TransChannelPrivate>(*parts, m_stop, RegisterRecordSource());
        channel->AddName(name);
        {
            std::lock_guard lock(m_mutex);
            m_channelParts.reserve(m_channelParts.size() + 1);
            m_channels.reserve(m_channels.size() + 1);
            m_channelParts.push_back(std::move(parts));
            m_channels.push_back(channel);
        }
        // The result is not looked at: a channel with an invalid address is
        // returned all the same and logs the error itself.
        channel->PostConnect(address);
        return channel;
    } catch (const std::exception& e) {
        ZZ_ERROR("%s", e.what());
        return {};
    }
}

void TransContextPrivate::SetDefaultChannel(std::shared_ptr<TransChannel> channel)
{
    std::lock_guard lock(m_mutex);
    m_defaultChannel = std::move(channel);
}

std::shared_ptr<TransChannel> TransContextPrivate::GetDefaultChannel() const
{
    std::lock_guard lock(m_mutex);
    return m_defaultChannel;
}

TransChannelPrivate::RegisterRecordSource TransContextPrivate::RegisterRecordSource() const
{
    RegisterPackageMaker maker;
    {
        std::lock_guard lock(m_mutex);
        maker = m_maker;
    }
    if (!maker)
        return {};
    return [maker = std::move(maker)]() -> std::string {
        ZZ_FUNCTION("ZivovaZeruz::TransContextPrivate::MakeRegisterRecord");
        try {
            return maker(nullptr);
        } catch (const std::exception& e) {
            ZZ_ERROR("%s", e.what());
            return {};
        }
    };
}

void TransContextPrivate::StartWorkers()
{
    std::lock_guard lock(m_mutex);
    if (!m_workers.empty())
        return;
    ZZ_LOG_IN(Info, "ZivovaZeruz::TransContextPrivate::ConnectChannel", "Worker count %u, %u running.",
              WorkerPoolSize(std::thread::hardware_concurrency()), m_workerCount);
    m_workGuard.emplace(asio::make_work_guard(m_io));
    m_workers.reserve(m_workerCount);
    for (unsigned i = 0; i < m_workerCount; ++i)
        m_workers.emplace_back([this, i] { WorkThread(static_cast<int>(i)); });
}

void TransContextPrivate::WorkThread(int index)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransContextPrivate::WorkThread");
    ZZ_INFO("Work Thread %d start.", index);
    // The engine stops once the guard is gone and nothing is left: the end
    // of the transport. Records sent while the plug-in stops are still
    // written, as the closes come behind them.
    bool recover = false;
    for (;;) {
        try {
            // While a recovery could not be posted yet, look again soon.
            const std::size_t ran = recover ? m_io.run_one_for(kRecoverRetry) : m_io.run_one();
            if (ran == 0 && m_io.stopped())
                break;
        } catch (const std::exception& e) {
            ZZ_ERROR("%s", e.what());
            // A handler that raised may have left its channel without a
            // receive or a connect cycle: each channel takes it up again.
            recover = true;
        }
        if (recover)
            recover = !PostRecoveries();
    }
    // A plug-in sets the stop flag before its transport goes; only a context
    // destroyed without a stop writes this line.
    if (!m_stop.IsSet())
        ZZ_INFO("EXIT_SIGN == pCustomKey");
    ZZ_TRACE_END("Work Thread %d end.", index);
}

bool TransContextPrivate::PostRecoveries() noexcept
{
    try {
        std::vector<std::shared_ptr<TransChannelPrivate>> channels;
        {
            std::lock_guard lock(m_mutex);
            channels = m_channels;
        }
        bool posted = true;
        for (const auto& channel : channels)
            posted = channel->PostRecover() && posted;
        return posted;
    } catch (...) {
        return false;
    }
}

unsigned TransContextPrivate::WorkerPoolSize(unsigned processors)
{
    return std::max(2u, processors / 2);
}

// One worker. A plug-in has one socket to its router, and on a reactor
// (epoll) one thread waits for it and runs its handlers; every further worker
// would only add a hand-off per completion and a thread to wake, which made
// the round trip slower and costlier with one connection and with four
// when bench/run was run with more workers). The pool size of the
// platform's rule is still computed and logged.
unsigned TransContextPrivate::WorkersToRun(unsigned processors)
{
    return std::min(1u, WorkerPoolSize(processors));
}

} // namespace ZivovaZeruz
