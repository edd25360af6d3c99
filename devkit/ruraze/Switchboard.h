// The development router's delivery rules (DevRouter.h lists them) without
// sockets or threads: it is told which connections exist and what each one
// sent, and answers with what the router has to do about it: which
// connections get the record, what to answer, whom to close, which log lines
// and feed records it makes. Fed payloads, it can be tested and fuzzed alone.
//
// Not thread safe: the router calls it on its routing strand only. No call
// lets an exception of the JSON reader out: a payload the reader gives up on
// is garbage like any other unreadable one.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace RurazeDevkit {

class Switchboard
{
public:
    static constexpr const char* kMonitorSender = "ruraze.monitor";
    static constexpr const char* kListSender = "ruraze.list";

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

    // A new connection; until its first record it is nobody.
    void Connected(std::uint64_t id, const std::string& address);
    // One non-empty payload cut from connection `id`.
    Outcome Received(std::uint64_t id, const std::string& payload);
    // Bytes of connection `id` that fit no record.
    Outcome Discarded(std::uint64_t id, const std::string& dropped);
    // The router failed on a record of `id` for `reason` (a fault of the
    // router, not of the peer): reported like garbage, reaches nobody.
    Outcome Failed(std::uint64_t id, const std::string& payload, const std::string& reason);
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
        Monitor, // the monitor tool, and the list tool once it has its answer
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

    void Garbage(const Peer& peer, const std::string& note, Outcome& out) const;
    void FirstRecord(std::uint64_t id, Peer& peer, const Json::Value& package, Outcome& out);
    void AnswerList(Peer& peer, const Json::Value& package, Outcome& out) const;
    void Register(std::uint64_t id, Peer& peer, const std::string& name, Outcome& out);
    void Route(std::uint64_t id, const Peer& from, const Json::Value& package, Outcome& out);
    std::uint64_t FindReceiver(const std::string& name) const; // 0: nobody
    std::string NameOf(const Peer& peer) const;

    std::map<std::uint64_t, Peer> m_peers;
    std::vector<Entry> m_entries; // registration order; lookup takes the last match
};

} // namespace RurazeDevkit
