#include "devkit/router/DevRouter.h"

#include "devkit/router/FeedRecord.h"
#include "framework/log/Log.h"
#include "framework/message/RecordFrame.h"

#include <algorithm>
#include <chrono>
#include <future>

namespace RurazeDevkit {

ZZ_LOG_UNIT("DevRouter");

namespace {

using Stage = RecordConnection::Stage;
using ZivovaZeruz::RecordFrame;

bool DebugLogOn()
{
    return ZivovaZeruz::HostLog::Current().IsEnabled(ZivovaZeruz::LogLevel::Debug);
}

// A routed record: its framed bytes as they were read, shared by every
// receiver, and the sender's charge for them, given back when the last
// receiver lets go.
struct RoutedRecord
{
    RecordSlicer::Record record;
    RecordConnection::Charge charge;
};

RecordConnection::Counts Higher(const RecordConnection::Counts& a, const RecordConnection::Counts& b)
{
    return {std::max(a.queued, b.queued), std::max(a.unrouted, b.unrouted),
            std::max(a.undelivered, b.undelivered)};
}

} // namespace

DevRouter::DevRouter(LogSink log, unsigned threads)
    : m_log(std::move(log)), m_threadCount(std::max(1u, threads)),
      // One thread may keep what it posts to itself in its own queue, unlocked.
      m_io(m_threadCount == 1 ? 1 : ASIO_CONCURRENCY_HINT_DEFAULT), m_routing(asio::make_strand(m_io)),
      m_acceptor(m_io), m_summaryTimer(m_routing)
{
}

DevRouter::~DevRouter()
{
    Stop();
}

void DevRouter::SetObserver(Observer observer)
{
    m_observer = std::move(observer);
}

void DevRouter::SetBounds(const Bounds& bounds)
{
    m_bounds = bounds;
}

void DevRouter::SetQuiet(bool quiet)
{
    m_quiet = quiet;
}

bool DevRouter::Listen(const RouterAddress& address, std::string* error)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::DevRouter::Listen");
    std::error_code ec;
    auto ip = asio::ip::make_address(address.Host(), ec);
    if (ec || !ip.is_loopback()) {
        if (error)
            *error = "the router listens on loopback only, not on '" + address.Host() + "'";
        return false;
    }
    asio::ip::tcp::endpoint endpoint(ip, address.Port());
    m_acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        m_acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        m_acceptor.bind(endpoint, ec);
    if (!ec)
        m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        if (error)
            *error = "cannot listen on " + address.ToString() + ": " + ec.message();
        std::error_code ignored;
        m_acceptor.close(ignored);
        return false;
    }
    auto bound = m_acceptor.local_endpoint();
    m_address = RouterAddress(bound.address().to_string(), bound.port()).ToString();
    m_board.SetFeedObserved(static_cast<bool>(m_observer));
    m_work.emplace(m_io.get_executor());
    StartAccept();
    for (unsigned i = 0; i < m_threadCount; ++i)
        m_threads.emplace_back([this] { RunThread(); });
    ZZ_TRACE_END_BOOL(true);
    return true;
}

std::string DevRouter::Address() const
{
    return m_address;
}

void DevRouter::Stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    if (!m_threads.empty()) {
        // Stop new work and close every connection on the routing strand, then
        // let the io_context drain the aborted operations before joining.
        std::promise<void> closed;
        asio::post(m_routing, [this, &closed] {
            m_closing = true;
            std::error_code ignored;
            m_acceptor.close(ignored);
            PrintSummary();
            m_summaryTimer.cancel();
            for (auto& [id, connection] : m_connections)
                connection->Close();
            closed.set_value();
        });
        closed.get_future().wait();
        m_work.reset();
        for (auto& thread : m_threads)
            thread.join();
        m_threads.clear();
    }
    for (const auto& [id, connection] : m_connections)
        FoldPeak(*connection);
    m_connections.clear();
}

// A handler that throws must not end the thread, and with it the router:
// the fault is logged and the thread runs on. (Faults on a record are caught
// earlier, in OnRecord, where they can be told apart.)
void DevRouter::RunThread()
{
    for (;;) {
        std::string fault;
        try {
            m_io.run();
            return;
        } catch (const std::exception& error) {
            fault = error.what();
        } catch (...) {
            fault = "an exception of unknown type";
        }
        ZZ_FUNCTION("RurazeDevkit::DevRouter::RunThread");
        ZZ_ERROR("a router handler failed: %s", fault.c_str());
        asio::post(m_routing, [this, fault] {
            Log({Switchboard::LineKind::Event, "internal fault: " + fault + " (the router goes on)"});
        });
    }
}

std::vector<DevRouter::Registration> DevRouter::Registrations() const
{
    std::lock_guard lock(m_registryMutex);
    return m_registrySnapshot;
}

