#include "framework/transport/TransChannelPrivate.h"

#include "framework/log/Log.h"
#include "framework/transport/TransContextPrivate.h"

#include <asio.hpp>

#include <charconv>
#include <chrono>
#include <utility>

namespace ZivovaZeruz {

ZZ_LOG_UNIT("TransChannelPrivate");

namespace {

constexpr int kConnectWaitMs = 1000;
constexpr int kAddressFilePollMs = 500;
constexpr auto kPopWait = std::chrono::milliseconds(500);
// A bind that keeps finding its port in use gives up after this many ports;
// the connect attempt that follows then fails and the cycle retries later.
constexpr int kMaxBindPorts = 64;

std::atomic<int> g_nextChannelId{1};

int PortNumber(const std::string& text)
{
    int port = 0;
    std::from_chars(text.data(), text.data() + text.size(), port);
    return port;
}

} // namespace

struct TransChannelPrivate::AsioParts
{
    explicit AsioParts(asio::io_context& io) : strand(asio::make_strand(io)), socket(strand), timer(strand) {}

    asio::strand<asio::io_context::executor_type> strand;
    asio::ip::tcp::socket socket; // its handlers run on the strand
    asio::steady_timer timer;     // the connect cycle's waits
};

TransChannelPrivate::TransChannelPrivate(TransContextPrivate& context, StopFlag& stop)
    : m_context(context), m_stop(stop), m_id(g_nextChannelId.fetch_add(1, std::memory_order_relaxed)),
      m_asio(std::make_unique<AsioParts>(context.Io()))
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::TransChannelPrivate");
    m_sinks.onPayload = [this](std::string&& payload) { PushPacket(std::move(payload)); };
    m_sinks.onDiscard = [](const std::string& dropped) {
        ZZ_LOG_IN(Warn, "ZivovaZeruz::TransChannelPrivate::SaveRecvData", "Discarded packet data: %s",
                  dropped.c_str());
    };
    Socket();
    m_stopSubscription = m_stop.Subscribe([this] { OnStop(); });
    ZZ_TRACE_END("Socket=%d", SocketHandle());
}

TransChannelPrivate::~TransChannelPrivate()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::~TransChannelPrivate");
}

// ---------------------------------------------------------------------------
// Names and state

std::string TransChannelPrivate::Name() const
{
    std::lock_guard lock(m_infoMutex);
    return m_name;
}

std::string TransChannelPrivate::Address() const
{
    std::lock_guard lock(m_infoMutex);
    return m_address;
}

void TransChannelPrivate::AddName(const std::string& name)
{
    std::lock_guard lock(m_infoMutex);
    std::string_view rest = m_name;
    for (;;) {
        std::size_t bar = rest.find('|');
        if (rest.substr(0, bar) == name)
            return;
        if (bar == std::string_view::npos)
            break;
        rest.remove_prefix(bar + 1);
    }
    if (!m_name.empty())
        m_name += '|';
    m_name += name;
}

bool TransChannelPrivate::IsConnected() const
{
    std::lock_guard lock(m_sendMutex);
    return m_connected;
}

bool TransChannelPrivate::SocketIsOpen() const
{
    return m_asio && m_asio->socket.is_open();
}

int TransChannelPrivate::SocketHandle() const
{
    return SocketIsOpen() ? static_cast<int>(m_asio->socket.native_handle()) : 0;
}

bool TransChannelPrivate::Socket()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::Socket");
    ZZ_INFO("Socket = %d", SocketHandle());
    if (!m_asio) {
        ZZ_TRACE_END("Return: False");
        return false;
    }
    if (!m_asio->socket.is_open()) {
        std::error_code error;
        m_asio->socket.open(asio::ip::tcp::v4(), error);
        if (error) {
            ZZ_ERROR("WSASocket() failed: %d", error.value());
            ZZ_TRACE_END("Return: False");
            return false;
        }
    }
    ZZ_TRACE_END("Socket=%d", SocketHandle());
    return true;
}

// ---------------------------------------------------------------------------
// Stop and shutdown

void TransChannelPrivate::OnStop()
{
    {
        std::lock_guard lock(m_queueMutex);
        m_waitsEnded = true;
    }
    m_queueChanged.notify_all();
    // The cycle's timer belongs to the strand; a cancelled wait ends the cycle.
    asio::post(m_asio->strand, [this] {
        if (!IsClosing())
            m_asio->timer.cancel();
    });
}

