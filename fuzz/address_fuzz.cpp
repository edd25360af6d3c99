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
        if (text != "tcp://" + parsed.first + ":" + parsed.second)
            std::abort();
        int port = std::atoi(parsed.second.c_str());
        if (port < 1 || port > 65535)
            std::abort();
        ZivovaZeruz::ParsedAddress again =
            ZivovaZeruz::ParseAddress("tcp://" + parsed.first + ":" + parsed.second);
        if (again.kind != parsed.kind || again.first != parsed.first || again.second != parsed.second)
            std::abort();
        break;
    }
    case ZivovaZeruz::AddressKind::Sock:
        if (text != "sock://" + parsed.first || !parsed.second.empty())
            std::abort();
        break;
    case ZivovaZeruz::AddressKind::Invalid:
        if (!parsed.first.empty() || !parsed.second.empty())
            std::abort();
        break;
    }
    return 0;
}
