/*
 * Checks the text of a channel address and turns it into a ParsedAddress. ParseAddress picks the
 * form by its prefix and leaves tcp text to ParseTcp, which fills a result only after both host
 * and port have passed. A failure returns a default ParsedAddress, whose kind is Invalid.
 * ResolveSockAddress sends the first word of a file through the same ParseAddress.
 */
#include "framework/transport/ChannelAddress.h"

#include "framework/log/Log.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace ZivovaZeruz {

ZZ_LOG_UNIT("ChannelAddress");

namespace {

constexpr std::string_view kTcpPrefix = "tcp://";
constexpr std::string_view kSockPrefix = "sock://";

bool AllDigits(std::string_view text)
{
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// A plain decimal number within [low, high]: digits only, no sign, no leading
// zero (a lone "0" is allowed when low is 0); its value, or -1.
int ParseNumber(std::string_view text, int low, int high, int maxDigits)
{
    // The digit limit keeps the value far from overflow, and AllDigits shuts out the minus sign
    // that from_chars would accept. AllDigits is true for empty text, hence the separate test.
    if (text.empty() || static_cast<int>(text.size()) > maxDigits || !AllDigits(text))
        return -1;
    if (text.size() > 1 && text.front() == '0')
        return -1;
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return -1;
    return value >= low && value <= high ? value : -1;
}

bool ValidHost(std::string_view host)
{
    // Tested first because the lower bound of 1 for the first number would refuse it below.
    if (host == "0.0.0.0")
        return true;
    static constexpr int kLow[4] = {1, 0, 0, 1};
    static constexpr int kHigh[4] = {255, 255, 255, 254};
    for (int part = 0; part < 4; ++part) {
        std::size_t dot = host.find('.');
        bool last = part == 3;
        // Three parts need a dot behind them and the fourth must have none: "1.2.3" fails at its
        // third part, "1.2.3.4.5" at its fourth.
        if (last != (dot == std::string_view::npos))
            return false;
        std::string_view number = last ? host : host.substr(0, dot);
        if (ParseNumber(number, kLow[part], kHigh[part], 3) < 0)
            return false;
        if (!last)
            host.remove_prefix(dot + 1);
    }
    return true;
}

ParsedAddress ParseTcp(std::string_view rest)
{
    // The first colon is enough: a second one would fall into the port text and fail the digit
    // test.
    std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos)
        return {};
    std::string_view host = rest.substr(0, colon);
    const int port = ParseNumber(rest.substr(colon + 1), 1, 65535, 5);
    if (!ValidHost(host) || port < 0)
        return {};
    ParsedAddress parsed;
    parsed.kind = AddressKind::Tcp;
    parsed.host = std::string(host);
    parsed.port = port;
    return parsed;
}

} // namespace

ParsedAddress ParseAddress(std::string_view address)
{
    if (address.starts_with(kTcpPrefix))
        return ParseTcp(address.substr(kTcpPrefix.size()));
    if (address.starts_with(kSockPrefix)) {
        std::string_view path = address.substr(kSockPrefix.size());
        if (path.find_first_of("\r\n") != std::string_view::npos)
            return {};
        ParsedAddress parsed;
        parsed.kind = AddressKind::Sock;
        parsed.path = std::string(path);
        return parsed;
    }
    return {};
}

std::string ReadAddressFile(const std::string& path)
{
    // Only a regular file is read: opening a FIFO without a writer would block
    // the transport's worker, and the whole address sits in the first bytes.
    constexpr std::size_t kMaxRead = 4096;
    std::error_code error;
    // With the error_code argument a missing file gives false instead of an exception.
    if (path.empty() || !std::filesystem::is_regular_file(std::filesystem::path(path), error))
        return {};
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::string head(kMaxRead, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than the buffer sets the fail state, but gcount still tells the bytes read.
    // Without this cut the zero padding would stick to a last word that has no white space after
    // it, and the address would not parse.
    head.resize(static_cast<std::size_t>(file.gcount()));
    std::istringstream words(head);
    std::string word;
    words >> word;
    return word;
}

ParsedAddress ResolveSockAddress(const std::string& path)
{
    std::string word = ReadAddressFile(path);
    if (word.empty())
        return {};
    ParsedAddress parsed = ParseAddress(word);
    // Refusing a sock address also keeps an address file that names itself from causing a loop.
    if (parsed.kind != AddressKind::Tcp)
        return {};
    return parsed;
}

} // namespace ZivovaZeruz
