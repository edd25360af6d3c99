/*
 * Feeds received bytes to the buffer and cuts records until none is complete, leaving a partial
 * record in the buffer for the next pass.
 */
#include "framework/transport/ReceivingPass.h"

namespace ZivovaZeruz {

void RunReceivingPass(StringBuf& buffer, const char* data, std::size_t size, const ReceivingPassSinks& sinks)
{
    if (size > 0)
        buffer.Write(data, size);
    std::string dropped;
    for (;;) {
        std::optional<std::string> payload = buffer.ReadPacket(&dropped);
        // Looked at before the payload, since a cut that finds no record may still have dropped
        // bytes.
        if (!dropped.empty() && sinks.onDiscard)
            sinks.onDiscard(dropped);
        if (!payload)
            return;
        if (!payload->empty() && sinks.onPayload)
            sinks.onPayload(std::move(*payload));
    }
}

} // namespace ZivovaZeruz
