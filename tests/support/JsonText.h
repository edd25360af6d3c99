// JSON text as the router side of a test reads and writes it: a payload
// parsed (null when it is no JSON), a value written without indentation.
#pragma once

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <memory>
#include <string>

namespace RurazeTest {

inline Json::Value ParseJson(const std::string& payload)
{
    Json::Value value;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(payload.data(), payload.data() + payload.size(), &value, nullptr))
        return {};
    return value;
}

inline std::string CompactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    return Json::writeString(compact, value);
}

} // namespace RurazeTest
