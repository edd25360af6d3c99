#include "framework/session/Session.h"

#include "framework/log/Log.h"
#include "framework/log/LogText.h"

#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <utility>

namespace ZivovaZeruz {

ZZ_LOG_UNIT("Session");

namespace {

// Building a std::string from null is undefined behaviour, so a missing text becomes an empty one.
const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

// Writes one member of the request; a request that a caller turned into
// something other than an object (through the Package& conversion) keeps
// what it holds, as SetValue does.
void SetMember(Package& request, const char* key, Json::Value value)
{
    try {
        request.Value()[key] = std::move(value);
    } catch (const Json::LogicError&) {
    }
}

} // namespace

// A new session is not blocked: m_timeout starts at 5, but until SetTimeout arms the session, Wait
// returns false at once.
Session::Session(const char* sender, const Parameter& parameter, ResponseCallback callback)
    : m_callback(std::move(callback))
{
    const std::string name = OrEmpty(sender);
    m_request.SetValue("Sender", name);
    m_request.SetValue("MsgType", "Request");
    m_request.SetValue("SessionId", name + Package::GenSequence());
    m_request.SetValue("Sequence", "SEQ" + Package::GenSequence());
    m_request.SetValue("Parameter", parameter);
    m_startTime = NowMs();
}

Session::~Session() = default;

Session& Session::SetSender(const char* name)
{
    m_request.SetValue("Sender", OrEmpty(name));
    return *this;
}

Session& Session::SetReceiver(const char* name)
{
    // The string_view makes this a comparison of characters, not of pointers.
    if (!name || *name == '\0' || std::string_view(name) == "All")
        m_request.SetValue("Receiver", "All");
    else
        m_request.SetValue("Receiver", name);
    return *this;
}

Session& Session::SetNeedResponse(bool flag)
{
    SetMember(m_request, "NeedResponse", Json::Value(flag));
    return *this;
}

Session& Session::SetMsgType(const char* text)
{
    m_request.SetValue("MsgType", OrEmpty(text));
    return *this;
}

Session& Session::SetReqType(const char* text)
{
    m_request.SetValue("ReqType", OrEmpty(text));
    return *this;
}

Session& Session::SetTimeout(int seconds)
{
    // A negative time-out has no meaning for the peer or for Wait; it counts
    // as 0 (not blocked) rather than wrapping to a huge unsigned number.
    if (seconds < 0)
        seconds = 0;
    {
        std::lock_guard lock(m_mutex);
        m_timeout = seconds;
        // Only a session not yet waited on changes state. In Waiting or Finished just the number
        // is updated, and a wait under way keeps the deadline it has already worked out.
        if (m_state == WaitState::NotBlocked || m_state == WaitState::Armed) {
            m_state = seconds != 0 ? WaitState::Armed : WaitState::NotBlocked;
            // Disarming drops a signal given while armed. Otherwise SetTimeout(5),
            // ProcessResponse, SetTimeout(0), SetTimeout(5) would let the next Wait return true
            // for the old answer.
            if (m_state == WaitState::NotBlocked)
                m_signalled = false;
        }
    }
    SetMember(m_request, "Timeout", Json::Value(static_cast<Json::UInt>(seconds)));
    return *this;
}

void Session::SetSessionId(const std::string& text)
{
    m_request.SetValue("SessionId", text);
}

std::string Session::GetSequence() const
{
    return m_request.GetSequence();
}

std::string Session::GetReceiver() const
{
    return m_request.GetReceiver();
}

bool Session::GetNeedResponse() const
{
    return m_request.GetNeedResponse();
}

Session::operator Package&()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Session::operator class ZivovaZeruz::Package &");
    ZZ_TRACE_CLOSE();
    return m_request;
}

void Session::SetResponse(Package response)
{
    std::lock_guard lock(m_mutex);
    m_response = response;
}

Package Session::GetResponse() const
{
    std::lock_guard lock(m_mutex);
    return m_response;
}

void Session::SetTimedOut()
{
    std::lock_guard lock(m_mutex);
    m_timedOut = true;
}

bool Session::TimedOut() const
{
    std::lock_guard lock(m_mutex);
    return m_timedOut;
}

// Stays true after Wait has ended, since Finished never goes back to NotBlocked.
bool Session::IsBlocked() const
{
    std::lock_guard lock(m_mutex);
    return m_state != WaitState::NotBlocked;
}