template <typename Result, typename Work> Result DevRouter::AskRouting(Work work) const
{
    if (m_threads.empty())
        return work(); // not started or stopped: nothing else touches the routing state
    std::promise<Result> answer;
    asio::post(m_routing, [&answer, &work] { answer.set_value(work()); });
    return answer.get_future().get();
}

std::vector<DevRouter::ConnectionStats> DevRouter::Connections() const
{
    return AskRouting<std::vector<ConnectionStats>>([this] {
        std::vector<ConnectionStats> list;
        for (const auto& [id, connection] : m_connections)
            list.push_back(
                {m_board.NameOf(id), connection->Now(), connection->Peak(), connection->ReadPauses()});
        return list;
    });
}

RecordConnection::Counts DevRouter::PeakOfAll() const
{
    return AskRouting<RecordConnection::Counts>([this] {
        RecordConnection::Counts peak = m_closedPeak;
        for (const auto& [id, connection] : m_connections)
            peak = Higher(peak, connection->Peak());
        return peak;
    });
}

void DevRouter::FoldPeak(const RecordConnection& connection)
{
    m_closedPeak = Higher(m_closedPeak, connection.Peak());
}

void DevRouter::StartAccept()
{
    m_acceptor.async_accept(asio::make_strand(m_io),
                            [this](const std::error_code& error, asio::ip::tcp::socket socket) {
                                OnAccept(error, std::move(socket));
                            });
}

void DevRouter::OnAccept(const std::error_code& error, asio::ip::tcp::socket socket)
{
    if (error == asio::error::operation_aborted)
        return;
    if (!error) {
        std::error_code ignored;
        socket.set_option(asio::ip::tcp::no_delay(true), ignored); // records are small; do not hold them back
        auto connection = RecordConnection::Make(std::move(socket),
                                                 {m_bounds.queue, m_bounds.unrouted, m_bounds.undelivered});
        asio::post(m_routing, [this, connection] { Adopt(connection); });
    } else {
        asio::post(m_routing, [this, message = error.message()] {
            Log({Switchboard::LineKind::Event, "accept failed: " + message});
        });
    }
    asio::post(m_routing, [this] {
        if (m_acceptor.is_open())
            StartAccept();
    });
}

void DevRouter::Adopt(const std::shared_ptr<RecordConnection>& connection)
{
    if (m_closing)
        return; // the socket closes with the last reference
    m_connections[connection->Id()] = connection;
    m_board.Connected(connection->Id(), connection->RemoteAddress());
    connection->Start(HandlersFor(*connection));
}

// The connection's handlers run on its strand and only hand on to the routing
// strand. Each record is charged to its sender before the next read is
// issued, so the sender is read from only while its records fit the bounds.
// A record is dispatched, not posted: when the routing strand is idle it is
// routed at once on this thread, and its write starts before the next record
// is cut, without a trip through the queue or a wake-up of another thread.
// When the routing strand is busy the record waits behind what is queued
// there, so records keep their order.
RecordConnection::Handlers DevRouter::HandlersFor(RecordConnection& connection)
{
    const std::uint64_t id = connection.Id();
    RecordConnection* sender = &connection; // the handlers live and run inside it
    RecordConnection::Handlers handlers;
    handlers.onFramedRecord = [this, id, sender](RecordSlicer::Record&& record) {
        const std::size_t size = record.framed.size();
        Pending pending{std::move(record), sender->Hold(Stage::Unrouted, size),
                        sender->Hold(Stage::Undelivered, size)};
        asio::dispatch(m_routing, [this, id, pending = std::move(pending)]() mutable {
            OnRecord(id, std::move(pending));
        });
    };
    handlers.onDiscard = [this, id](const std::string& dropped) {
        asio::post(m_routing, [this, id, dropped] { OnDiscard(id, dropped); });
    };
    handlers.onClosed = [this, id](const std::string& reason) {
        asio::post(m_routing, [this, id, reason] { OnClosed(id, reason); });
    };
    // Being held back for the routing queue is routine under load; being held
    // back because receivers do not take its records is worth one line.
    handlers.onPause = [this, id, sender, told = false](bool paused) mutable {
        const std::size_t waiting = sender->Now().undelivered;
        if (!paused || told || waiting <= m_bounds.undelivered)
            return;
        told = true;
        asio::post(m_routing, [this, id, waiting] { OnHeldBack(id, waiting); });
    };
    return handlers;
}

void DevRouter::OnHeldBack(std::uint64_t id, std::size_t waiting)
{
    if (m_board.Knows(id))
        Log({Switchboard::LineKind::Event, "holding back " + m_board.NameOf(id) + ": " +
                                               std::to_string(waiting) +
                                               " bytes of its records wait for receivers that do not keep up"
                                               " (said once per connection)"});
}