bool TransChannelPrivate::Close()
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::Close");
    ZZ_INFO("Socket=%d", SocketHandle());
    // After Reset no stop callback runs, so nothing else touches the strand.
    m_stopSubscription.Reset();
    m_closing.store(true, std::memory_order_release);
    ClearSendQueue();
    if (m_asio) {
        std::error_code ignored;
        m_asio->timer.cancel();
        m_asio->socket.close(ignored);
    }
    {
        std::lock_guard lock(m_queueMutex);
        m_waitsEnded = true;
    }
    m_queueChanged.notify_all();
    return true;
}

void TransChannelPrivate::Detach()
{
    m_asio.reset();
}

// ---------------------------------------------------------------------------
// Sending: one write in flight, the rest wait in order

bool TransChannelPrivate::DoSend(const std::string& record)
{
    ZZ_FUNCTION("ZivovaZeruz::TransChannelPrivate::DoSend");
    // A framed record longer than this carries a length of eight digits or
    // more, which the receiver drops as unexpected bytes.
    if (record.size() > kMaxRecord) {
        ZZ_ERROR("Record of %lu bytes refused: a payload holds at most %lu bytes.",
                 static_cast<unsigned long>(record.size()), static_cast<unsigned long>(kMaxPayload));
        return false;
    }
    {
        std::lock_guard lock(m_sendMutex);
        if (m_connected) {
            m_sendQueue.push_back(record);
            if (!m_writing) {
                m_writing = true;
                asio::post(m_asio->strand, [this] { StartWrite(); });
            }
            return true;
        }
    }
    ZZ_ERROR("WSASend() failed: %d", std::error_code(asio::error::not_connected).value());
    return false;
}

void TransChannelPrivate::StartWrite()
{
    if (IsClosing())
        return;
    {
        std::lock_guard lock(m_sendMutex);
        if (m_sendQueue.empty()) {
            m_writing = false;
            return;
        }
        m_inFlight = std::move(m_sendQueue.front());
        m_sendQueue.pop_front();
    }
    try {
        asio::async_write(m_asio->socket, asio::buffer(m_inFlight),
                          [this](const std::error_code& error, std::size_t bytes) { OnWrite(error, bytes); });
    } catch (const std::exception& e) {
        // The write could not be started: drop this record, and let the next
        // DoSend start the chain again rather than leave it stuck.
        ZZ_LOG_IN(Error, "ZivovaZeruz::TransChannelPrivate::DoSend", "Record dropped: %s", e.what());
        m_inFlight.clear();
        std::lock_guard lock(m_sendMutex);
        m_writing = false;
    }
}

void TransChannelPrivate::OnWrite(const std::error_code& error, std::size_t bytes)
{
    if (IsClosing())
        return;
    try {
        m_context.ProcessContextByType(*this, TransContextPrivate::kSend, !error, bytes, error);
    } catch (const std::exception&) {
        // Only a log line can fail here; the chain goes on with the next record.
    }
    m_inFlight.clear();
    StartWrite();
}

void TransChannelPrivate::ClearSendQueue()
{
    std::lock_guard lock(m_sendMutex);
    m_connected = false;
    m_sendQueue.clear();
}

// ---------------------------------------------------------------------------
// Receiving

bool TransChannelPrivate::DoRecv()
{
    m_asio->socket.async_read_some(
        asio::buffer(m_recvBuffer),
        [this](const std::error_code& error, std::size_t bytes) { OnRecv(error, bytes); });
    return true;
}

void TransChannelPrivate::OnRecv(const std::error_code& error, std::size_t bytes)
{
    if (IsClosing())
        return;
    // The peer's orderly close is a receive of 0 bytes without an error.
    if (error == asio::error::eof)
        m_context.ProcessContextByType(*this, TransContextPrivate::kReceive, true, 0, {});
    else
        m_context.ProcessContextByType(*this, TransContextPrivate::kReceive, !error, bytes, error);
}

void TransChannelPrivate::SaveRecvData(std::size_t count)
{
    RunReceivingPass(m_stringBuf, m_recvBuffer.data(), count, m_sinks);
}

void TransChannelPrivate::PushPacket(std::string&& payload)
{
    {
        std::lock_guard lock(m_queueMutex);
        m_recvQueue.push_back(std::move(payload));
    }
    m_queueChanged.notify_one();
}

