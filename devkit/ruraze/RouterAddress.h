// A router address as the tools take it: "tcp://127.0.0.1:PORT" (the form the
// plug-in's channels use), "127.0.0.1:PORT" or a bare port. The development
// router and its tools talk over loopback only, so any other host is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace RurazeDevkit {

class RouterAddress
{
public:
    static constexpr std::uint16_t kDefaultPort = 17600;

    // Nothing, with the reason in `error`, for a malformed or non-loopback text.
    static std::optional<RouterAddress> Parse(const std::string& text, std::string* error);
    // RURAZE_ROUTER when set and valid, else tcp://127.0.0.1:kDefaultPort.
    static RouterAddress Default();
    // The address a tool's option names, or Default() for an empty option.
    // False after printing "COMMAND: reason" to stderr for a bad one.
    static bool FromOption(const std::string& option, const char* command, RouterAddress& address);

    RouterAddress() = default;
    RouterAddress(std::string host, std::uint16_t port) : m_host(std::move(host)), m_port(port) {}

    const std::string& Host() const { return m_host; }
    std::uint16_t Port() const { return m_port; }
    // "tcp://HOST:PORT"
    std::string ToString() const;

private:
    std::string m_host = "127.0.0.1";
    std::uint16_t m_port = kDefaultPort;
};

} // namespace RurazeDevkit
