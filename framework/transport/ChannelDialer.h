// How a channel reaches its peer and keeps trying: the socket and the local
// port it is bound to, attempts about once a second to a tcp address or to
// the one an address file names, the register record prepared for the
// connect cycle, the reconnect after a failed attempt, and the check that a
// connection made does not run from the socket to itself.
//
// Everything here runs on the channel's strand but PostConnect, which any
// thread may call, and the read-only SocketHandle. Nothing blocks: the
// waits between attempts are timers on the strand.
#pragma once

#include "framework/transport/ChannelAddress.h"
#include "framework/transport/StopFlag.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

namespace ZivovaZeruz {

struct ChannelAsio;
class ChannelEvents;

class ChannelDialer
{
public:
    // The framed register record for the next connection; empty for none.
    using RegisterRecordSource = std::function<std::string()>;

    ChannelDialer(ChannelAsio& asio, StopFlag& stop, const std::atomic<bool>& closing, ChannelEvents& events,
                  RegisterRecordSource registerRecord);
    ChannelDialer(const ChannelDialer&) = delete;
    ChannelDialer& operator=(const ChannelDialer&) = delete;

    // Opens the socket when none is open.
    bool Socket();
    // Starts a connect cycle to `address` (the stored one when none is
    // given). False when the address is invalid.
    bool Connect(const std::optional<std::string>& address);
    // Runs Connect(address) on the strand. Any thread; does not block.
    void PostConnect(const std::string& address);
    // Ends the wait between two attempts (the plug-in stops).
    void CancelWait();

    // The record the cycle prepared, for the connection that it made; the
    // next cycle prepares a fresh one.
    std::string TakeRegisterRecord();

    bool IsClient() const { return m_client; }
    // Whether a wait or a connect attempt of the cycle is outstanding.
    // Strand.
    bool IsBusy() const { return m_busy; }
    // The address last given to Connect. Any thread.
    std::string Address() const;

private:
    bool IsClosing() const { return m_closing.load(std::memory_order_acquire); }

    bool DoConnect(const std::string& address);
    bool DoConnect(const std::string& host, int port);
    bool ReConnect(bool closeSocket);
    // A fresh socket bound to a fresh local port.
    void RenewSocket();
    // One asynchronous connect to the destination of the attempt.
    void StartConnect();
    void OnConnect(const std::error_code& error);

    void BindLocalPort(int port);
    static int TakePort();
    // The port of the address being connected to, when known; 0 otherwise.
    int DestinationPort() const;
    // Whether the connection just made runs from the socket to itself.
    bool ConnectedToItself() const;
    int LocalPort() const;
    // The socket's next close resets the connection instead of ending it in
    // order, so that no wait of the connection stays behind on its port.
    void ResetOnClose();

    void Wait(int milliseconds, void (ChannelDialer::*next)());
    void PollAddressFile();
    void AttemptResolved();

    ChannelAsio& m_asio;
    StopFlag& m_stop;
    const std::atomic<bool>& m_closing;
    ChannelEvents& m_events;
    const RegisterRecordSource m_makeRegisterRecord;

    mutable std::mutex m_addressMutex;
    std::string m_address;

    // Strand only.
    bool m_client = false;
    ParsedAddress m_target;   // what the running cycle connects to
    ParsedAddress m_resolved; // sock cycles: the tcp address read from the file
    int m_attempts = 0;       // attempts of the running cycle that could not start
    bool m_recordPrepared = false;
    bool m_busy = false;
    bool m_socketKept = false; // the attempt runs on the socket a refused one used
    std::string m_registerRecord;
};

} // namespace ZivovaZeruz
