// Any text given as a channel address parses without fault; a tcp address
// rebuilt from its parts parses to the same parts, and a sock address keeps
// its path.
#include "framework/transport/ChannelAddress.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ZivovaZeruz::ParsedAddress parsed = ZivovaZeruz::ParseAddress(text);
    switch (parsed.kind) {
    case ZivovaZeruz::AddressKind::Tcp: {
        const std::string port = std::to_string(parsed.port);
        if (text != "tcp://" + parsed.host + ":" + port || !parsed.path.empty())
            std::abort();
        if (parsed.port < 1 || parsed.port > 65535)
            std::abort();
        ZivovaZeruz::ParsedAddress again = ZivovaZeruz::ParseAddress("tcp://" + parsed.host + ":" + port);
        if (again.kind != parsed.kind || again.host != parsed.host || again.port != parsed.port)
            std::abort();
        break;
    }
    case ZivovaZeruz::AddressKind::Sock:
        if (text != "sock://" + parsed.path || !parsed.host.empty() || parsed.port != 0)
            std::abort();
        break;
    case ZivovaZeruz::AddressKind::Invalid:
        if (!parsed.host.empty() || parsed.port != 0 || !parsed.path.empty())
            std::abort();
        break;
    }
    return 0;
}