std::optional<std::string> TransChannelPrivate::PopPacket()
{
    std::unique_lock lock(m_queueMutex);
    m_queueChanged.wait_for(lock, kPopWait, [this] { return !m_recvQueue.empty() || m_waitsEnded; });
    if (m_recvQueue.empty())
        return std::nullopt;
    std::string payload = std::move(m_recvQueue.front());
    m_recvQueue.pop_front();
    return payload;
}

// ---------------------------------------------------------------------------
// Connection status

void TransChannelPrivate::OnConnected()
{
    // Records are small and each is written whole: without no-delay a record
    // sent right behind another waits for the peer's delayed acknowledgement.
    std::error_code ignored;
    m_asio->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    {
        std::lock_guard lock(m_sendMutex);
        // Nothing may reach the wire before the register record.
        m_sendQueue.clear();
        if (!m_registerRecord.empty())
            m_sendQueue.push_back(m_registerRecord);
        if (!m_writing && !m_sendQueue.empty()) {
            m_writing = true;
            asio::post(m_asio->strand, [this] { StartWrite(); });
        }
    }
    // The cycle is over; the next one asks for a fresh register record.
    m_recordPrepared = false;
    m_registerRecord.clear();
    ChangeStatus(true);
    DoRecv();
}

bool TransChannelPrivate::ChangeStatus(bool connected)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::ChangeStatus");
    ZZ_INFO("Socket=%d|status=%s", SocketHandle(), connected ? "True" : "False");
    if (connected) {
        {
            std::lock_guard lock(m_sendMutex);
            m_connected = true;
        }
        ZZ_INFO("Channel %s(%d)(%s) connected.", Name().c_str(), m_id, Address().c_str());
    } else {
        ClearSendQueue();
        // POSIX reuses descriptor numbers at once, so a new socket may well
        // carry the old number; it is a new socket all the same.
        std::error_code ignored;
        m_asio->socket.close(ignored);
        Socket();
        if (m_type == kTypeClient) {
            ZZ_INFO("Client Channel %s(%d)(%s) disconnected.", Name().c_str(), m_id, Address().c_str());
            Connect(std::nullopt);
        } else {
            ZZ_ERROR("Channel type error.");
        }
    }
    ZZ_TRACE_END("True");
    return true;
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

void TransChannelPrivate::BindLocalPort(int port)
{
    for (int tried = 1;; ++tried) {
        std::error_code error;
        m_asio->socket.bind(
            asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)),
            error);
        if (error != asio::error::address_in_use || tried >= kMaxBindPorts)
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
    ParsedAddress resolved = ResolveSockAddress(m_target.first);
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
    if (DoConnect(m_resolved.first, PortNumber(m_resolved.second)))
        return;
    ++m_attempts;
    if (m_target.kind == AddressKind::Tcp) {
        ZZ_INFO("Retry DoConnect() %d times", m_attempts);
        Wait(kConnectWaitMs, &TransChannelPrivate::AttemptResolved);
    } else {
        ZZ_INFO("Retry DoConnect() %d times|T=%d;V1=%s;V2=%s", m_attempts, static_cast<int>(m_resolved.kind),
                m_resolved.first.c_str(), m_resolved.second.c_str());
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
        m_registerRecord = m_context.MakeRegisterRecord();
        m_recordPrepared = true;
    }
    m_asio->socket.async_connect(asio::ip::tcp::endpoint(destination, static_cast<unsigned short>(port)),
                                 [this](const std::error_code& result) { OnConnect(result); });
    ZZ_TRACE_END("Return: True");
    return true;
}

void TransChannelPrivate::OnConnect(const std::error_code& error)
{
    if (IsClosing())
        return;
    m_context.ProcessContextByType(*this, TransContextPrivate::kConnect, !error, 0, error);
}

bool TransChannelPrivate::ReConnect(bool closeSocket)
{
    ZZ_TRACE_SCOPE("ZivovaZeruz::TransChannelPrivate::ReConnect");
    ZZ_INFO("Socket=%d|close_socket=%d", SocketHandle(), closeSocket ? 1 : 0);
    // Whatever the error, a socket whose connect failed is not connected
    // again: POSIX leaves its state unspecified.
    RenewSocket();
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
