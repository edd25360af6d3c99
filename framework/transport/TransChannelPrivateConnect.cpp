// The connect cycle of a channel: local ports, the bind, attempts about once
// a second, reconnects, and the check that a connection made does not run
// from the socket to itself. All on the channel's strand.
#include "framework/log/Log.h"
#include "framework/transport/TransChannelAsio.h"
#include "framework/transport/TransChannelPrivate.h"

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

bool TransChannelPrivate::ConnectedToItself() const
{
    std::error_code localError;
    std::error_code remoteError;
    asio::ip::tcp::endpoint local = m_asio->socket.local_endpoint(localError);
    asio::ip::tcp::endpoint remote = m_asio->socket.remote_endpoint(remoteError);
    return !localError && !remoteError && local == remote;
}

void TransChannelPrivate::ResetOnClose()
{
    std::error_code ignored;
    m_asio->socket.set_option(asio::socket_base::linger(true, 0), ignored);
}

int TransChannelPrivate::LocalPort() const
{
    std::error_code error;
    asio::ip::tcp::endpoint local = m_asio->socket.local_endpoint(error);
    return error ? 0 : local.port();
}

// ---------------------------------------------------------------------------
// Connect cycle

void TransChannelPrivate::PostConnect(const std::string& address)
{
    asio::post(m_asio->strand, [this, address] {
        if (!IsClosing())
            Connect(address);
    });
}

int TransChannelPrivate::TakePort()
{
    return AssignPort() & 0xFFFF;
}

int TransChannelPrivate::DestinationPort() const
{
    ParsedAddress parsed = ParseAddress(Address());
    // An address file is read after the bind; what it named last is the
    // best guess, and nothing is known before it was first read.
    if (parsed.kind == AddressKind::Sock)
        parsed = m_resolved;
    return parsed.kind == AddressKind::Tcp ? parsed.port : 0;
}

void TransChannelPrivate::BindLocalPort(int port)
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
            m_asio->socket.bind(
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

bool TransChannelPrivate::Connect(const std::optional<std::string>& address)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::Connect");
    if (address) {
        std::lock_guard lock(m_infoMutex);
        m_address = *address;
    }
    if (m_type == kTypeNone)
        m_type = kTypeClient;
    int port = TakePort();
    ZZ_INFO("Socket=%d|AssignPort=%d", SocketHandle(), port);
    BindLocalPort(port);
    bool started = DoConnect(Address());
    ZZ_TRACE_END("Return: %s", started ? "True" : "False");
    return started;
}

bool TransChannelPrivate::DoConnect(const std::string& address)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::DoConnect");
    ZZ_INFO("socket=%d|addr=%s", SocketHandle(), address.c_str());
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
        Wait(kConnectWaitMs, &TransChannelPrivate::AttemptResolved);
    } else {
        PollAddressFile();
    }
    ZZ_TRACE_END("Return: True");
    return true;
}

void TransChannelPrivate::Wait(int milliseconds, void (TransChannelPrivate::*next)())
{
    if (IsClosing() || m_stop.IsSet())
        return;
    m_asio->timer.expires_after(std::chrono::milliseconds(milliseconds));
    m_asio->timer.async_wait([this, next](const std::error_code& error) {
        // Cancelled: the plug-in stops or the channel closes.
        if (error || IsClosing() || m_stop.IsSet())
            return;
        (this->*next)();
    });
}

void TransChannelPrivate::PollAddressFile()
{
    if (IsClosing() || m_stop.IsSet())
        return;
    ParsedAddress resolved = ResolveSockAddress(m_target.path);
    if (resolved.kind == AddressKind::Tcp) {
        m_resolved = resolved;
        Wait(kConnectWaitMs, &TransChannelPrivate::AttemptResolved);
        return;
    }
    Wait(kAddressFilePollMs, &TransChannelPrivate::PollAddressFile);
}

void TransChannelPrivate::AttemptResolved()
{
    ZZ_FUNCTION("ZivovaZeruz::TransChannelPrivate::DoConnect");
    if (!SocketIsOpen())
        RenewSocket();
    if (DoConnect(m_resolved.host, m_resolved.port))
        return;
    ++m_attempts;
    if (m_target.kind == AddressKind::Tcp) {
        ZZ_INFO("Retry DoConnect() %d times", m_attempts);
        Wait(kConnectWaitMs, &TransChannelPrivate::AttemptResolved);
    } else {
        ZZ_INFO("Retry DoConnect() %d times|T=%d;V1=%s;V2=%d", m_attempts, static_cast<int>(m_resolved.kind),
                m_resolved.host.c_str(), m_resolved.port);
        PollAddressFile();
    }
}

bool TransChannelPrivate::DoConnect(const std::string& host, int port)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::DoConnect");
    ZZ_INFO("Socket=%d", SocketHandle());
    std::error_code error;
    asio::ip::address_v4 destination =
        asio::ip::make_address_v4(host == "0.0.0.0" ? "127.0.0.1" : host, error);
    if (!error && !SocketIsOpen())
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
    m_asio->destination = asio::ip::tcp::endpoint(destination, static_cast<unsigned short>(port));
    StartConnect();
    ZZ_TRACE_END("Return: True");
    return true;
}

void TransChannelPrivate::StartConnect()
{
    m_asio->socket.async_connect(m_asio->destination,
                                 [this](const std::error_code& result) { OnConnect(result); });
}

void TransChannelPrivate::OnConnect(const std::error_code& error)
{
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
    const bool alive = !error && SocketIsOpen();
    if (alive && ConnectedToItself()) {
        // Nobody listened on the destination and the socket's own port was
        // it: a connection to itself, which no peer will ever answer. It is
        // reset rather than closed in order, which would keep the port the
        // peer needs in a wait for a minute.
        ZZ_LOG_AT(Error, kCompletionUnit, kCompletionFunction,
                  "Connected to itself: local and remote port %d; closed.", LocalPort());
        ResetOnClose();
        ReConnect(true);
        return;
    }
    if (alive) {
        OnConnected();
        return;
    }
    ZZ_LOG_AT(Error, kCompletionUnit, kCompletionFunction,
              "Connect error: return=%d|SockAlive=%d|BytesTransfered=%d|LastErr=%d", error ? 0 : 1, 0, 0,
              error.value());
    ReConnect(error != asio::error::connection_refused);
}

bool TransChannelPrivate::ReConnect(bool closeSocket)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::ReConnect");
    ZZ_INFO("Socket=%d|close_socket=%d", SocketHandle(), closeSocket ? 1 : 0);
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

void TransChannelPrivate::RenewSocket()
{
    ZZ_FUNCTION("ZivovaZeruz::TransChannelPrivate::ReConnect");
    std::error_code ignored;
    m_asio->socket.close(ignored);
    Socket();
    int port = TakePort();
    ZZ_INFO("Socket=%d|AssignPort=%d", SocketHandle(), port);
    BindLocalPort(port);
}

} // namespace ZivovaZeruz
