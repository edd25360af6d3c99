/*
 * Builds the JSON records of the router's feed and reads short texts out of packages for them and
 * for log lines. Message and Registration each stamp a new record with NowText, and Garbage
 * extends what Registration made. Text is the common way to a member: EnvelopeOf and Word go
 * through it, and it falls back on Compact for arrays and objects. ScanEnvelope gets the same
 * envelope from raw bytes through EnvelopeScanner. The functions are static and keep no state
 * between calls.
 */
#include "devkit/router/FeedRecord.h"

#include "devkit/router/EnvelopeScanner.h"
#include "framework/log/Log.h"

#include <json/writer.h>

#include <chrono>
#include <cstdio>

namespace RurazeDevkit {

ZZ_LOG_UNIT("FeedRecord");

std::string FeedRecord::NowText()
{
    // Calendar arithmetic on the clock itself: no time_t, which is 32 bits
    // wide in the Windows build.
    using namespace std::chrono;
    const auto now = floor<milliseconds>(system_clock::now());
    // Cutting the time to whole days gives the date, and the remainder since midnight gives the
    // time of day.
    const auto today = floor<days>(now);
    const year_month_day date{today};
    const hh_mm_ss time{now - today};
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

Json::Value FeedRecord::Message(const std::string& from, const std::vector<std::string>& to, bool delivered,
                                const std::string& note, const Json::Value& package)
{
    Json::Value record(Json::objectValue);
    record["Time"] = NowText();
    record["Event"] = "Message";
    record["From"] = from;
    // "To" is set as an array before the loop, so a message with no receivers still shows an empty
    // array. "Note", by contrast, is left out when empty.
    record["To"] = Json::Value(Json::arrayValue);
    for (const auto& name : to)
        record["To"].append(name);
    record["Delivered"] = delivered;
    if (!note.empty())
        record["Note"] = note;
    record["Package"] = package;
    return record;
}

Json::Value FeedRecord::Registration(const char* event, const std::string& name, const std::string& address)
{
    Json::Value record(Json::objectValue);
    record["Time"] = NowText();
    record["Event"] = event;
    record["Name"] = name;
    record["Address"] = address;
    return record;
}

Json::Value FeedRecord::Garbage(const std::string& name, const std::string& address, const std::string& note)
{
    Json::Value record = Registration("Garbage", name, address);
    record["Note"] = note;
    return record;
}

FeedRecord::RoutingFields FeedRecord::EnvelopeOf(const Json::Value& package)
{
    // The braces fill the fields by position, so the order of these calls matters.
    return {Text(package, "Sender"), Text(package, "Receiver"), Text(package, "MsgType"),
            Text(package, "ReqType"), Text(package, "Sequence")};
}

bool FeedRecord::ScanEnvelope(std::string_view payload, RoutingFields& out)
{
    // The scanner writes only the members it meets, so old values must go first. After false,
    // `out` may be partly filled.
    out = {};
    return EnvelopeScanner::Scan(payload, out);
}

std::string FeedRecord::Text(const Json::Value& object, const char* key)
{
    if (!object.isObject() || !object.isMember(key))
        return {};
    const Json::Value& member = object[key];
    if (member.isString())
        return member.asString();
    if (member.isNull())
        return {};
    // Numbers and booleans become their text, such as 5 to "5"; arrays and objects go on to
    // Compact.
    if (member.isConvertibleTo(Json::stringValue))
        return member.asString();
    return Compact(member);
}

std::string FeedRecord::Word(const Json::Value& package)
{
    // This test comes before the one for responses, so a response whose ReqType is "RegTrace" also
    // yields "register".
    std::string reqType = Text(package, "ReqType");
    if (reqType == "RegTrace")
        return "register";
    if (Text(package, "MsgType") == "Response")
        return {}; // an answer's parameter is its handler's output, no command
    if (!package.isObject() || !package.isMember("Parameter"))
        return {};
    const Json::Value& parameter = package["Parameter"];
    if (!parameter.isObject())
        return {};
    if (parameter.isMember("Actions") && parameter["Actions"].isObject() && !parameter["Actions"].empty()) {
        const Json::Value& actions = parameter["Actions"];
        // Member names come sorted, not in payload order: with commands "b" and "a", "a" is used.
        // The emptiness check above keeps front() valid.
        const Json::Value& command = actions[actions.getMemberNames().front()];
        std::string word = Text(command, "State");
        if (word.empty())
            word = Text(command, "Action");
        // Returned even when empty: once "Actions" holds a command, the parameter's own "Action"
        // is not consulted.
        return word;
    }
    std::string action = Text(parameter, "Action");
    if (!action.empty())
        return action;
    if (reqType == "Query") {
        std::string keys;
        // Keys asked as "Volume" and "Mute" give "Mute,Volume".
        for (const auto& key : parameter.getMemberNames())
            keys += (keys.empty() ? "" : ",") + key;
        return keys;
    }
    return {};
}

std::string FeedRecord::Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    // Empty indentation keeps the output on one line, and emitUTF8 leaves non-ASCII text readable
    // instead of escaping it.
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

std::string FeedRecord::Printable(std::string_view bytes, std::size_t limit)
{
    std::string out;
    // The limit counts input bytes, not output: 60 unprintable bytes become 240 characters before
    // the dots.
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    // Input of exactly `limit` bytes is shown whole and gets no dots.
    if (bytes.size() > limit)
        out += "...";
    return out;
}

} // namespace RurazeDevkit