void DevRouter::OnRecord(std::uint64_t id, Pending pending)
{
    if (m_closing || !m_board.Knows(id))
        return;
    Switchboard::Outcome outcome;
    // Every line also goes to the debug log, which may be switched on while
    // the router runs.
    m_board.SetTrafficLines(!m_quiet || DebugLogOn());
    try {
        outcome = m_board.Received(id, pending.record.Payload());
    } catch (const std::exception& error) {
        // Not the peer's fault but the router's: said loudly, yet it costs
        // this record only.
        ZZ_FUNCTION("RurazeDevkit::DevRouter::OnRecord");
        ZZ_ERROR("the router failed on a record of %s: %s", m_board.NameOf(id).c_str(), error.what());
        outcome = m_board.Failed(id, pending.record.Payload(), error.what());
    }
    std::shared_ptr<const RoutedRecord> routed;
    if (!outcome.deliverTo.empty())
        routed = std::make_shared<const RoutedRecord>(
            RoutedRecord{std::move(pending.record), std::move(pending.undelivered)});
    Carry(id, outcome, routed ? routed->record.framed : std::string_view(), routed);
}

void DevRouter::OnDiscard(std::uint64_t id, const std::string& dropped)
{
    if (!m_closing)
        Carry(id, m_board.Discarded(id, dropped));
}

void DevRouter::OnClosed(std::uint64_t id, const std::string& reason)
{
    auto found = m_connections.find(id);
    if (found == m_connections.end())
        return;
    FoldPeak(*found->second);
    m_connections.erase(found);
    Carry(id, m_board.Closed(id, reason));
}

void DevRouter::Carry(std::uint64_t from, const Switchboard::Outcome& outcome, std::string_view record,
                      const std::shared_ptr<const void>& owner)
{
    for (std::uint64_t to : outcome.deliverTo) {
        auto found = m_connections.find(to);
        if (found != m_connections.end())
            found->second->Send(record, owner);
    }
    auto sender = m_connections.find(from);
    if (!outcome.reply.empty() && sender != m_connections.end())
        sender->second->Send(outcome.reply);
    for (const auto& line : outcome.lines)
        Log(line);
    for (const auto& feedRecord : outcome.feed)
        Publish(feedRecord);
    if (outcome.registryChanged) {
        std::lock_guard lock(m_registryMutex);
        m_registrySnapshot = m_board.Registrations();
    }
    if (outcome.closeSender && sender != m_connections.end())
        sender->second->Close();
}

void DevRouter::Publish(const Json::Value& feedRecord)
{
    std::shared_ptr<const std::string> record;
    for (std::uint64_t id : m_board.Monitors()) {
        auto found = m_connections.find(id);
        if (found == m_connections.end())
            continue;
        if (!record)
            record = std::make_shared<const std::string>(RecordFrame::Frame(FeedRecord::Compact(feedRecord)));
        found->second->Send(record);
    }
    if (m_observer)
        m_observer(feedRecord);
}

void DevRouter::Log(const Switchboard::Line& line)
{
    ZZ_FUNCTION("RurazeDevkit::DevRouter::Log");
    ZZ_DEBUG("%s", line.text.c_str());
    if (m_quiet && line.kind == Switchboard::LineKind::Traffic)
        return;
    if (m_quiet &&
        (line.kind == Switchboard::LineKind::Dropped || line.kind == Switchboard::LineKind::Garbage)) {
        CountForSummary(line);
        return;
    }
    Print(line.text);
}

void DevRouter::Print(const std::string& line)
{
    if (m_log)
        m_log(FeedRecord::NowText().substr(11, 12) + " router: " + line);
}

// Counts a dropped or garbage record for the quiet summary, which is printed
// one second after the first record it counts.
void DevRouter::CountForSummary(const Switchboard::Line& line)
{
    if (line.kind == Switchboard::LineKind::Dropped)
        ++m_droppedSinceSummary;
    else
        ++m_garbageSinceSummary;
    m_lastDropped = line.text;
    if (m_summaryArmed || m_closing)
        return;
    m_summaryArmed = true;
    m_summaryTimer.expires_after(std::chrono::seconds(1));
    m_summaryTimer.async_wait([this](const std::error_code& error) {
        m_summaryArmed = false;
        if (error != asio::error::operation_aborted)
            PrintSummary();
    });
}

void DevRouter::PrintSummary()
{
    const std::size_t total = m_droppedSinceSummary + m_garbageSinceSummary;
    if (total == 0)
        return;
    Print("dropped " + std::to_string(total) + " records in the last second (" +
          std::to_string(m_droppedSinceSummary) + " for no receiver, " +
          std::to_string(m_garbageSinceSummary) + " as garbage); the last: " + m_lastDropped);
    m_droppedSinceSummary = 0;
    m_garbageSinceSummary = 0;
    m_lastDropped.clear();
}

} // namespace RurazeDevkit
