// Which feed records `ruraze monitor` shows: those that concern an
// application, of a kind (Event, Query, Ability), requests or responses, of
// an action or command word, of one sequence number. A response has no word
// of its own: with a word filter it is shown when it answers a request that
// was shown (same "Sequence"). With any message filter, the records that are
// no messages (registrations, garbage) are not shown.
//
// Not thread safe (it remembers the sequences of the requests it let pass).
#pragma once

#include <json/value.h>

#include <optional>
#include <set>
#include <string>

namespace RurazeDevkit {

class TrafficFilter
{
public:
    struct Options
    {
        std::string app;
        std::string kind;       // "event", "query" or "ability", any case; empty: all
        bool requests = false;  // only requests
        bool responses = false; // only responses
        std::string word;       // the package's action or command word
        std::string sequence;   // "SEQ123456" or "123456"
    };

    // Nothing, with the reason, for options that contradict each other or a
    // kind that is none.
    static std::optional<TrafficFilter> Make(const Options& options, std::string* error);

    bool Passes(const Json::Value& record);
    // "for MeetingApp, Ability requests" or "" for no filter.
    std::string Describe() const;

private:
    explicit TrafficFilter(Options options) : m_options(std::move(options)) {}
    bool FiltersMessages() const;

    Options m_options;
    std::string m_reqType; // the kind as "ReqType" writes it
    std::set<std::string> m_shownRequests;
};

} // namespace RurazeDevkit
