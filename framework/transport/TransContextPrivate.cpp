#include "framework/transport/TransContextPrivate.h"

#include "framework/log/Log.h"
#include "framework/transport/TransChannelPrivate.h"

#include <exception>
#include <utility>

namespace ZivovaZeruz {

ZZ_LOG_UNIT("TransContextPrivate");

namespace {

// Which worker runs on this thread (-1: not a worker) and whether the exit
// handler reached it.
thread_local int t_workerIndex = -1;
thread_local bool t_exitRan = false;

} // namespace

TransContextPrivate::TransContextPrivate(StopFlag& stop)
    : m_stop(stop), m_workerCount(TransContext::RunWorkerCount(std::thread::hardware_concurrency()))
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransContextPrivate::TransContextPrivate");
}

TransContextPrivate::~TransContextPrivate()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransContextPrivate::~TransContextPrivate");
    // 1. Every worker leaves after its exit handler, one each.
    for (std::size_t i = 0; i < m_workers.size(); ++i) {
        asio::post(m_io, [] {
            if (t_workerIndex < 0)
                return;
            ZZ_LOG_IN(Info, "ZivovaZeruz::TransContextPrivate::WorkThread", "EXIT_SIGN == pCustomKey");
            t_exitRan = true;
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

    // 3. Drain the engine on this thread, then cut the channels loose from it.
    m_workGuard.reset();
    m_io.restart();
    for (;;) {
        try {
            m_io.run();
            break;
        } catch (const std::exception& e) {
            ZZ_ERROR("%s", e.what());
        }
    }
    for (const auto& channel : channels)
        channel->Detach();

    std::lock_guard lock(m_mutex);
    m_channels.clear();
    m_defaultChannel.reset();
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
    try {
        if (!StartWorkers()) {
            ZZ_TRACE_END("failed");
            return {};
        }
        auto channel = std::make_shared<TransChannelPrivate>(*this, m_stop);
        channel->AddName(name);
        auto face = std::make_shared<TransChannel>(channel);
        {
            std::lock_guard lock(m_mutex);
            m_channels.push_back(channel);
        }
        // The result is not looked at: a channel with an invalid address is
        // returned all the same and logs the error itself.
        channel->PostConnect(address);
        return face;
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

std::string TransContextPrivate::MakeRegisterRecord() const
{
    ZZ_FUNCTION("ZivovaZeruz::TransContextPrivate::MakeRegisterRecord");
    RegisterPackageMaker maker;
    {
        std::lock_guard lock(m_mutex);
        maker = m_maker;
    }
    if (!maker)
        return {};
    try {
        return maker(nullptr);
    } catch (const std::exception& e) {
        ZZ_ERROR("%s", e.what());
        return {};
    }
}

bool TransContextPrivate::StartWorkers()
{
    std::lock_guard lock(m_mutex);
    if (!m_workers.empty())
        return true;
    ZZ_LOG_IN(Info, "ZivovaZeruz::TransContextPrivate::ConnectChannel", "Worker count %u, %u running.",
              TransContext::WorkerCount(std::thread::hardware_concurrency()), m_workerCount);
    m_workGuard.emplace(asio::make_work_guard(m_io));
    m_workers.reserve(m_workerCount);
    for (unsigned i = 0; i < m_workerCount; ++i)
        m_workers.emplace_back([this, i] { WorkThread(static_cast<int>(i)); });
    return true;
}

void TransContextPrivate::WorkThread(int index)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransContextPrivate::WorkThread");
    ZZ_INFO("Work Thread %d start.", index);
    t_workerIndex = index;
    t_exitRan = false;
    while (!t_exitRan) {
        try {
            if (m_io.run_one() == 0)
                break;
        } catch (const std::exception& e) {
            ZZ_ERROR("%s", e.what());
        }
        // A worker stays until its exit handler even when the stop flag is
        // set: records sent while the plug-in stops still reach the wire.
    }
    t_workerIndex = -1;
    ZZ_TRACE_END("Work Thread %d end.", index);
}

void TransContextPrivate::ProcessContextByType(TransChannelPrivate& channel, int type, bool ok,
                                               std::size_t bytes, const std::error_code& error)
{
    ZZ_FUNCTION("ZivovaZeruz::TransContextPrivate::ProcessContextByType");
    // Closing the socket or cancelling its operations is how the channel
    // stops; that outcome is normal and starts nothing.
    if (channel.IsClosing() || error == asio::error::operation_aborted)
        return;
    const bool alive = !error && channel.SocketIsOpen();
    const int count = static_cast<int>(bytes);
    switch (type) {
    case kConnect:
        if (ok && alive && channel.ConnectedToItself()) {
            // Nobody listened on the destination and the socket's own port was
            // it: a connection to itself, which no peer will ever answer. It
            // is reset rather than closed in order, which would keep the
            // port the peer needs in a wait for a minute.
            ZZ_ERROR("Connect error: connected to itself, local and remote port %d; closed.",
                     channel.LocalPort());
            channel.ResetOnClose();
            channel.ReConnect(true);
            return;
        }
        if (ok && alive) {
            channel.OnConnected();
            return;
        }
        ZZ_ERROR("Connect error: return=%d|SockAlive=%d|BytesTransfered=%d|LastErr=%d", ok ? 1 : 0,
                 alive ? 1 : 0, count, error.value());
        channel.ReConnect(error != asio::error::connection_refused);
        return;
    case kReceive:
        if (ok && alive && bytes > 0) {
            try {
                channel.SaveRecvData(bytes);
            } catch (const std::exception& e) {
                // Memory for the buffer or a payload could not be had: those
                // bytes are lost, but the channel keeps receiving.
                ZZ_ERROR("Received data dropped: %s", e.what());
            }
            channel.DoRecv();
            return;
        }
        ZZ_ERROR("Recv socket error: return=%d|SockAlive=%d|BytesTransfered=%d|LastErr=%d", ok ? 1 : 0,
                 alive ? 1 : 0, count, error.value());
        channel.ChangeStatus(false);
        return;
    case kSend:
        if (!(ok && alive))
            ZZ_ERROR("Send socket error: %d", error.value());
        return;
    default:
        return;
    }
}

} // namespace ZivovaZeruz
