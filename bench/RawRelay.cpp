// The raw byte relay: stands in for the router at the least possible cost.
// One forwarding thread on one epoll set. Every accepted connection is paired
// with a new connection to the upstream peer, and bytes are passed on both
// ways unread: no cutting, no routing, one extra hop and nothing else.
// A side whose bytes the other side does not take is not read until they
// are written (TCP holds it back).
//
//   bench_relay --upstream ADDR [--listen PORT] [--max-seconds S]
//
// Prints "listening PORT". Ends with its parent, on SIGTERM, or after
// --max-seconds (default 900).
#include "bench/BenchSocket.h"

#include <sys/epoll.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace {

using namespace RurazeBench;

struct Side
{
    int fd = -1;
    int peer = -1;
    std::string pending; // bytes read from the peer that this side did not take yet
};

class RawRelay
{
public:
    RawRelay(int listener, sockaddr_in upstream)
        : m_epoll(epoll_create1(EPOLL_CLOEXEC)), m_listener(listener), m_upstream(upstream)
    {
        Watch(m_listener, EPOLLIN, EPOLL_CTL_ADD);
    }

    void Run()
    {
        epoll_event events[128];
        for (;;) {
            int ready = epoll_wait(m_epoll, events, 128, -1);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return;
            for (int i = 0; i < ready; ++i) {
                int fd = events[i].data.fd;
                if (fd == m_listener) {
                    Accept();
                    continue;
                }
                if (!m_sides.count(fd))
                    continue; // closed earlier in this batch
                if ((events[i].events & EPOLLOUT) && !Flush(fd)) {
                    ClosePair(fd);
                    continue;
                }
                if ((events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) && !Forward(fd))
                    ClosePair(fd);
            }
        }
    }

private:
    void Watch(int fd, unsigned events, int operation)
    {
        epoll_event event{};
        event.events = events;
        event.data.fd = fd;
        epoll_ctl(m_epoll, operation, fd, &event);
    }

    void Accept()
    {
        int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        int upstream = ConnectTo(m_upstream);
        if (upstream < 0) {
            close(client);
            return;
        }
        SetNoDelay(client);
        SetNonBlocking(client);
        SetNonBlocking(upstream);
        m_sides[client] = std::make_unique<Side>(Side{client, upstream, {}});
        m_sides[upstream] = std::make_unique<Side>(Side{upstream, client, {}});
        Watch(client, EPOLLIN, EPOLL_CTL_ADD);
        Watch(upstream, EPOLLIN, EPOLL_CTL_ADD);
    }

    // Reads from `fd` and writes to its peer; while the peer is behind, `fd`
    // is not read.
    bool Forward(int fd)
    {
        Side& from = *m_sides[fd];
        Side& to = *m_sides[from.peer];
        ssize_t got = recv(fd, m_buffer, sizeof m_buffer, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        if (got <= 0)
            return false;
        std::size_t size = static_cast<std::size_t>(got);
        std::size_t written = 0;
        while (written < size) {
            ssize_t done = send(to.fd, m_buffer + written, size - written, MSG_NOSIGNAL);
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0 && errno == EAGAIN)
                break;
            if (done <= 0)
                return false;
            written += static_cast<std::size_t>(done);
        }
        if (written < size) {
            to.pending.assign(m_buffer + written, size - written);
            Rearm(to.fd);
            Rearm(fd); // holds the sender back
        }
        return true;
    }

    // A side is read while its peer has nothing pending, and watched for room
    // while it has.
    void Rearm(int fd)
    {
        const Side& side = *m_sides[fd];
        const Side& peer = *m_sides[side.peer];
        unsigned events = (peer.pending.empty() ? static_cast<unsigned>(EPOLLIN) : 0u) |
                          (side.pending.empty() ? 0u : static_cast<unsigned>(EPOLLOUT));
        Watch(fd, events, EPOLL_CTL_MOD);
    }

    bool Flush(int fd)
    {
        Side& side = *m_sides[fd];
        while (!side.pending.empty()) {
            ssize_t done = send(fd, side.pending.data(), side.pending.size(), MSG_NOSIGNAL);
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0 && errno == EAGAIN)
                return true;
            if (done <= 0)
                return false;
            side.pending.erase(0, static_cast<std::size_t>(done));
        }
        Rearm(fd);
        Rearm(side.peer);
        return true;
    }

    void ClosePair(int fd)
    {
        auto found = m_sides.find(fd);
        if (found == m_sides.end())
            return;
        int peer = found->second->peer;
        for (int side : {fd, peer}) {
            epoll_ctl(m_epoll, EPOLL_CTL_DEL, side, nullptr);
            close(side);
            m_sides.erase(side);
        }
    }

    int m_epoll;
    int m_listener;
    sockaddr_in m_upstream;
    std::map<int, std::unique_ptr<Side>> m_sides;
    char m_buffer[65536];
};

int Usage(const char* program)
{
    std::fprintf(stderr, "usage: %s --upstream ADDR [--listen PORT] [--max-seconds S]\n", program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string upstream;
    unsigned long port = 0;
    unsigned maxSeconds = 900;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view option = argv[i];
        if (option == "--upstream")
            upstream = argv[i + 1];
        else if (option == "--listen")
            port = std::strtoul(argv[i + 1], nullptr, 10);
        else if (option == "--max-seconds")
            maxSeconds = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        else
            return Usage(argv[0]);
    }
    std::optional<sockaddr_in> address = LoopbackAddress(upstream);
    if (!address || port > 65535)
        return Usage(argv[0]);
    EndWithParentOrAfter(maxSeconds);
    unsigned short bound = static_cast<unsigned short>(port);
    int listener = ListenOn(bound);
    if (listener < 0) {
        std::perror("bench_relay: listen");
        return 1;
    }
    std::printf("listening %u\n", bound);
    std::fflush(stdout);
    auto relay = std::make_unique<RawRelay>(listener, *address);
    relay->Run();
    return 0;
}
