/*
 * Forwards the public transport calls to the one TransContextPrivate it owns, which keeps the
 * workers, the channels and the default channel. Once that object is gone, calls on the context
 * return false or null, or do nothing.
 */
#include "framework/transport/TransContext.h"

#include "framework/log/Log.h"
#include "framework/transport/TransContextPrivate.h"

#include <utility>

namespace ZivovaZeruz {

ZZ_LOG_UNIT("TransContext");

TransContext::TransContext(StopFlag& stop) : m_impl(std::make_unique<TransContextPrivate>(stop)) {}

TransContext::~TransContext()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransContext::~TransContext");
    // Joins the workers, closes the channels and drains the engine before the closing trace line.
    // reset() nulls m_impl before deleting, so a call made from within the teardown finds null.
    m_impl.reset();
    ZZ_TRACE_CLOSE();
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
    // 16 processors give 8; 0 or 1 give the floor of 2.
    return TransContextPrivate::WorkerPoolSize(processors);
}

unsigned TransContext::RunWorkerCount(unsigned processors)
{
    // Caps a pool size of at least 2 at 1, so the result is 1 for any count.
    return TransContextPrivate::WorkersToRun(processors);
}

} // namespace ZivovaZeruz
