// The one writer of the record framing that the router and every peer speak:
// a line feed, the payload's length in decimal, a line feed, the payload.
// A receiver reads at most seven digits of length, so a payload longer than
// kMaxPayload cannot be taken; senders that must refuse one say so with
// Checked, the rest frame what they are given.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ZivovaZeruz {

class RecordFrame
{
public:
    // The longest payload a receiver takes (seven decimal digits).
    static constexpr std::size_t kMaxPayload = 9'999'999;

    // The framed record, whatever the payload's length.
    static std::string Frame(std::string_view payload);
    // The framed record; nothing, with the reason in `error`, for a payload
    // longer than kMaxPayload.
    static std::optional<std::string> Checked(std::string_view payload, std::string* error = nullptr);
    // The bytes a record of a `payloadSize`-byte payload takes on the wire.
    static std::size_t Size(std::size_t payloadSize);
};

} // namespace ZivovaZeruz
