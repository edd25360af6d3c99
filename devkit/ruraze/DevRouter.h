// The development router: relays framed packages between the applications'
// business plug-ins on a laptop with no platform, on loopback only.
//
// Delivery rules
// - The first record of a connection registers it under that record's
//   "Sender". A later "RegTrace" request on the same connection adds its
//   "Sender" as one more name of the connection (a peer addressed both as
//   "MeetingApp" and "Business_MeetingApp" registers both). "RegTrace"
//   records are the router's own business: they are not forwarded.
// - Every other record, request or response alike, goes to the connection
//   registered under its "Receiver" exactly, or, for "All", to every other
//   registered application connection (once per connection). A record for a
//   name nobody registered is dropped with a log line.
// - When two connections register the same name, the newer one receives; when
//   it closes, the name falls back to the older one.
// - Garbage (bytes that fit no record, a record that is no JSON object, a
//   first record without a "Sender") is reported in the log with the peer's
//   address; it never reaches another connection. A connection whose first
//   record names nobody is closed; later garbage only costs its own records.
//
// Tool service, on the same port (the tools are connections like any other,
// told apart by the reserved "Sender" of their first record, and never
// registered as applications, so "All" does not reach them):
// - "ruraze.monitor": the connection receives, as framed records, one feed
//   record (JSON object) per event, from then on:
//     {"Time":T,"Event":"Message","From":F,"To":[...],"Delivered":bool,
//      "Note":text,"Package":{...}}            one per routed record
//     {"Time":T,"Event":"Register","Name":N,"Address":A}
//     {"Time":T,"Event":"Unregister","Name":N,"Address":A}
//     {"Time":T,"Event":"Garbage","Name":N,"Address":A,"Note":text}
//   F and the entries of "To" are the first registered names of the sending
//   and receiving connections; T is UTC with milliseconds.
// - "ruraze.list": the router answers with one record
//     {"MsgType":"Response","ReqType":"List","Result":"Success",
//      "Parameter":{"Registrations":[{"Name","Address","Since"}...]}}
//   in registration order; the tool then closes.
//
// Threads: the router owns its io_context and its threads. Socket I/O runs on
// each connection's strand; routing, the registry and the feed run on one
// routing strand, so the feed shows records in the order they were routed.
// The observer runs on that strand: it must not block.
#pragma once

#include "devkit/ruraze/RecordConnection.h"
#include "devkit/ruraze/RouterAddress.h"

#include <asio.hpp>
#include <json/value.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace RurazeDevkit {

class DevRouter
{
public:
    static constexpr const char* kMonitorSender = "ruraze.monitor";
    static constexpr const char* kListSender = "ruraze.list";

    using LogSink = std::function<void(const std::string& line)>;
    using Observer = std::function<void(const Json::Value& feedRecord)>;

    struct Registration
    {
        std::string name;
        std::string address;
        std::string since;
    };

    // `log` receives the router's readable lines (from router threads, one
    // call at a time); empty: no lines.
    explicit DevRouter(LogSink log, unsigned threads = 2);
    // Stops.
    ~DevRouter();
    DevRouter(const DevRouter&) = delete;
    DevRouter& operator=(const DevRouter&) = delete;

    // Before Listen. Receives every feed record, on the routing strand.
    void SetObserver(Observer observer);

    // Binds the loopback address (port 0 picks a free one) and starts the
    // threads. False with the reason in `error`.
    bool Listen(const RouterAddress& address, std::string* error);
    // The bound address, "tcp://127.0.0.1:PORT".
    std::string Address() const;

    // Closes the acceptor and every connection, joins the threads. Blocks
    // until done; safe to call twice.
    void Stop();

    // A snapshot of the registry, in registration order. Blocks briefly.
    std::vector<Registration> Registrations() const;

private:
    struct Peer
    {
        std::shared_ptr<RecordConnection> connection;
        enum class Role
        {
            New,
            Application,
            Monitor
        } role = Role::New;
        std::string primaryName;
    };
    struct Entry
    {
        std::string name;
        std::uint64_t connectionId;
        std::string address;
        std::string since;
    };

    void StartAccept();
    void OnAccept(const std::error_code& error, asio::ip::tcp::socket socket);

    // These run on the routing strand.
    void OnRecord(std::uint64_t id, std::string&& payload);
    void OnDiscard(std::uint64_t id, const std::string& dropped);
    void OnClosed(std::uint64_t id, const std::string& reason);
    void Register(Peer& peer, const std::string& name);
    void HandleFirstRecord(Peer& peer, const Json::Value& package, const std::string& payload);
    void Route(Peer& from, const Json::Value& package, const std::string& payload);
    Peer* FindReceiver(const std::string& name);
    void Publish(Json::Value feedRecord);
    void Log(const std::string& line);
    std::string NameOf(const Peer& peer) const;

    LogSink m_log;
    Observer m_observer;
    unsigned m_threadCount;
    asio::io_context m_io;
    asio::strand<asio::io_context::executor_type> m_routing;
    asio::ip::tcp::acceptor m_acceptor;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work;
    std::vector<std::thread> m_threads;
    std::string m_address;
    bool m_stopped = false;

    // Routing state: touched only on the routing strand, except the registry
    // copy that Registrations() reads under m_registryMutex.
    bool m_closing = false;
    std::map<std::uint64_t, Peer> m_peers;
    std::vector<Entry> m_entries; // registration order; lookup takes the last match
    mutable std::mutex m_registryMutex;
    std::vector<Registration> m_registrySnapshot;
};

} // namespace RurazeDevkit
