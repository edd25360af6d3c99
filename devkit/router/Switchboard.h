// The development router's delivery rules (devkit/README.md lists them) without
// sockets or threads: it is told which connections exist and what each one
// sent, and answers with what the router has to do about it: which
// connections get the record, what to answer, whom to close, which log lines
// and feed records it makes. Fed payloads, it can be tested and fuzzed alone.
//
// It makes log lines of routed records and feed records only for readers
// that take them (SetTrafficLines, SetFeedObserved and the monitors it
// knows): a quiet router nobody watches routes without building either.
//
// Routing needs a record's envelope only ("Sender", "Receiver", "MsgType",
// "ReqType", "Sequence"): a quiet router nobody watches takes it from
// FeedRecord::ScanEnvelope and reads the whole package only for what the
// scan is not sure of, or for the line of a dropped record.
//
// Not thread safe: the router calls it on its routing strand only. No call
// lets an exception of the JSON reader out: a payload the reader gives up on
// is garbage like any other unreadable one.
#pragma once

#include "devkit/router/FeedRecord.h"

#include <json/reader.h>
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace RurazeDevkit {

class Switchboard
{
public:
    static constexpr const char* kMonitorSender = "ruraze.monitor";
    static constexpr const char* kListSender = "ruraze.list";
    static constexpr const char* kSendSender = "ruraze.send";
    // The "Sender" of the records the router itself writes to a tool.
    static constexpr const char* kRouterSender = "ruraze.router";
    // Requests of one send tool whose answers are still awaited; past it the
    // oldest is forgotten (its late answers go to the peer of the name).
    static constexpr std::size_t kAwaitedPerTool = 64;

    // How the router's log treats a line: a quiet router prints no traffic
    // lines and sums up the dropped and garbage records.
    enum class LineKind
    {
        Traffic, // one record routed
        Dropped, // one record that reached nobody
        Garbage, // bytes or a record that fit no package
        Event    // registrations, closes, tools, faults
    };
    struct Line
    {
        LineKind kind;
        std::string text;
    };

    // What one call asks of the router, to be carried out in this order.
    struct Outcome
    {
        std::vector<std::uint64_t> deliverTo; // these connections get the record, its payload unchanged
        std::string reply;                    // a framed record for the sender alone
        bool closeSender = false;
        std::vector<Line> lines;
        std::vector<Json::Value> feed; // feed records, in order
        bool registryChanged = false;
    };

    struct Registration
    {
        std::string name;
        std::string address;
        std::string since;
    };

    // Whether anybody reads the lines of routed records (a router that is
    // not quiet, or a debug log). On until told otherwise.
    void SetTrafficLines(bool wanted) { m_trafficLines = wanted; }
    // Whether anybody but the monitors reads the feed (the router's
    // observer). On until told otherwise; with it off, feed records are made
    // only while a monitor is attached.
    void SetFeedObserved(bool observed) { m_feedObserved = observed; }

    // A new connection; until its first record it is nobody.
    void Connected(std::uint64_t id, const std::string& address);
    // One non-empty payload cut from connection `id`.
    Outcome Received(std::uint64_t id, std::string_view payload);
    // Bytes of connection `id` that fit no record.
    Outcome Discarded(std::uint64_t id, const std::string& dropped);
    // The router failed on a record of `id` for `reason` (a fault of the
    // router, not of the peer): reported like garbage, reaches nobody.
    Outcome Failed(std::uint64_t id, std::string_view payload, const std::string& reason);
    // Connection `id` is gone; its names fall back to older holders.
    Outcome Closed(std::uint64_t id, const std::string& reason);

    // The connections that receive the live feed.
    std::vector<std::uint64_t> Monitors() const;
    // The registry, in registration order.
    std::vector<Registration> Registrations() const;
    // "Name (127.0.0.1:PORT)", or the address alone before registration.
    std::string NameOf(std::uint64_t id) const;
    bool Knows(std::uint64_t id) const { return m_peers.count(id) != 0; }

private:
    enum class Role
    {
        New,
        Application,
        Monitor,  // the monitor tool, and the list tool once it has its answer
        SendTool, // sends requests as another name and gets their answers
    };
    struct Peer
    {
        std::string address;
        Role role = Role::New;
        std::string primaryName;
    };
    struct Entry
    {
        std::string name;
        std::uint64_t connectionId;
        std::string address;
        std::string since;
    };
    // A send tool's request: its answers are the responses with its
    // "Sequence", addressed to the name the tool spoke as, from a connection
    // the request reached (each answers once).
    struct AwaitedAnswers
    {
        std::uint64_t tool;
        std::string sequence;
        std::string speaksAs;
        std::vector<std::uint64_t> askedOf;
    };
    // Where a record goes: the connections, and the names they go by.
    struct Targets
    {
        std::vector<std::uint64_t> ids;
        std::vector<std::string> names;
        bool toTool = false;
    };

    // One record as routing reads it: the envelope always, the whole package
    // once something shows it (PackageOf).
    struct Reading
    {
        std::string_view payload;
        FeedRecord::RoutingFields envelope;
        std::optional<Json::Value> package;
    };

    bool FeedWanted() const { return m_feedObserved || m_monitorCount > 0; }
    // False, with `gaveUp` set when the reader threw, for no JSON object.
    bool ParseObject(std::string_view payload, Json::Value& out, std::string& gaveUp);
    const Json::Value& PackageOf(Reading& record);
    void Garbage(const Peer& peer, const std::string& note, Outcome& out) const;
    void FirstRecord(std::uint64_t id, Peer& peer, Reading& record, Outcome& out);
    void AnswerList(Peer& peer, const Reading& record, Outcome& out) const;
    void Register(std::uint64_t id, Peer& peer, const std::string& name, Outcome& out);
    Targets Route(std::uint64_t from, const std::string& fromName, const std::string& fromLabel,
                  Reading& record, Outcome& out);
    Targets TargetsOf(std::uint64_t from, const FeedRecord::RoutingFields& envelope);
    void FromSendTool(std::uint64_t id, const Peer& tool, Reading& record, Outcome& out);
    void Await(std::uint64_t tool, const FeedRecord::RoutingFields& request,
               const std::vector<std::uint64_t>& askedOf);
    std::uint64_t AwaitingTool(std::uint64_t from, const FeedRecord::RoutingFields& envelope); // 0: none
    void ForgetAwaited(std::uint64_t id);
    std::uint64_t FindReceiver(const std::string& name) const; // 0: nobody
    std::string NameOf(const Peer& peer) const;

    std::unique_ptr<Json::CharReader> m_reader; // made once: making one costs more than most records
    std::map<std::uint64_t, Peer> m_peers;
    std::vector<Entry> m_entries; // registration order; lookup takes the last match
    std::vector<AwaitedAnswers> m_awaited;
    bool m_trafficLines = true;
    bool m_feedObserved = true;
    std::size_t m_monitorCount = 0;
};

} // namespace RurazeDevkit
