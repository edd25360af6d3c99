// The development router: relays framed packages between the applications'
// business plug-ins on a laptop with no platform, on loopback only.
//
// Delivery rules (decided by the Switchboard, carried out here)
// - The first record of a connection registers it under that record's
//   "Sender". A later "RegTrace" request on the same connection adds its
//   "Sender" as one more name of the connection (a peer addressed both as
//   "MeetingApp" and "Business_MeetingApp" registers both). "RegTrace"
//   records are the router's own business: they are not forwarded.
// - Every other record, request or response alike, goes to the connection
//   registered under its "Receiver" exactly, or, for "All", to every other
//   registered application connection (once per connection), with the
//   payload's bytes unchanged. A record for a name nobody registered is
//   dropped with a log line.
// - When two connections register the same name, the newer one receives; when
//   it closes, the name falls back to the older one.
// - Log lines of routed records are built only when printed (not --quiet, or
//   at debug level), and feed records only while a monitor is attached or an
//   observer is set.
// - Garbage (bytes that fit no record, a record that is no JSON object or that
//   the JSON reader gives up on, a first record without a "Sender") is
//   reported in the log with the peer's address; it never reaches another
//   connection. A connection whose first record names nobody is closed; later
//   garbage only costs its own records. A record the router itself fails on
//   is reported the same way, with the failure as the reason; no exception
//   ends a router thread.
//
// Bounds (Bounds below): the router reads from a connection only while the
// bytes it has read from it fit two bounds: those not yet routed, and those
// not yet written to every receiver. Past either, it stops reading and TCP
// holds the sender back. Each connection's share of the routing queue is thus
// bounded, which keeps routing fair: a record waits behind at most the
// unrouted bound of every other sender. A receiver that lets more than the
// queue limit wait to be written to it is disconnected as a peer that does
// not read. Because a sender may keep as much undelivered as a receiver may
// queue, one sender alone can push a peer that does not read past its limit:
// a non-reader is always dropped in the end and never holds a sender forever.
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
//   and receiving connections; T is UTC with milliseconds. Feed records are
//   not charged to the senders: a monitor that falls more than the queue limit
//   behind is disconnected like any peer that does not read.
// - "ruraze.list": the router answers with one record
//     {"MsgType":"Response","ReqType":"List","Result":"Success",
//      "Parameter":{"Registrations":[{"Name","Address","Since"}...]}}
//   in registration order; the tool then closes.
// - "ruraze.send": a request tool that speaks as an application without
//   taking its name. Each later record carries, as its "Sender", the name it
//   speaks as, and goes where a record of that name would go (its "Receiver",
//   or "All": every application connection). The router answers each at once
//   with a delivery report, before any answer can come:
//     {"MsgType":"Response","ReqType":"Delivery","Sender":"ruraze.router",
//      "Receiver":S,"Sequence":Q,"Result":"Success","Parameter":{"To":[...]}}
//   ("To" as in the feed), or, when nobody took it, "Result":"Failure" and
//   "ErrMsg":"not delivered: nobody registered as R" (R its "Receiver"; for
//   "All": "not delivered: no application is registered"). A response with
//   the request's "Sequence", addressed to S, from a connection the request
//   reached, goes to the tool instead of to the application registered as S,
//   once per such connection, while the tool is connected (at most
//   Switchboard::kAwaitedPerTool requests awaited per tool). Everything else
//   addressed to S, requests, broadcasts and other answers, goes to that
//   application as before; the tool gets no broadcast. In the feed and the
//   log, the tool's records come from S and its answers go to S (the log adds
//   "(ruraze.send)").
//
// Threads: the router owns its io_context and its threads. Socket I/O runs on
// each connection's strand; routing, the registry and the feed run on one
// routing strand, so the feed shows records in the order they were routed.
// A record is dispatched from its connection's strand to the routing strand
// and from there to its receivers' strands: a strand that is idle runs it at
// once on the same thread, so that on one thread (`ruraze router`) a record is
// read, routed and written in one go. The observer runs on the routing
// strand: it must not block.
#pragma once