bool Session::Wait()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Session::Wait");
    // Held until the return except while wait_until sleeps, so no answer can slip in between the
    // state check and the sleep.
    std::unique_lock lock(m_mutex);
    if (m_state == WaitState::NotBlocked) {
        ZZ_INFO("Session is not blocked.");
        ZZ_TRACE_END_BOOL(false);
        return false;
    }
    // From here on ProcessResponse signals instead of calling back. A signal
    // given while the session was only armed is still pending and ends the
    // wait below at once.
    m_state = WaitState::Waiting;
    // Truncated to 32 bits; a time-out too long for that waits the longest
    // 32-bit span instead of converting out of range.
    const double wanted = static_cast<double>(m_timeout) * 1.25 * 1000.0;
    // The wait is a quarter longer than the time-out: 4 s gives 5000 ms. The cap applies from
    // 3435974 s, where the product 4294967500 passes the 32-bit maximum.
    const auto ms = wanted < 4294967295.0 ? static_cast<std::uint32_t>(wanted) : std::uint32_t{4294967295u};
    ZZ_INFO("Start wait response: Event: %08X | %d ms",
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&m_event)), static_cast<int>(ms));

    bool woken = false;
    try {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // The predicate is tested before the first sleep, which lets an earlier signal end the
        // wait, and again after each wake-up, so a spurious one does not count as an answer.
        woken = m_event.wait_until(lock, deadline, [this] { return m_signalled || m_cancelled; });
    } catch (const std::system_error& error) {
        m_state = WaitState::Finished;
        ZZ_ERROR("Waiting for response to fail: %d", error.code().value());
        ZZ_TRACE_END_BOOL(false);
        return false;
    }
    // Set before the lock is released, so an answer arriving after a time-out goes to the callback
    // instead of raising a signal nobody consumes.
    m_state = WaitState::Finished;
    if (woken && m_cancelled) {
        ZZ_WARN("Waiting for response cancelled: the plug-in stops.");
        ZZ_TRACE_END_BOOL(false);
        return false;
    }
    if (woken) {
        m_signalled = false; // auto-reset
        ZZ_TRACE_END_BOOL(true);
        return true;
    }
    ZZ_WARN("Waiting for response timeout.");
    ZZ_TRACE_END_BOOL(false);
    return false;
}

void Session::ProcessResponse()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::Session::ProcessResponse");
    Package response;
    {
        std::lock_guard lock(m_mutex);
        if (SignalWaiterLocked()) {
            ZZ_TRACE_CLOSE();
            return;
        }
        ZZ_DEBUG("Session is not waitting.");
        response = m_response;
    }
    // The callback runs without the session's lock, so that it may use the
    // session itself.
    Parameter parameter = response.GetParameter();
    if (m_callback) {
        ZZ_INFO("Process Response: %s", WrittenText(response.ToString()).c_str());
        m_callback(response, parameter);
    } else {
        ZZ_WARN("Call back function was not set, response message drop: %s",
                WrittenText(response.ToString()).c_str());
    }
    ZZ_TRACE_CLOSE();
}

bool Session::DeliverToWaiter(const Package& response)
{
    std::lock_guard lock(m_mutex);
    m_response = response;
    if (m_state != WaitState::Armed && m_state != WaitState::Waiting)
        return false; // nothing said: ProcessResponse says it where it runs
    // The lines of a delivery, wherever it happens.
    ZZ_TRACE_SCOPE("ZivovaZeruz::Session::ProcessResponse");
    SignalWaiterLocked();
    ZZ_TRACE_CLOSE();
    return true;
}

bool Session::SignalWaiterLocked()
{
    ZZ_FUNCTION("ZivovaZeruz::Session::ProcessResponse");
    if (m_state != WaitState::Armed && m_state != WaitState::Waiting)
        return false;
    ZZ_DEBUG("Session is waitting.");
    ZZ_DEBUG("Set event.");
    m_signalled = true;
    m_event.notify_all();
    return true;
}

void Session::Cancel()
{
    std::lock_guard lock(m_mutex);
    // Never cleared again. The state is left alone: a thread inside Wait sets Finished itself when
    // it wakes.
    m_cancelled = true;
    m_event.notify_all();
}

// Counts from the steady clock's own epoch, so only the difference between two ticks has a
// meaning.
std::uint64_t Session::NowMs()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

Event::Event(const char* sender, const Parameter& parameter, ResponseCallback callback)
    : Session(sender, parameter, std::move(callback))
{
    SetReqType("Event");
}

// A name such as "Calendar" becomes "Business_Calendar". Unlike in the base class, an empty name
// does not give "All" but the bare prefix.
Session& Event::SetReceiver(const char* name)
{
    if (!name || std::string_view(name) == "All")
        m_request.SetValue("Receiver", "All");
    else
        m_request.SetValue("Receiver", std::string("Business_") + name);
    return *this;
}

Query::Query(const char* sender, const char* sessionId, const Parameter& parameter)
    : Session(sender, parameter, ResponseCallback())
{
    SetReqType("Query");
    // Null keeps the id generated by the base constructor; any other text, even an empty one,
    // replaces it.
    if (sessionId)
        SetSessionId(sessionId);
}

// Only null gives "All" here; the text "All" is prefixed like other names.
Session& Query::SetReceiver(const char* name)
{
    if (!name)
        m_request.SetValue("Receiver", "All");
    else
        m_request.SetValue("Receiver", std::string("Business_") + name);
    return *this;
}

// Inherits the base SetReceiver, so its receiver names get no "Business_" prefix.
Ability::Ability(const char* sender, const char* sessionId, const Parameter& parameter)
    : Session(sender, parameter, ResponseCallback())
{
    SetReqType("Ability");
    if (sessionId)
        SetSessionId(sessionId);
}

} // namespace ZivovaZeruz
