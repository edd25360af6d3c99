// Loopback sockets for the bench's stand-ins and load tools, straight on the
// POSIX calls (the floors must cost no more than the system calls they make).
// Linux only; header only. Every address is checked to be 127.x.x.x.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace RurazeBench {

// "tcp://127.0.0.1:PORT", "127.0.0.1:PORT" or "PORT" (on 127.0.0.1); only
// loopback addresses are taken.
inline std::optional<sockaddr_in> LoopbackAddress(std::string_view text)
{
    if (text.substr(0, 6) == "tcp://")
        text.remove_prefix(6);
    std::string host = "127.0.0.1";
    std::string_view port = text;
    if (std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        host = std::string(text.substr(0, colon));
        port = text.substr(colon + 1);
    }
    unsigned value = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc() || end != port.data() + port.size() || value > 65535)
        return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(value));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        return std::nullopt;
    if ((ntohl(address.sin_addr.s_addr) >> 24) != 127)
        return std::nullopt;
    return address;
}

inline void SetNoDelay(int fd)
{
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

inline void SetNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A blocking connect; -1 on failure.
inline int ConnectTo(const sockaddr_in& address)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    SetNoDelay(fd);
    return fd;
}

// Listens on `address` (port 0: a free one); returns the socket and sets
// the address's port to the bound one; -1 on failure.
inline int ListenAt(sockaddr_in& address)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 512) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Listens on 127.0.0.1:port (0: a free one); returns the socket and sets
// `port` to the bound one; -1 on failure.
inline int ListenOn(unsigned short& port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int fd = ListenAt(address);
    if (fd >= 0)
        port = ntohs(address.sin_port);
    return fd;
}

// Writes all of `data`, waiting for room when the socket is non-blocking.
// False on an error, or when no room came within `patience`.
inline bool WriteAll(int fd, const char* data, std::size_t size,
                     std::chrono::milliseconds patience = std::chrono::milliseconds(5000))
{
    while (size > 0) {
        ssize_t done = send(fd, data, size, MSG_NOSIGNAL);
        if (done > 0) {
            data += done;
            size -= static_cast<std::size_t>(done);
            continue;
        }
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd wait{fd, POLLOUT, 0};
            if (poll(&wait, 1, static_cast<int>(patience.count())) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// A stand-in ends by itself: with its parent (the bench script), on SIGTERM
// or SIGINT, and at the latest after `seconds`.
inline void EndWithParentOrAfter(unsigned seconds)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::thread([seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        std::fprintf(stderr, "ending after the %u s bound\n", seconds);
        std::_Exit(3);
    }).detach();
}

} // namespace RurazeBench
