// The development router: relays framed packages between the applications'
// business plug-ins on a laptop with no platform, on loopback only. Its
// delivery rules, bounds, tool protocol and threads are described in
// devkit/README.md ("The router"); the Switchboard decides where a record
// goes, this class owns the sockets and threads that carry it there.
//
// Threads: socket I/O on each connection's strand, routing and the feed on
// one routing strand; the observer runs on that strand and must not block.
#pragma once

#include "devkit/router/RecordConnection.h"
#include "devkit/router/RouterAddress.h"
#include "devkit/router/Switchboard.h"

#include <asio.hpp>
#include <json/value.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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
        RecordSlicer::Record record;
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
    // `record`, kept alive by `owner`, goes to the connections the outcome names.
    void Carry(std::uint64_t from, const Switchboard::Outcome& outcome, std::string_view record = {},
               const std::shared_ptr<const void>& owner = nullptr);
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
