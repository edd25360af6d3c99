/*
 * Holds one load peer's socket together with its unsent frames and its unanswered requests.
 * DialAll connects and registers every peer; after that Queue adds a request to the output buffer
 * and to the in-flight list, Flush writes the buffer out, and Match pairs an answer with its
 * request by sequence number. A queued request counts as in flight before Flush has sent it.
 */
#include "bench/load/LoadConnection.h"

#include "bench/BenchSocket.h"
#include "bench/load/LoadOptions.h"

#include <cstdio>

namespace RurazeBench {

LoadConnection::LoadConnection(int fd) : m_fd(fd) {}

LoadConnection::~LoadConnection()
{
    if (m_fd >= 0)
        close(m_fd);
}

LoadConnections LoadConnection::DialAll(const LoadOptions& options)
{
    LoadConnections connections;
    std::optional<sockaddr_in> address = LoopbackAddress(options.router);
    for (unsigned c = 0; c < options.connections; ++c) {
        const int fd = address ? ConnectTo(*address) : -1;
        if (fd < 0) {
            std::fprintf(stderr, "bench_load: cannot connect to %s\n", options.router.c_str());
            // One failure gives up the whole set: the connections made so far are destroyed with
            // the vector, which closes their sockets.
            return {};
        }
        auto connection = std::make_unique<LoadConnection>(fd);
        connection->Name(c, options.NameOf(c), options.ReceiverOf(c));
        connection->Pad(options.pad);
        const std::string registration = Frame(Registration(connection->m_name));
        if (!WriteAll(fd, registration.data(), registration.size())) {
            std::fprintf(stderr, "bench_load: the router took no registration\n");
            return {};
        }
        connections.push_back(std::move(connection));
    }
    return connections;
}

void LoadConnection::Name(unsigned index, std::string name, std::string receiver)
{
    m_index = index;
    m_name = std::move(name);
    m_receiver = std::move(receiver);
}

void LoadConnection::Queue(LoadClock::time_point now)
{
    const std::uint64_t sequence = m_nextSequence++;
    AppendFrame(m_out, EventRequest(m_name, m_receiver, sequence, m_pad));
    m_inFlight.push_back({sequence, now});
}

bool LoadConnection::Flush()
{
    if (m_out.empty())
        return true;
    // The buffer is emptied even when the write fails, so a failed Flush cannot be retried.
    const bool written = WriteAll(m_fd, m_out.data(), m_out.size());
    m_out.clear();
    return written;
}

std::optional<InFlight> LoadConnection::Match(std::string_view answer)
{
    std::optional<std::uint64_t> sequence = SequenceOf(answer);
    if (!sequence)
        return std::nullopt;
    // Answers come back in order on a connection, so the match is nearly
    // always the first one.
    for (auto at = m_inFlight.begin(); at != m_inFlight.end(); ++at) {
        // With 7, 8 and 9 in flight, answer 8 removes only 8. A second answer 8 then finds nothing
        // and yields nullopt, as does one without a readable sequence.
        if (at->sequence == *sequence) {
            const InFlight request = *at;
            m_inFlight.erase(at);
            return request;
        }
    }
    return std::nullopt;
}

std::size_t LoadConnection::DropInFlight()
{
    const std::size_t dropped = m_inFlight.size();
    m_inFlight.clear();
    return dropped;
}

} // namespace RurazeBench
