// A channel's receive side without the socket: each receive runs the
// receiving pass over one buffer, and the payloads and dropped bytes of every
// pass are kept for the test to compare. Shared by the record-cutting tests
// and the buffer's own. Their records are framed by the library's own
// writer, RecordFrame.
#pragma once

#include "framework/transport/ReceivingPass.h"
#include "framework/transport/StringBuf.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace RurazeTest {

struct RecordReceiver
{
    ZivovaZeruz::StringBuf buffer;
    std::vector<std::string> payloads;
    std::vector<std::string> discards; // one per warning
    std::vector<std::size_t> payloadsPerPass;

    void Receive(const std::string& bytes)
    {
        const std::size_t before = payloads.size();
        ZivovaZeruz::ReceivingPassSinks sinks;
        sinks.onPayload = [this](std::string&& p) { payloads.push_back(std::move(p)); };
        sinks.onDiscard = [this](const std::string& d) { discards.push_back(d); };
        ZivovaZeruz::RunReceivingPass(buffer, bytes.data(), bytes.size(), sinks);
        payloadsPerPass.push_back(payloads.size() - before);
    }

    std::string AllDiscarded() const
    {
        std::string all;
        for (const auto& d : discards)
            all += d;
        return all;
    }
};

} // namespace RurazeTest
