// What `ruraze replay` plays from a trace, worked out from the trace alone:
// the connections to open (each with every name it registered, so that the
// plug-in's requests to those names reach the replay), the recorded requests
// to send again in their order, each with the answer that was recorded for
// it, the answers those connections gave to the plug-in's own requests, to
// be given again in the same order, and what the plug-in sent to each of
// them, to be compared with what it sends this time.
//
// Not thread safe: TakeAnswer changes the plan; call it under one lock.
#pragma once

#include "devkit/trace/MemberDiff.h"
#include "devkit/trace/SentComparison.h"
#include "devkit/trace/TraceFile.h"

#include <json/value.h>

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace RurazeDevkit {

// What the plan is made from: the trace's messages and connections, indexed.
struct ReplayIndex;

class ReplayPlan
{
public:
    struct Connection
    {
        std::string firstName;          // its lane in the trace ("From" of its messages)
        std::vector<std::string> names; // every name it registered, the first first
    };
    struct Request
    {
        std::size_t line = 0; // in the trace
        std::string connection;
        Json::Value package;
        bool wantsAnswer = false;
        std::optional<Json::Value> recordedAnswer;
    };
    using Difference = MemberDiff::Difference;

    // The plan for the requests of `senders` (their "Sender", a name of
    // their connection, or the application's name of either, "Platform" for
    // "Business_Platform"; empty: every sender but the plug-in and the
    // tools, and every connection the plug-in sent to, so that all it sent is
    // compared). `plugin` names the plug-in when the trace's header does not.
    // Nothing, with the reason, for a sender the trace does not know or a
    // trace without requests to play.
    static std::optional<ReplayPlan> Make(const TraceFile::Contents& trace,
                                          const std::vector<std::string>& senders, const std::string& plugin,
                                          std::string* error);

    const std::vector<Connection>& Connections() const { return m_connections; }
    const std::vector<Request>& Requests() const { return m_requests; }
    const std::string& Plugin() const { return m_plugin; }
    // The plug-in's requests and broadcasts to each connection (by first
    // name), in the order they were routed; only when every sender plays
    // (the plug-in sends some of them for senders that did not play).
    bool ComparesSent() const { return m_comparesSent; }
    const std::map<std::string, std::vector<SentComparison::Recorded>>& Sent() const { return m_sent; }
    // The names the plug-in's requests were addressed to in the trace (their
    // "Receiver"; broadcasts left out), each with the number of requests.
    const std::map<std::string, std::size_t>& Addressed() const { return m_addressed; }

    // The next recorded answer that `connection` gave to a request of the
    // same "Sender", "ReqType" and word as `request`, made the answer to
    // `request` (its "Sequence", "SessionId", sender and receiver); nothing
    // when none is left.
    std::optional<Json::Value> TakeAnswer(const std::string& connection, const Json::Value& request);

    // Where `got` differs from `recorded`, member by member, leaving out
    // "Sequence" and "SessionId" (they are new in every run): MemberDiff.
    static std::vector<Difference> Differences(const Json::Value& recorded, const Json::Value& got);

private:
    void Take(const ReplayIndex& index, std::size_t at, const std::set<std::string>& chosen);

    std::string m_plugin;
    bool m_comparesSent = false;
    std::vector<Connection> m_connections;
    std::vector<Request> m_requests;
    // By connection, then by "Sender|ReqType|word": the recorded answers in order.
    std::map<std::string, std::map<std::string, std::deque<Json::Value>>> m_answers;
    std::map<std::string, std::vector<SentComparison::Recorded>> m_sent;
    std::map<std::string, std::size_t> m_addressed;
};

} // namespace RurazeDevkit
