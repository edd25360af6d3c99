// The raw echo peer: stands in for the plug-in at the least possible cost.
// One thread, one epoll set; every record that asks for an answer is sent
// back with "MsgType" made "Response" and "Sender" and "Receiver" swapped
// (so a router routes it back), the answers to one read written at once.
//
//   bench_echo --listen PORT [--max-seconds S]            behind the raw relay
//   bench_echo --connect ADDR --name NAME [--max-seconds S] on a router
//   bench_echo --connect ADDR --name-each PREFIX --connections N [--max-seconds S]
//
// With --listen it prints "listening PORT", with --connect "connected"
// once every registration record is written; with --name-each, connection c
// registers as PREFIXc. Ends with its parent, on SIGTERM,
// or after --max-seconds (default 900).
#include "bench/BenchRecord.h"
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

struct Connection
{
    int fd = -1;
    RecordCutter cutter;
    std::string pending; // answers not yet taken by the socket
};

class EchoPeer
{
public:
    EchoPeer() : m_epoll(epoll_create1(EPOLL_CLOEXEC)) {}

    void Add(int fd)
    {
        SetNonBlocking(fd);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
        m_connections[fd] = std::move(connection);
    }

    void SetListener(int fd)
    {
        m_listener = fd;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
    }

    // Until the last connection closes (with --connect) or forever (--listen).
    void Run(bool endWithLastConnection)
    {
        epoll_event events[64];
        char buffer[65536];
        for (;;) {
            int ready = epoll_wait(m_epoll, events, 64, -1);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return;
            for (int i = 0; i < ready; ++i) {
                int fd = events[i].data.fd;
                if (fd == m_listener) {
                    int accepted = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                    if (accepted >= 0) {
                        SetNoDelay(accepted);
                        Add(accepted);
                    }
                    continue;
                }
                auto found = m_connections.find(fd);
                if (found == m_connections.end())
                    continue;
                Connection& connection = *found->second;
                if (events[i].events & EPOLLOUT) {
                    if (!Flush(connection)) {
                        Drop(fd);
                        continue;
                    }
                }
                if (!(events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
                    continue;
                ssize_t got = recv(fd, buffer, sizeof buffer, 0);
                if (got < 0 && (errno == EAGAIN || errno == EINTR))
                    continue;
                if (got <= 0 || !Answer(connection, buffer, static_cast<std::size_t>(got))) {
                    Drop(fd);
                    if (endWithLastConnection && m_connections.empty())
                        return;
                }
            }
        }
    }

private:
    bool Answer(Connection& connection, const char* data, std::size_t size)
    {
        connection.cutter.Append(data, size);
        const bool wasPending = !connection.pending.empty();
        while (std::optional<std::string_view> payload = connection.cutter.Next()) {
            if (AsksForAnswer(*payload))
                AppendAnswer(connection.pending, *payload);
        }
        if (connection.cutter.Broken())
            return false;
        if (wasPending)
            return true; // EPOLLOUT is armed and writes in order
        return Flush(connection);
    }

    // Writes what the socket takes; arms EPOLLOUT for the rest.
    bool Flush(Connection& connection)
    {
        while (!connection.pending.empty()) {
            ssize_t done =
                send(connection.fd, connection.pending.data(), connection.pending.size(), MSG_NOSIGNAL);
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0 && errno == EAGAIN)
                break;
            if (done <= 0)
                return false;
            connection.pending.erase(0, static_cast<std::size_t>(done));
        }
        epoll_event event{};
        event.events = EPOLLIN | (connection.pending.empty() ? 0u : static_cast<unsigned>(EPOLLOUT));
        event.data.fd = connection.fd;
        epoll_ctl(m_epoll, EPOLL_CTL_MOD, connection.fd, &event);
        return true;
    }

    void Drop(int fd)
    {
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        close(fd);
        m_connections.erase(fd);
    }

    int m_epoll;
    int m_listener = -1;
    std::map<int, std::unique_ptr<Connection>> m_connections;
};

struct EchoOptions
{
    std::string listen;
    std::string connectTo;
    std::string name;     // one connection registered under this name
    std::string nameEach; // or N connections, connection c under this prefix followed by c
    unsigned connections = 1;
    unsigned maxSeconds = 900;

    bool Parse(int argc, char** argv)
    {
        for (int i = 1; i + 1 < argc; i += 2) {
            std::string_view option = argv[i];
            const char* value = argv[i + 1];
            if (option == "--listen")
                listen = value;
            else if (option == "--connect")
                connectTo = value;
            else if (option == "--name")
                name = value;
            else if (option == "--name-each")
                nameEach = value;
            else if (option == "--connections")
                connections = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
            else if (option == "--max-seconds")
                maxSeconds = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
            else
                return false;
        }
        const bool named = name.empty() != nameEach.empty() && (!nameEach.empty() || connections == 1);
        return listen.empty() != connectTo.empty() && (connectTo.empty() || named) && connections > 0 &&
               connections <= 1000;
    }

    std::string NameOf(unsigned connection) const
    {
        return nameEach.empty() ? name : nameEach + std::to_string(connection);
    }
};

int Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s --listen PORT | --connect ADDR (--name NAME | --name-each PREFIX --connections N)"
                 "  [--max-seconds S]\n",
                 program);
    return 2;
}

int ServeListening(EchoPeer& peer, const std::string& listen)
{
    unsigned short port = static_cast<unsigned short>(std::strtoul(listen.c_str(), nullptr, 10));
    int fd = ListenOn(port);
    if (fd < 0) {
        std::perror("bench_echo: listen");
        return 1;
    }
    peer.SetListener(fd);
    std::printf("listening %u\n", port);
    std::fflush(stdout);
    peer.Run(false);
    return 0;
}

// Every connection registers its own name, so that a router has one
// receiver per connection, as the raw relay has one upstream connection per
// client.
int ServeConnected(EchoPeer& peer, const EchoOptions& options)
{
    std::optional<sockaddr_in> address = LoopbackAddress(options.connectTo);
    if (!address) {
        std::fprintf(stderr, "bench_echo: not a loopback address: %s\n", options.connectTo.c_str());
        return 2;
    }
    for (unsigned c = 0; c < options.connections; ++c) {
        int fd = ConnectTo(*address);
        if (fd < 0) {
            std::perror("bench_echo: connect");
            return 1;
        }
        const std::string registration = Frame(Registration(options.NameOf(c)));
        if (!WriteAll(fd, registration.data(), registration.size())) {
            std::perror("bench_echo: register");
            return 1;
        }
        peer.Add(fd);
    }
    std::printf("connected\n");
    std::fflush(stdout);
    peer.Run(true);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    EchoOptions options;
    if (!options.Parse(argc, argv))
        return Usage(argv[0]);
    EndWithParentOrAfter(options.maxSeconds);
    EchoPeer peer;
    return options.listen.empty() ? ServeConnected(peer, options) : ServeListening(peer, options.listen);
}
