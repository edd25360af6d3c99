/*
 * Keeps a set of peers connected as one unit, driven by a one-second timer. Start makes the first
 * attempt; a failure there or a later loss leads to TryAgain, which rearms itself until Connect
 * succeeds and Connected reports it. The state flags have no lock, so once the io_context runs
 * they belong to its thread.
 */
#include "devkit/demo/PeerGroup.h"

#include "devkit/client/ConnectionWatch.h"

#include <chrono>

namespace RurazeDevkit {

PeerGroup::PeerGroup(asio::io_context& io, const Scenario& scenario, PackageNumbers* numbers,
                     RouterAddress address, std::ostream& out)
    : m_io(io), m_address(std::move(address)), m_out(out), m_retry(io)
{
    for (const auto& script : scenario.peers)
        m_peers.push_back(std::make_unique<ScriptedPeer>(io, script, numbers));
}

bool PeerGroup::Connect(std::string* failure)
{
    for (auto& peer : m_peers) {
        // Posting makes OnLost run later as its own handler, never inside the peer's call.
        if (!peer->Connect(m_address, failure, [this] { asio::post(m_io, [this] { OnLost(); }); })) {
            // Peers connected earlier in this loop are closed too, so the next attempt starts
            // afresh.
            for (auto& other : m_peers)
                other->Close();
            return false;
        }
    }
    m_connected = true;
    return true;
}

void PeerGroup::Start(std::function<void()> connected)
{
    m_firstConnected = std::move(connected);
    std::string failure;
    if (Connect(&failure)) {
        Connected();
        return;
    }
    m_out << ConnectionWatch::WaitingLine(m_address.ToString()) << std::endl;
    TryAgain();
}

void PeerGroup::Connected()
{
    if (m_everConnected) {
        m_out << "reconnected to " << m_address.ToString() << std::endl;
        return;
    }
    m_everConnected = true;
    m_out << "connected to the router at " << m_address.ToString() << std::endl;
    if (m_firstConnected)
        m_firstConnected();
}

void PeerGroup::OnLost()
{
    // If three peers drop together, the first call clears m_connected and the other two return
    // here, leaving one message and one retry.
    if (!m_connected || m_stopping)
        return;
    m_connected = false;
    for (auto& peer : m_peers)
        peer->Close();
    m_out << "lost the router at " << m_address.ToString() << "; reconnecting" << std::endl;
    TryAgain();
}

void PeerGroup::TryAgain()
{
    m_retry.expires_after(std::chrono::seconds(1));
    m_retry.async_wait([this](const std::error_code& ec) {
        // A cancelled wait arrives with ec set; m_stopping also catches a handler already queued
        // when Stop cancelled the timer.
        if (ec || m_stopping)
            return;
        std::string failure;
        if (!Connect(&failure)) {
            TryAgain();
            return;
        }
        Connected();
    });
}

void PeerGroup::Stop()
{
    asio::post(m_io, [this] {
        m_stopping = true;
        m_retry.cancel();
        for (auto& peer : m_peers)
            peer->Close();
    });
}

int PeerGroup::Answered() const
{
    int answered = 0;
    for (const auto& peer : m_peers)
        answered += peer->Answered();
    return answered;
}

} // namespace RurazeDevkit
