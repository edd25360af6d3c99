#include "framework/transport/ChannelDialer.h"

#include "framework/log/Log.h"
#include "framework/transport/ChannelAsio.h"
#include "framework/transport/ChannelEvents.h"
#include "framework/transport/CompletionLog.h"
#include "os/SystemErrorCode.h"

#include <chrono>
#include <utility>

namespace ZivovaZeruz {

ZZ_LOG_UNIT("TransChannelPrivate");

namespace {

constexpr int kConnectWaitMs = 1000;
constexpr int kAddressFilePollMs = 500;
// A bind that keeps finding its port in use gives up after this many ports;
// the connect attempt that follows then fails and the cycle retries later.
constexpr int kMaxBindPorts = 64;

} // namespace

ChannelDialer::ChannelDialer(ChannelAsio& asio, StopFlag& stop, const std::atomic<bool>& closing,
                             ChannelEvents& events, RegisterRecordSource registerRecord)
    : m_asio(asio), m_stop(stop), m_closing(closing), m_events(events),
      m_makeRegisterRecord(std::move(registerRecord))
{
}

std::string ChannelDialer::Address() const
{
    std::lock_guard lock(m_addressMutex);
    return m_address;
}

bool ChannelDialer::Socket()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::Socket");
    ZZ_INFO("Socket = %d", m_asio.SocketHandle());
    if (!m_asio.socket.is_open()) {
        std::error_code error;
        m_asio.socket.open(asio::ip::tcp::v4(), error);
        if (error) {
            ZZ_ERROR("WSASocket() failed: %d", error.value());
            ZZ_TRACE_END("Return: False");
            return false;
        }
    }
    ZZ_TRACE_END("Socket=%d", m_asio.SocketHandle());
    return true;
}

std::string ChannelDialer::TakeRegisterRecord()
{
    m_recordPrepared = false;
    return std::exchange(m_registerRecord, std::string());
}

void ChannelDialer::CancelWait()
{
    m_asio.timer.cancel();
}

bool ChannelDialer::ConnectedToItself() const
{
    std::error_code localError;
    std::error_code remoteError;
    asio::ip::tcp::endpoint local = m_asio.socket.local_endpoint(localError);
    asio::ip::tcp::endpoint remote = m_asio.socket.remote_endpoint(remoteError);
    return !localError && !remoteError && local == remote;
}

void ChannelDialer::ResetOnClose()
{
    std::error_code ignored;
    m_asio.socket.set_option(asio::socket_base::linger(true, 0), ignored);
}

int ChannelDialer::LocalPort() const
{
    std::error_code error;
    asio::ip::tcp::endpoint local = m_asio.socket.local_endpoint(error);
    return error ? 0 : local.port();
}

// ---------------------------------------------------------------------------
// Connect cycle

void ChannelDialer::PostConnect(const std::string& address)
{
    asio::post(m_asio.strand, [this, address] {
        if (!IsClosing())
            Connect(address);
    });
}

int ChannelDialer::TakePort()
{
    return AssignHostPort() & 0xFFFF;
}

int ChannelDialer::DestinationPort() const
{
    ParsedAddress parsed = ParseAddress(Address());
    // An address file is read after the bind; what it named last is the
    // best guess, and nothing is known before it was first read.
    if (parsed.kind == AddressKind::Sock)
        parsed = m_resolved;
    return parsed.kind == AddressKind::Tcp ? parsed.port : 0;
}

void ChannelDialer::BindLocalPort(int port)
{
    ZZ_FUNCTION("ZivovaZeruz::TransChannelPrivate::BindLocalPort");
    // The destination's own port is never bound: while nobody listens there,
    // a connect from it to it completes as a connection of the socket to
    // itself (TCP's simultaneous open), which would hold the port the peer
    // needs to listen again.
    const int destination = DestinationPort();
    for (int tried = 1;; ++tried) {
        if (port == destination) {
            ZZ_INFO("AssignPort=%d is the destination's own port; taking another.", port);
        } else {
            std::error_code error;
            m_asio.socket.bind(
                asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)),
                error);
            if (error != asio::error::address_in_use)
                return;
        }
        if (tried >= kMaxBindPorts)
            return;
        port = TakePort();
    }
}

bool ChannelDialer::Connect(const std::optional<std::string>& address)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::Connect");
    if (address) {
        std::lock_guard lock(m_addressMutex);
        m_address = *address;
    }
    m_client = true;
    int port = TakePort();
    ZZ_INFO("Socket=%d|AssignPort=%d", m_asio.SocketHandle(), port);
    BindLocalPort(port);
    bool started = DoConnect(Address());
    ZZ_TRACE_END("Return: %s", started ? "True" : "False");
    return started;
}

bool ChannelDialer::DoConnect(const std::string& address)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::DoConnect");
    ZZ_INFO("socket=%d|addr=%s", m_asio.SocketHandle(), address.c_str());
    ParsedAddress parsed = ParseAddress(address);
    if (parsed.kind == AddressKind::Invalid) {
        ZZ_ERROR("Connect() address format error.");
        ZZ_TRACE_END("Return: False");
        return false;
    }
    m_target = parsed;
    m_attempts = 0;
    if (parsed.kind == AddressKind::Tcp) {
        m_resolved = parsed;
        Wait(kConnectWaitMs, &ChannelDialer::AttemptResolved);
    } else {
        PollAddressFile();
    }
    ZZ_TRACE_END("Return: True");
    return true;
}

