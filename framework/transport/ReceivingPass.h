// The pass a channel runs each time a receive completes with data: write the
// bytes into the buffer, then cut every complete record out of it.
#pragma once

#include "framework/transport/StringBuf.h"

#include <functional>
#include <string>

namespace ZivovaZeruz {

struct ReceivingPassSinks
{
    std::function<void(std::string&& payload)> onPayload;      // every non-empty payload, in order
    std::function<void(const std::string& dropped)> onDiscard; // once per cut that dropped bytes
};

// The channel's: the payloads handed on as record buffers.
struct RecordSinks
{
    std::function<void(RecordBytes&& payload)> onPayload;
    std::function<void(const std::string& dropped)> onDiscard;
};

// A record of length 0 is consumed and cutting goes on with the records
// behind it; its empty payload is not handed on.
void RunReceivingPass(StringBuf& buffer, const char* data, std::size_t size, const ReceivingPassSinks& sinks);
void RunReceivingPass(StringBuf& buffer, const char* data, std::size_t size, const RecordSinks& sinks);

} // namespace ZivovaZeruz