#include "devkit/ruraze/RecordConnection.h"
#include "devkit/ruraze/RouterAddress.h"
#include "devkit/ruraze/Switchboard.h"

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
    static constexpr const char* kMonitorSender = Switchboard::kMonitorSender;
    static constexpr const char* kListSender = Switchboard::kListSender;

    using LogSink = std::function<void(const std::string& line)>;
    using Observer = std::function<void(const Json::Value& feedRecord)>;
    using Registration = Switchboard::Registration;

    struct Bounds
    {
        // Bytes waiting to be written to one connection before it is dropped.
        std::size_t queue = RecordConnection::kDefaultQueueLimit;
        // Bytes read from one connection and not yet routed: a few reads' worth,
        // so a sender keeps its pace while nobody waits long behind it.
        std::size_t unrouted = 512u * 1024u;
        // Bytes read from one connection and not yet written to every receiver.
        // Below `queue`, a few senders to a peer that does not read are held
        // back for good instead of that peer being dropped.
        std::size_t undelivered = RecordConnection::kDefaultQueueLimit;
    };

    struct ConnectionStats
    {
        std::string name; // "Name (address)", or the address before the first record
        RecordConnection::Counts now;
        RecordConnection::Counts peak;
        std::uint64_t readPauses = 0;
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
    // Before Listen.
    void SetBounds(const Bounds& bounds);
    // Before Listen. Quiet: no line per routed record, and no line per
    // dropped or garbage record either; those are counted and summed up in
    // one line per second at most.
    void SetQuiet(bool quiet);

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
    // The open connections and their counts. Blocks until the routing strand
    // has answered: never call it from the observer, nor while Stop runs.
    std::vector<ConnectionStats> Connections() const;
    // The highest counts that any connection, open or closed, has had. Same
    // rules as Connections.
    RecordConnection::Counts PeakOfAll() const;

private:
    // A record on its way to the routing strand, with the sender's charges.
    struct Pending
    {
        std::string payload;
        RecordConnection::Charge unrouted;
        RecordConnection::Charge undelivered;
    };

    void RunThread();
    void StartAccept();
    void OnAccept(const std::error_code& error, asio::ip::tcp::socket socket);
    RecordConnection::Handlers HandlersFor(RecordConnection& connection);

    // These run on the routing strand.
    void Adopt(const std::shared_ptr<RecordConnection>& connection);
    void OnRecord(std::uint64_t id, Pending pending);
    void OnDiscard(std::uint64_t id, const std::string& dropped);
    void OnClosed(std::uint64_t id, const std::string& reason);
    void OnHeldBack(std::uint64_t id, std::size_t waiting);
    void Carry(std::uint64_t from, const Switchboard::Outcome& outcome,
               const std::shared_ptr<const std::string>& record = nullptr);
    void Publish(const Json::Value& feedRecord);
    void Log(const Switchboard::Line& line);
    void Print(const std::string& line);
    void CountForSummary(const Switchboard::Line& line);
    void PrintSummary();
    void FoldPeak(const RecordConnection& connection);
    template <typename Result, typename Work> Result AskRouting(Work work) const;

    LogSink m_log;
    Observer m_observer;
    Bounds m_bounds;
    bool m_quiet = false;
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
    Switchboard m_board;
    std::map<std::uint64_t, std::shared_ptr<RecordConnection>> m_connections;
    RecordConnection::Counts m_closedPeak;
    mutable std::mutex m_registryMutex;
    std::vector<Registration> m_registrySnapshot;

    // The quiet summary, on the routing strand.
    asio::steady_timer m_summaryTimer;
    bool m_summaryArmed = false;
    std::size_t m_droppedSinceSummary = 0;
    std::size_t m_garbageSinceSummary = 0;
    std::string m_lastDropped;
};

} // namespace RurazeDevkit
