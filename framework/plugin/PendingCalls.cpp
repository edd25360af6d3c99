#include "framework/plugin/PendingCalls.h"

#include "framework/log/Log.h"
#include "framework/message/Envelope.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace ZivovaZeruz {

// The request vector is the processor's in the log: its lines keep that unit
// and the processor's function names.
ZZ_LOG_UNIT("Processor");

bool PendingCalls::Push(std::shared_ptr<Session> session)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Processor::PushRequest");
    std::lock_guard lock(m_lock);
    if (m_sessions.size() < kLimit) {
        // StopProcessor sets the flag before it cancels the vector's entries
        // under this lock, so a session added after that is cancelled here.
        if (m_stop.IsSet())
            session->Cancel();
        m_sessions.push_back(std::move(session));
        if (m_waitingHook)
            m_waitingHook();
        ZZ_TRACE_END_BOOL(true);
        return true;
    }
    ZZ_INFO("Request vector is full [%d].", static_cast<int>(m_sessions.size()));
    ZZ_TRACE_END_BOOL(false);
    return false;
}

void PendingCalls::PopLast()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Processor::PopupLastRequest");
    std::lock_guard lock(m_lock);
    if (!m_sessions.empty())
        m_sessions.pop_back();
    ZZ_TRACE_CLOSE();
}

std::shared_ptr<Session> PendingCalls::Popup(const std::string& sequence)
{
    std::lock_guard lock(m_lock);
    for (auto entry = m_sessions.begin(); entry != m_sessions.end(); ++entry) {
        if ((*entry)->GetSequence() == sequence) {
            std::shared_ptr<Session> session = std::move(*entry);
            m_sessions.erase(entry);
            return session;
        }
    }
    return nullptr;
}

void PendingCalls::CheckTimeout()
{
    ZZ_FUNCTION("ZivovaZeruz::Processor::CheckRequestTimeout");
    std::vector<std::shared_ptr<Session>> expired;
    {
        std::lock_guard lock(m_lock);
        std::uint64_t now = Session::NowMs();
        for (auto entry = m_sessions.begin(); entry != m_sessions.end();) {
            const Session& session = **entry;
            std::uint64_t limit = static_cast<std::uint64_t>(session.Timeout()) * 1000u;
            if (now - session.StartTime() > limit) {
                expired.push_back(std::move(*entry));
                entry = m_sessions.erase(entry);
            } else {
                ++entry;
            }
        }
    }
    for (const std::shared_ptr<Session>& session : expired) {
        // Everything is read from the copy, which nobody else can see.
        Package response = session->Request().Clone();
        Envelope::TurnRound(response, response);
        Envelope::SetFailure(response, "998", "Response timeout.");
        session->SetTimedOut();
        session->SetResponse(response);
        try {
            session->ProcessResponse();
        } catch (...) {
            // A callback that raised must not cost the other expired requests
            // their answers, nor the transfer thread its life.
            ZZ_ERROR("Catch unknown exception.");
        }
    }
}

void PendingCalls::CancelAll()
{
    std::lock_guard lock(m_lock);
    for (const std::shared_ptr<Session>& session : m_sessions)
        session->Cancel();
}

bool PendingCalls::HasWaiting() const
{
    std::lock_guard lock(m_lock);
    return !m_sessions.empty();
}

std::optional<std::chrono::milliseconds> PendingCalls::UntilNextTimeout() const
{
    std::lock_guard lock(m_lock);
    if (m_sessions.empty())
        return std::nullopt;
    const std::uint64_t now = Session::NowMs();
    std::uint64_t until = UINT64_MAX;
    for (const std::shared_ptr<Session>& session : m_sessions) {
        // CheckTimeout answers once more than the time-out has passed.
        const std::uint64_t due =
            session->StartTime() + static_cast<std::uint64_t>(session->Timeout()) * 1000u + 1u;
        until = std::min(until, due > now ? due - now : 0);
    }
    return std::chrono::milliseconds(until);
}

PendingCalls::WaitingHook::WaitingHook(PendingCalls& calls, std::function<void()> hook) : m_calls(calls)
{
    m_calls.SetWaitingHook(std::move(hook));
}

PendingCalls::WaitingHook::~WaitingHook()
{
    m_calls.SetWaitingHook({});
}

void PendingCalls::SetWaitingHook(std::function<void()> hook)
{
    std::lock_guard lock(m_lock);
    m_waitingHook = std::move(hook);
}

} // namespace ZivovaZeruz
