// One scripted application of the demo: it connects to the router, registers
// its names (the first by its first record, the others by "RegTrace"), and
// answers every request that asks for an answer as its scenario says. The
// demo also sends its steps through it, so they come from that application.
//
// A peer can connect again after its connection is lost: Connect makes a new
// connection and registers every name again, the first by its first record.
//
// Threads: the peer's reads and answers run on the io_context it is given
// (the demo runs it on a thread it owns); Send may be called from any thread.
// Connect and Close are called from one thread at a time.
#pragma once

#include "devkit/client/PackageNumbers.h"
#include "devkit/demo/Scenario.h"
#include "devkit/router/RecordConnection.h"
#include "devkit/router/RouterAddress.h"
#include "framework/message/Package.h"

#include <asio.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace RurazeDevkit {

class ScriptedPeer
{
public:
    // `numbers` (optional, outliving the peer) numbers its registrations.
    ScriptedPeer(asio::io_context& io, ScenarioPeer script, PackageNumbers* numbers = nullptr);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // Connects (blocking, on the calling thread) and registers every name.
    // `onLost`, if given, runs once on the io_context when this connection
    // ends other than by Close (the router went away).
    bool Connect(const RouterAddress& address, std::string* error, std::function<void()> onLost = {});
    // Queues one package for the router.
    void Send(const ZivovaZeruz::Package& package);
    void Close();

    const ScenarioPeer& Script() const { return m_script; }
    const std::string& Name() const { return m_script.names.front(); }
    // How many requests this peer has answered.
    int Answered() const { return m_answered.load(); }

private:
    void OnRecord(const std::string& payload);
    void SendPayload(const std::string& payload);

    asio::io_context& m_io;
    ScenarioPeer m_script;
    PackageNumbers* m_numbers;
    std::shared_ptr<RecordConnection> m_connection;
    std::shared_ptr<std::atomic<bool>> m_closedByUs; // of m_connection
    std::atomic<int> m_answered{0};
};

} // namespace RurazeDevkit
