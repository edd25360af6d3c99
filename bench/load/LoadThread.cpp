/*
 * Drives a closed loop of requests: each connection starts with a full depth of them, and each
 * matched answer queues its successor, so the number in flight stays level until the run stops.
 * Run waits on epoll, Receive cuts the bytes into records, and Answered books each one and queues
 * the next. The tally and the in-flight count belong to this thread alone; threads meet only in
 * LoadRun's atomics.
 */
#include "bench/load/LoadThread.h"

#include "bench/BenchSocket.h"

#include <sys/epoll.h>

#include <algorithm>

namespace RurazeBench {

LoadThread::LoadThread(LoadRun& run, std::vector<LoadConnection*> connections)
    : m_run(run), m_connections(std::move(connections)), m_epoll(epoll_create1(EPOLL_CLOEXEC))
{
    for (LoadConnection* connection : m_connections) {
        SetNonBlocking(connection->Fd());
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.ptr = connection;
        // No EPOLLET, so the set is level-triggered: bytes that one recv leaves behind are
        // reported again by the next wait.
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, connection->Fd(), &event);
    }
    // Reserved ahead so that growing the vector does not copy it in the middle of the measurement;
    // capped at 4000000 entries however many requests are asked for.
    m_tally.latenciesNs.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(run.options.requests, 4000000)));
}

LoadThread::~LoadThread()
{
    close(m_epoll);
}

void LoadThread::Run()
{
    SendFirstRequests();
    epoll_event events[64];
    while (m_inFlight > 0 && StillWaiting(LoadClock::now())) {
        // The 20 ms limit brings the loop back to StillWaiting even when no answers arrive, so the
        // end of a phase is noticed.
        const int ready = epoll_wait(m_epoll, events, 64, 20);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        for (int i = 0; i < ready; ++i) {
            LoadConnection& connection = *static_cast<LoadConnection*>(events[i].data.ptr);
            if (!Receive(connection))
                Lose(connection);
        }
    }
    // What is still unanswered counts as lost. Connections given up in Lose have an empty list by
    // now and add nothing twice.
    for (LoadConnection* connection : m_connections)
        m_tally.lost += connection->DropInFlight();
}

void LoadThread::SendFirstRequests()
{
    const auto start = LoadClock::now();
    for (LoadConnection* connection : m_connections) {
        for (unsigned d = 0; d < m_run.options.depth; ++d)
            connection->Queue(start);
        m_inFlight += m_run.options.depth;
        if (!connection->Flush())
            m_run.failed = true;
    }
}

bool LoadThread::StillWaiting(LoadClock::time_point now)
{
    if (!m_run.stopping && now >= m_run.measureUntil)
        m_run.Stop(now);
    // The default time point means that no drain has begun. The 2 s run from the moment this
    // thread first sees the stop, whichever thread caused it.
    if (m_run.stopping && m_drainUntil == LoadClock::time_point{})
        m_drainUntil = now + std::chrono::seconds(2);
    const bool drained = m_drainUntil != LoadClock::time_point{} && now >= m_drainUntil;
    return !drained && now < m_run.cutOff;
}

bool LoadThread::Receive(LoadConnection& connection)
{
    char buffer[65536];
    const ssize_t got = recv(connection.Fd(), buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (got <= 0)
        return false;
    // Read once per recv, before any cutting, so that records that came together share one arrival
    // time and parsing does not add to their latency.
    const auto received = LoadClock::now();
    RecordCutter& cutter = connection.Cutter();
    cutter.Append(buffer, static_cast<std::size_t>(got));
    while (std::optional<std::string_view> payload = cutter.Next())
        Answered(connection, *payload, received);
    // One Flush after the loop writes all the requests that Answered queued for this batch.
    if (cutter.Broken() || !connection.Flush())
        m_run.failed = true;
    return true;
}

void LoadThread::Answered(LoadConnection& connection, std::string_view payload,
                          LoadClock::time_point received)
{
    std::optional<InFlight> request = connection.Match(payload);
    if (!request) {
        ++m_tally.unmatched;
        return;
    }
    --m_inFlight;
    ++m_tally.total;
    // Throughput counts the answers that arrive in the measured phase;
    // latency only those of requests sent in it.
    if (received >= m_run.measureFrom && !m_run.stopping) {
        ++m_tally.answers;
        if (request->sent >= m_run.measureFrom) {
            const std::int64_t latency = NanosecondsBetween(request->sent, received);
            m_tally.latenciesNs.push_back(latency);
            m_tally.slowest.Offer({latency, NanosecondsBetween(m_run.start, request->sent), request->sequence,
                                   connection.Index()});
        }
        // fetch_add returns the count before the addition, hence the + 1: with requests at 1 the
        // first measured answer ends the phase.
        if (m_run.measured.fetch_add(1) + 1 >= m_run.options.requests)
            m_run.Stop(received);
    }
    // After the stop nothing replaces an answered request, so m_inFlight runs down to 0 and Run
    // can end before the drain time.
    if (!m_run.stopping) {
        connection.Queue(received);
        ++m_inFlight;
    }
}

void LoadThread::Lose(LoadConnection& connection)
{
    m_run.failed = true;
    // A closed socket stays readable, so left in the set it would wake each later wait at once.
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, connection.Fd(), nullptr);
    const std::size_t dropped = connection.DropInFlight();
    m_inFlight -= dropped;
    m_tally.lost += dropped;
}

} // namespace RurazeBench
