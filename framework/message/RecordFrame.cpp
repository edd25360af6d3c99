/*
 * Frame builds the record, Checked puts the length limit in front of it, and Size computes the
 * same length without building.
 */
#include "framework/message/RecordFrame.h"

namespace ZivovaZeruz {

std::string RecordFrame::Frame(std::string_view payload)
{
    const std::string length = std::to_string(payload.size());
    std::string record;
    record.reserve(payload.size() + length.size() + 2);
    record += '\n';
    record += length;
    record += '\n';
    record += payload;
    return record;
}

std::optional<std::string> RecordFrame::Checked(std::string_view payload, std::string* error)
{
    // Exactly 9999999 bytes still pass; the error text is touched only on refusal.
    if (payload.size() > kMaxPayload) {
        if (error)
            *error = "a payload of " + std::to_string(payload.size()) + " bytes is longer than the " +
                     std::to_string(kMaxPayload) + " bytes a record carries";
        return std::nullopt;
    }
    return Frame(payload);
}

std::size_t RecordFrame::Size(std::size_t payloadSize)
{
    // Must match what Frame writes: 10 payload bytes take 10 + 2 digits + 2 line feeds = 14.
    return payloadSize + std::to_string(payloadSize).size() + 2;
}

} // namespace ZivovaZeruz
