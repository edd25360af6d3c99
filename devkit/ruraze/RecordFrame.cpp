/*
 * Builds a framed record in one string, or refuses a payload over the limit. For "hello" the
 * length text is "5", so the result is line feed, 5, line feed, hello: 8 bytes. An empty payload
 * still gives a record, with length 0.
 */
#include "devkit/ruraze/RecordFrame.h"

namespace RurazeDevkit {

std::optional<std::string> RecordFrame::Frame(std::string_view payload, std::string* error)
{
    if (payload.size() > kMaxPayload) {
        if (error)
            *error = "a payload of " + std::to_string(payload.size()) + " bytes is longer than the " +
                     std::to_string(kMaxPayload) + " bytes a record carries";
        return std::nullopt;
    }
    const std::string length = std::to_string(payload.size());
    std::string record;
    record.reserve(payload.size() + length.size() + 2);
    record += '\n';
    record += length;
    record += '\n';
    record += payload;
    return record;
}

} // namespace RurazeDevkit
