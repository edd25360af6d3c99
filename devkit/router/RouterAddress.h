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
    // What the messages about a bad address say an address looks like.
    static constexpr const char* kForm =
        "a router address is tcp://127.0.0.1:PORT, 127.0.0.1:PORT or a bare PORT, on loopback";

    // Nothing, with the reason in `error`, for a malformed or non-loopback text.
    static std::optional<RouterAddress> Parse(const std::string& text, std::string* error);
    // The address `option` names; for an empty option the one `environment`
    // (the value of RURAZE_ROUTER, may be null) names; for neither
    // tcp://127.0.0.1:kDefaultPort. A bad RURAZE_ROUTER is as much an error
    // as a bad option: nothing, with the reason (naming RURAZE_ROUTER).
    static std::optional<RouterAddress> Resolve(const std::string& option, const char* environment,
                                                std::string* error);
    // Resolve with the process's RURAZE_ROUTER. False after printing
    // "COMMAND: reason" to stderr for a bad option or variable.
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
