// The devkit's one writer of framed records: a line feed, the payload's
// length in decimal, a line feed, the payload. Every record a devkit tool or
// peer sends goes through it (the router keeps its own, see DevRouter.cpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace RurazeDevkit {

class RecordFrame
{
public:
    // The longest payload a receiver takes (seven decimal digits).
    static constexpr std::size_t kMaxPayload = 9'999'999;

    // The framed record; nothing, with the reason in `error`, for a payload
    // longer than kMaxPayload (a receiver could not take it).
    static std::optional<std::string> Frame(std::string_view payload, std::string* error = nullptr);
};

} // namespace RurazeDevkit
