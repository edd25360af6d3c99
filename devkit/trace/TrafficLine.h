// Turns one feed record of the router (devkit/README.md) into one readable line:
//   18:30:01.123Z  Business_Platform → Business_RUrazeApp  Request Event  InitQuery  SEQ123456
//   18:30:01.140Z  Business_RUrazeApp → Business_Platform  Response Event  SEQ123456  Success
// (the clock of the record's UTC time).
// Pure formatting, no state.
#pragma once

#include <json/value.h>

#include <string>

namespace RurazeDevkit {

class TrafficLine
{
public:
    static std::string Format(const Json::Value& feedRecord);
    // The lines a verbose monitor adds under a message: its parameter as
    // compact JSON and its session id, indented; "" for other records.
    static std::string Details(const Json::Value& feedRecord);
    // True when the record concerns `app` (an application name such as
    // "MeetingApp" or a registered name such as "Business_MeetingApp").
    static bool Concerns(const Json::Value& feedRecord, const std::string& app);
};

} // namespace RurazeDevkit
