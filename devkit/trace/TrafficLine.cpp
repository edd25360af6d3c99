/*
 * Builds the monitor's text from a feed record and matches records to an application. Format
 * branches on the event: registrations and garbage return early with a short form of their own,
 * and everything else is written as a message, field by field from its package. Details supplies
 * the indented lines below it, and Concerns compares names with or without the Business_ prefix.
 */
#include "devkit/trace/TrafficLine.h"

#include "devkit/router/FeedRecord.h"
#include "framework/log/Log.h"

namespace RurazeDevkit {

ZZ_LOG_UNIT("TrafficLine");

namespace {

std::string ClockPart(const Json::Value& record)
{
    // The clock of the UTC time, with its zone.
    std::string time = FeedRecord::Text(record, "Time");
    // The date and its separator take 11 characters and the clock with milliseconds 12, hence the
    // 23: the rest reads 18:30:01.123Z. A shorter text is returned whole, as substr throws when it
    // starts past the end.
    return time.size() >= 23 ? time.substr(11, 12) + "Z" : time;
}

bool SameApp(const std::string& name, const std::string& app)
{
    static const std::string prefix = "Business_";
    auto strip = [](const std::string& text) {
        return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
    };
    // Both sides lose one leading prefix, so MeetingApp equals Business_MeetingApp; case counts.
    // An empty name matches no application.
    return !name.empty() && strip(name) == strip(app);
}

} // namespace

std::string TrafficLine::Format(const Json::Value& record)
{
    std::string event = FeedRecord::Text(record, "Event");
    std::string line = ClockPart(record) + "  ";
    if (event == "Register" || event == "Unregister") {
        return line + (event == "Register" ? "+ " : "- ") + FeedRecord::Text(record, "Name") + " (" +
               FeedRecord::Text(record, "Address") + ")";
    }
    if (event == "Garbage") {
        std::string name = FeedRecord::Text(record, "Name");
        return line + "! garbage from " + (name.empty() ? FeedRecord::Text(record, "Address") : name) + ": " +
               FeedRecord::Text(record, "Note");
    }
    const Json::Value& package = record["Package"];
    std::string sender = FeedRecord::Text(package, "Sender");
    if (sender.empty())
        sender = FeedRecord::Text(record, "From");
    std::string receiver = FeedRecord::Text(package, "Receiver");
    std::string msgType = FeedRecord::Text(package, "MsgType");
    line += sender + " \xE2\x86\x92 " + (receiver.empty() ? "?" : receiver);
    // For a broadcast the number of entries in "To" follows, so three receivers give "All (3)".
    if (receiver == "All")
        line += " (" + std::to_string(record["To"].size()) + ")";
    line += "  " + msgType + " " + FeedRecord::Text(package, "ReqType");
    std::string word = FeedRecord::Word(package);
    if (!word.empty())
        line += "  " + word;
    std::string sequence = FeedRecord::Text(package, "Sequence");
    if (!sequence.empty())
        line += "  " + sequence;
    if (msgType == "Response") {
        line += "  " + FeedRecord::Text(package, "Result");
        std::string code = FeedRecord::Text(package, "ErrCode");
        if (!code.empty())
            line += " " + code + " " + FeedRecord::Text(package, "ErrMsg");
    }
    // A record without "Delivered" gets no mark; without the isMember test the missing value would
    // read as false.
    if (record.isMember("Delivered") && !record["Delivered"].asBool())
        line += "  [dropped: " + FeedRecord::Text(record, "Note") + "]";
    return line;
}

std::string TrafficLine::Details(const Json::Value& record)
{
    const Json::Value& package = record["Package"];
    // isMember below needs an object, so a package of another type ends here.
    if (FeedRecord::Text(record, "Event") != "Message" || !package.isObject())
        return {};
    std::string out;
    if (package.isMember("Parameter"))
        out += "    Parameter " + FeedRecord::Compact(package["Parameter"]);
    std::string session = FeedRecord::Text(package, "SessionId");
    // The line break is added only when a Parameter line came before.
    if (!session.empty())
        out += std::string(out.empty() ? "" : "\n") + "    SessionId " + session;
    return out;
}

bool TrafficLine::Concerns(const Json::Value& record, const std::string& app)
{
    if (SameApp(FeedRecord::Text(record, "Name"), app) || SameApp(FeedRecord::Text(record, "From"), app))
        return true;
    const Json::Value& package = record["Package"];
    if (SameApp(FeedRecord::Text(package, "Sender"), app) ||
        SameApp(FeedRecord::Text(package, "Receiver"), app))
        return true;
    // A const lookup of a missing "To" gives a null value, and the loop then runs zero times.
    for (const auto& to : record["To"])
        if (to.isString() && SameApp(to.asString(), app))
            return true;
    return false;
}

} // namespace RurazeDevkit
