#include "framework/transport/ReceivingPass.h"

namespace ZivovaZeruz {

namespace {

template <class Sinks, class Read>
void CutEveryRecord(StringBuf& buffer, const char* data, std::size_t size, const Sinks& sinks, Read read)
{
    if (size > 0)
        buffer.Write(data, size);
    std::string dropped;
    for (;;) {
        auto payload = read(buffer, dropped);
        if (!dropped.empty() && sinks.onDiscard)
            sinks.onDiscard(dropped);
        if (!payload)
            return;
        if (!payload->empty() && sinks.onPayload)
            sinks.onPayload(std::move(*payload));
    }
}

} // namespace

void RunReceivingPass(StringBuf& buffer, const char* data, std::size_t size, const ReceivingPassSinks& sinks)
{
    CutEveryRecord(buffer, data, size, sinks,
                   [](StringBuf& from, std::string& dropped) { return from.ReadPacket(&dropped); });
}

void RunReceivingPass(StringBuf& buffer, const char* data, std::size_t size, const RecordSinks& sinks)
{
    CutEveryRecord(buffer, data, size, sinks,
                   [](StringBuf& from, std::string& dropped) { return from.ReadRecord(&dropped); });
}

} // namespace ZivovaZeruz
