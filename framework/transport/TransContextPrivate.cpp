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
    // A context that never made a channel started no worker and has nothing
    // to drain.
    const bool started = !m_workers.empty();
    // 1. Every worker leaves after an exit handler, one each: a handler
    //    leaves a token, and the first worker back from a handler takes it.
    //    (No thread-local mark: the library may be unloaded while the
    //    host's threads live on, and its thread-local blocks with it.)
    for (std::size_t i = 0; i < m_workers.size(); ++i) {
        asio::post(m_io, [this] {
            // A plug-in sets the stop flag before its transport goes, and a
            // worker that sees the flag leaves without this line; only a
            // context destroyed without a stop writes it.
            if (!m_stop.IsSet())
                ZZ_LOG_IN(Info, "ZivovaZeruz::TransContextPrivate::WorkThread", "EXIT_SIGN == pCustomKey");
            m_exitTokens.fetch_add(1);
        });
    }
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();

    // 2. No handler runs now. Close every channel so that the handlers still
    //    queued see it closing and start nothing new.
    std::vector<std::shared_ptr<TransChannelPrivate>> channels;
    {
        std::lock_guard lock(m_mutex);
        channels = m_channels;
    }
    for (const auto& channel : channels)
        channel->Close();

    // 3. Drain the engine, then cut the channels loose from it. The drain
    //    runs on a thread of its own, joined here: running handlers marks a
    //    thread in the engine's thread-local state, and the host's thread
    //    must keep nothing of the library, which may be unloaded next.
    m_workGuard.reset();
    m_io.restart();
    if (started)
        std::thread([this] { Drain(); }).join();
    for (const auto& channel : channels)
        channel->Detach();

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
        auto channel = std::make_shared<TransChannelPrivate>(m_io, m_stop, RegisterRecordSource());
        channel->AddName(name);
        {
            std::lock_guard lock(m_mutex);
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

void TransContextPrivate::Drain()
{
    for (;;) {
        try {
            m_io.run();
            return;
        } catch (const std::exception& e) {
            ZZ_LOG_IN(Error, "ZivovaZeruz::TransContextPrivate::~TransContextPrivate", "%s", e.what());
        }
    }
}

bool TransContextPrivate::TakeExitToken()
{
    int tokens = m_exitTokens.load();
    while (tokens > 0 && !m_exitTokens.compare_exchange_weak(tokens, tokens - 1)) {
    }
    return tokens > 0;
}

void TransContextPrivate::WorkThread(int index)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransContextPrivate::WorkThread");
    ZZ_INFO("Work Thread %d start.", index);
    bool recover = false;
    for (;;) {
        try {
            // While a recovery could not be posted yet, look again soon.
            const std::size_t ran = recover ? m_io.run_one_for(kRecoverRetry) : m_io.run_one();
            if (ran == 0 && !recover)
                break;
        } catch (const std::exception& e) {
            ZZ_ERROR("%s", e.what());
            // A handler that raised may have left its channel without a
            // receive or a connect cycle: each channel takes it up again.
            recover = true;
        }
        if (recover)
            recover = !PostRecoveries();
        // A worker stays until an exit handler ran even when the stop flag
        // is set: records sent while the plug-in stops still reach the wire.
        if (TakeExitToken())
            break;
    }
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
