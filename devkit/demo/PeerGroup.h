// The scripted peers of a scenario on one router, as `ruraze peers` runs
// them: a router that is not there yet is waited for, and a lost connection
// of any peer closes them all; every second all of them try again, as the
// plug-in does, until every one is connected and registered again. It says
// so on `out` (the waiting line of `ruraze host`, "connected to the router
// at ADDR", "lost the router at ADDR; reconnecting", "reconnected to ADDR").
//
// Threads: Start (and Connect) run on the caller's thread before `io` runs;
// everything after runs on `io`'s thread. Stop is posted to it.
#pragma once

#include "devkit/client/PackageNumbers.h"
#include "devkit/demo/Scenario.h"
#include "devkit/demo/ScriptedPeer.h"
#include "devkit/router/RouterAddress.h"

#include <asio.hpp>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace RurazeDevkit {

class PeerGroup
{
public:
    // `numbers` must outlive the group.
    PeerGroup(asio::io_context& io, const Scenario& scenario, PackageNumbers* numbers, RouterAddress address,
              std::ostream& out);

    // Connects and registers every peer (blocking); false with the reason,
    // every peer closed again.
    bool Connect(std::string* failure);
    // Connects every peer, or says that it waits and tries again every
    // second once `io` runs. `connected` is called once, when every peer is
    // first connected: at once, or later on `io`'s thread.
    void Start(std::function<void()> connected);
    // Closes every peer and stops trying again; returns at once.
    void Stop();
    const std::vector<std::unique_ptr<ScriptedPeer>>& Peers() const { return m_peers; }
    // The requests all peers answered.
    int Answered() const;

private:
    void OnLost();
    void TryAgain();
    void Connected();

    asio::io_context& m_io;
    RouterAddress m_address;
    std::ostream& m_out;
    std::vector<std::unique_ptr<ScriptedPeer>> m_peers;
    // On the io thread once it runs.
    bool m_connected = false;
    bool m_everConnected = false;
    bool m_stopping = false;
    std::function<void()> m_firstConnected;
    asio::steady_timer m_retry;
};

} // namespace RurazeDevkit
