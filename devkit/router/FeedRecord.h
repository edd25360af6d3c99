// The records of the router's live feed (devkit/README.md, "The router",
// lists their members) and the few readings of a package that the tools
// share.
#pragma once

#include "devkit/router/RoutingFields.h"

#include <json/value.h>

#include <string>
#include <string_view>
#include <vector>

namespace RurazeDevkit {

class FeedRecord
{
public:
    using RoutingFields = RurazeDevkit::RoutingFields;

    // UTC, "2026-12-22T18:30:01.123Z".
    static std::string NowText();

    static Json::Value Message(const std::string& from, const std::vector<std::string>& to, bool delivered,
                               const std::string& note, const Json::Value& package);
    static Json::Value Registration(const char* event, const std::string& name, const std::string& address);
    static Json::Value Garbage(const std::string& name, const std::string& address, const std::string& note);

    // The command or action word of a package: "Action" of an event, the
    // "State" (or "Action") of the first command of a capability call, the
    // asked keys of a query, "register" for "RegTrace"; nothing for a response.
    static std::string Word(const Json::Value& package);
    // The envelope of a package that was read whole.
    static RoutingFields EnvelopeOf(const Json::Value& package);
    // The envelope of a payload read without building its JSON value, for
    // payloads in plain JSON: an object of string, number, literal, array and
    // object members, its envelope members strings or null. True only when
    // the JSON reader would take the payload as an object with this
    // envelope; false when the scan is not sure (comments, exponents, deep
    // nesting, an escape in an envelope member, bytes after the object...),
    // and then the reader must decide.
    static bool ScanEnvelope(std::string_view payload, RoutingFields& out);
    // Member text or "" (never inserts).
    static std::string Text(const Json::Value& object, const char* key);
    // Compact one-line JSON.
    static std::string Compact(const Json::Value& value);
    // Printable form of raw bytes for a log line, cut at `limit` bytes.
    static std::string Printable(std::string_view bytes, std::size_t limit = 60);
};

} // namespace RurazeDevkit
