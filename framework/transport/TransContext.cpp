#include "framework/transport/TransContext.h"

#include "framework/log/Log.h"
#include "framework/transport/TransContextPrivate.h"

#include <algorithm>
#include <utility>

namespace ZivovaZeruz {

ZZ_LOG_UNIT("TransContext");

TransContext::TransContext(StopFlag& stop) : m_impl(std::make_unique<TransContextPrivate>(stop)) {}

TransContext::~TransContext()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransContext::~TransContext");
    m_impl.reset();
}

bool TransContext::Initialize(const std::string& name, RegisterPackageMaker maker)
{
    return m_impl && m_impl->Initialize(name, std::move(maker));
}

std::shared_ptr<TransChannel> TransContext::ConnectChannel(const std::string& address,
                                                           const std::string& name)
{
    return m_impl ? m_impl->ConnectChannel(address, name) : nullptr;
}

void TransContext::SetDefaultChannel(std::shared_ptr<TransChannel> channel)
{
    if (m_impl)
        m_impl->SetDefaultChannel(std::move(channel));
}

std::shared_ptr<TransChannel> TransContext::GetDefaultChannel() const
{
    return m_impl ? m_impl->GetDefaultChannel() : nullptr;
}

unsigned TransContext::WorkerCount(unsigned processors)
{
    return std::max(2u, processors / 2);
}

// One worker. A plug-in has one socket to its router, and on a reactor
// (epoll) one thread waits for it and runs its handlers; every further worker
// only adds a futex hand-off per completion and a thread to wake. Measured
// with bench/run on a 15-core VM, one connection: 1 worker gave a round trip
// p50 of 302 us, 108 us of CPU per request and 20,400 pipelined req/s;
// 2 workers 390 us, 156 us, 18,100 req/s; 7 (WorkerCount) 369 us, 148 us,
// 18,500 req/s. Four connections did best with 1 as well.
unsigned TransContext::RunWorkerCount(unsigned processors)
{
    return std::min(1u, WorkerCount(processors));
}

} // namespace ZivovaZeruz