void ChannelDialer::Wait(int milliseconds, void (ChannelDialer::*next)())
{
    if (IsClosing() || m_stop.IsSet())
        return;
    m_asio.timer.expires_after(std::chrono::milliseconds(milliseconds));
    m_asio.timer.async_wait([this, next](const std::error_code& error) {
        m_busy = false;
        // Cancelled: the plug-in stops or the channel closes.
        if (error || IsClosing() || m_stop.IsSet())
            return;
        (this->*next)();
    });
    m_busy = true;
}

void ChannelDialer::PollAddressFile()
{
    if (IsClosing() || m_stop.IsSet())
        return;
    ParsedAddress resolved = ResolveSockAddress(m_target.path);
    if (resolved.kind == AddressKind::Tcp) {
        m_resolved = resolved;
        Wait(kConnectWaitMs, &ChannelDialer::AttemptResolved);
        return;
    }
    Wait(kAddressFilePollMs, &ChannelDialer::PollAddressFile);
}

void ChannelDialer::AttemptResolved()
{
    ZZ_FUNCTION("ZivovaZeruz::TransChannelPrivate::DoConnect");
    if (!m_asio.SocketIsOpen())
        RenewSocket();
    if (DoConnect(m_resolved.host, m_resolved.port))
        return;
    ++m_attempts;
    if (m_target.kind == AddressKind::Tcp) {
        ZZ_INFO("Retry DoConnect() %d times", m_attempts);
        Wait(kConnectWaitMs, &ChannelDialer::AttemptResolved);
    } else {
        ZZ_INFO("Retry DoConnect() %d times|T=%d;V1=%s;V2=%d", m_attempts, static_cast<int>(m_resolved.kind),
                m_resolved.host.c_str(), m_resolved.port);
        PollAddressFile();
    }
}

bool ChannelDialer::DoConnect(const std::string& host, int port)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::DoConnect");
    ZZ_INFO("Socket=%d", m_asio.SocketHandle());
    std::error_code error;
    asio::ip::address_v4 destination =
        asio::ip::make_address_v4(host == "0.0.0.0" ? "127.0.0.1" : host, error);
    if (!error && !m_asio.SocketIsOpen())
        error = asio::error::bad_descriptor;
    if (error) {
        ZZ_ERROR("ConnectEx() failed: %d", error.value());
        ZZ_TRACE_END("Return: False");
        return false;
    }
    if (!m_recordPrepared) {
        m_registerRecord = m_makeRegisterRecord ? m_makeRegisterRecord() : std::string();
        m_recordPrepared = true;
    }
    m_asio.destination = asio::ip::tcp::endpoint(destination, static_cast<unsigned short>(port));
    StartConnect();
    ZZ_TRACE_END("Return: True");
    return true;
}

void ChannelDialer::StartConnect()
{
    m_asio.socket.async_connect(m_asio.destination,
                                [this](const std::error_code& result) { OnConnect(result); });
    m_busy = true;
}

void ChannelDialer::OnConnect(const std::error_code& error)
{
    m_busy = false;
    // Closing the socket or cancelling its operations is how the channel
    // stops; that outcome is normal and starts nothing.
    if (IsClosing() || error == asio::error::operation_aborted)
        return;
    const bool kept = std::exchange(m_socketKept, false);
    if (kept && error == asio::error::connection_aborted) {
        // Linux answers the first connect of a socket whose last connect was
        // refused with "connection aborted", and that answer returns the
        // socket to its unconnected state: the same attempt goes through now.
        StartConnect();
        return;
    }
    const bool alive = !error && m_asio.SocketIsOpen();
    if (alive && ConnectedToItself()) {
        // Nobody listened on the destination and the socket's own port was
        // it: a connection to itself, which no peer will ever answer. It is
        // reset rather than closed in order, which would keep the port the
        // peer needs in a wait for a minute.
        ZZ_COMPLETION_ERROR("Connected to itself: local and remote port %d; closed.", LocalPort());
        ResetOnClose();
        ReConnect(true);
        return;
    }
    if (alive) {
        m_events.Connected();
        return;
    }
    ZZ_COMPLETION_ERROR("Connect error: return=%d|SockAlive=%d|BytesTransfered=%d|LastErr=%d", error ? 0 : 1,
                        0, 0, os::SystemErrorCode(error.value()));
    ReConnect(error != asio::error::connection_refused);
}

bool ChannelDialer::ReConnect(bool closeSocket)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::ReConnect");
    ZZ_INFO("Socket=%d|close_socket=%d", m_asio.SocketHandle(), closeSocket ? 1 : 0);
    // A refused connect leaves the socket closed and bound to its port, and
    // both Windows and Linux connect it again; after any other failure its
    // state is not to be trusted, so a new socket on a new port takes over.
    if (closeSocket)
        RenewSocket();
    m_socketKept = !closeSocket;
    DoConnect(Address());
    ZZ_TRACE_END("Return: True");
    return true;
}

void ChannelDialer::RenewSocket()
{
    ZZ_FUNCTION("ZivovaZeruz::TransChannelPrivate::ReConnect");
    std::error_code ignored;
    m_asio.socket.close(ignored);
    Socket();
    int port = TakePort();
    ZZ_INFO("Socket=%d|AssignPort=%d", m_asio.SocketHandle(), port);
    BindLocalPort(port);
}

} // namespace ZivovaZeruz
