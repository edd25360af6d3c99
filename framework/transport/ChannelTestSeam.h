// What a test may change in a channel, set in one go before the channel
// sends: each setting replaces the one before, and an empty member restores
// what the channel does of itself.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

namespace ZivovaZeruz {

struct ChannelTestSeam
{
    static ChannelTestSeam WithSendLimit(std::size_t bytes)
    {
        ChannelTestSeam seam;
        seam.sendLimit = bytes;
        return seam;
    }
    static ChannelTestSeam WithWriteStartHook(std::function<void()> hook)
    {
        ChannelTestSeam seam;
        seam.writeStartHook = std::move(hook);
        return seam;
    }

    // The bound on the bytes pending to be sent; SendQueue's default when
    // empty.
    std::optional<std::size_t> sendLimit;
    // Runs where the strand starts a gathered write, and may raise as a
    // failing start would.
    std::function<void()> writeStartHook;
};

} // namespace ZivovaZeruz
