/*
 * Turns the address text a tool is given into a loopback host and a port, or into a reason for
 * refusing it. FromOption reads the environment and hands both texts to Resolve, which picks one
 * and has Parse take it apart. The error text grows on the way back: Parse writes the reason,
 * Resolve puts the variable's name in front, FromOption the command's. No name lookup takes place;
 * a host passes on its spelling alone.
 */
#include "devkit/router/RouterAddress.h"

#include "framework/log/Log.h"

#include <charconv>
#include <cstdlib>
#include <iostream>

namespace RurazeDevkit {

ZZ_LOG_UNIT("RouterAddress");

namespace {

bool IsLoopbackHost(const std::string& host)
{
    // 127.0.0.0/8 written as four decimal parts.
    if (host == "localhost")
        return true;
    if (host.rfind("127.", 0) != 0)
        return false;
    int parts = 0;
    std::size_t start = 0;
    // "<=" gives a trailing dot its empty last part: for "127.0.0." start reaches 8, the size, and
    // the empty part is refused.
    while (start <= host.size()) {
        std::size_t dot = host.find('.', start);
        std::string part = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // from_chars stops at the first character that is no digit, so "1x" is caught only by
        // comparing end with the end of the part.
        if (part.empty() || ec != std::errc() || end != part.data() + part.size() || value > 255)
            return false;
        ++parts;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts == 4;
}

} // namespace

std::optional<RouterAddress> RouterAddress::Parse(const std::string& text, std::string* error)
{
    ZZ_FUNCTION("RurazeDevkit::RouterAddress::Parse");
    auto fail = [&](const std::string& why) -> std::optional<RouterAddress> {
        if (error)
            *error = "bad router address '" + text + "': " + why + "; " + kForm;
        return std::nullopt;
    };
    if (text.empty())
        return fail("it is empty");
    std::string rest = text;
    if (rest.rfind("tcp://", 0) == 0)
        rest = rest.substr(6);
    else if (rest.find("://") != std::string::npos)
        return fail("only tcp:// addresses are served");
    std::string host = "127.0.0.1";
    std::string portText = rest;
    if (auto colon = rest.rfind(':'); colon != std::string::npos) {
        host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
    }
    if (host == "localhost")
        host = "127.0.0.1";
    if (!IsLoopbackHost(host))
        return fail("'" + host + "' is not a loopback host (127.x.x.x or localhost)");
    // Wider than a port, so that 70000 is read whole and fails the range check instead of wrapping
    // in the cast below.
    unsigned port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || port > 65535)
        return fail("'" + portText + "' is no port number (0 to 65535)");
    return RouterAddress(host, static_cast<std::uint16_t>(port));
}

std::optional<RouterAddress> RouterAddress::Resolve(const std::string& option, const char* environment,
                                                    std::string* error)
{
    if (!option.empty())
        return Parse(option, error);
    if (!environment || !*environment)
        return RouterAddress();
    auto parsed = Parse(environment, error);
    if (!parsed && error)
        *error = "RURAZE_ROUTER: " + *error;
    return parsed;
}

std::string RouterAddress::ToString() const
{
    return "tcp://" + m_host + ":" + std::to_string(m_port);
}

bool RouterAddress::FromOption(const std::string& option, const char* command, RouterAddress& address)
{
    std::string error;
    auto resolved = Resolve(option, std::getenv("RURAZE_ROUTER"), &error);
    if (!resolved) {
        std::cerr << command << ": " << error << "\n";
        return false;
    }
    // Reached only on success: after a failure the caller's address is unchanged.
    address = *resolved;
    return true;
}

} // namespace RurazeDevkit
