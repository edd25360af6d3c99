// The load tool: peer applications that send events to a receiver through a
// router (or the raw relay) and time the answers. Each connection registers
// its own name, then keeps DEPTH requests in flight: a closed loop with depth
// 1, pipelining with more. Connections are spread over a few threads, each
// with its own epoll set.
//
//   bench_load --router ADDR --to NAME [--connections N] [--depth D]
//              [--requests R] [--seconds S] [--warmup S] [--threads T]
//              [--name PREFIX] [--trace FILE]
//   bench_load --listen ADDR --to NAME [--depth D] [--requests R]
//              [--seconds S] [--warmup S] [--name PREFIX] [--trace FILE]
//
// With --listen the tool stands where the router would: it listens on ADDR
// (port 0: a free one), prints "listening on tcp://127.0.0.1:PORT" on
// stderr, waits for a connection whose first record registers NAME, answers
// the list queries with which `ruraze host` watches for that registration,
// prints "the load starts" and sends the same requests straight on the
// plug-in's connection. So a plug-in is timed without a router's hop or
// limits.
//
// Bounded: the measured phase ends after R answers or S seconds, whichever
// comes first, then in-flight requests get at most 2 s to come back; the
// whole run is cut off at warmup + S + 10 s (and a listener waits at most
// 30 s for its connection). Prints one JSON line:
//   {"ok":..,"connections":..,"depth":..,"answers":..,"total_answers":..,
//    "seconds":..,"rps":..,"p50_us":..,"p90_us":..,"p99_us":..,"max_us":..,
//    "mean_us":..,"lost":..,"unmatched":..,"histogram":{"<50us":..,...},
//    "over_1ms":..}
// "answers", "rps", the latencies and the histogram are of the measured
// phase only; "total_answers" counts the warm-up too; "over_1ms" is the share
// of measured round trips of 1 ms or more. --trace writes the slowest round
// trips of the measured phase, with their sequence numbers and the times
// they were sent and answered.
#include "bench/BenchRecord.h"
#include "bench/BenchSocket.h"

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace RurazeBench;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kTracedRoundTrips = 20;

struct Options
{
    std::string router;
    std::string listen;
    std::string to;
    std::string prefix;
    std::string trace;
    unsigned connections = 1;
    unsigned depth = 1;
    unsigned threads = 0;
    std::uint64_t requests = 20000;
    double seconds = 3.0;
    double warmup = 0.3;
};

struct InFlight
{
    std::uint64_t sequence;
    Clock::time_point sent;
};

struct Connection
{
    int fd = -1;
    unsigned index = 0;
    std::string name;
    RecordCutter cutter;
    std::deque<InFlight> inFlight;
    std::uint64_t nextSequence = 1;
    std::string out;
};

using Connections = std::vector<std::unique_ptr<Connection>>;

// What every thread shares: the phase boundaries and the stop decision.
struct Run
{
    Options options;
    Clock::time_point start;
    Clock::time_point measureFrom;
    Clock::time_point measureUntil;
    Clock::time_point cutOff;
    std::atomic<std::uint64_t> measured{0};
    std::atomic<bool> stopping{false};
    std::atomic<std::int64_t> stoppedAtNs{0};
    std::atomic<bool> failed{false};
};

struct RoundTrip
{
    std::int64_t latencyNs;
    std::int64_t sentNs; // since the load started
    std::uint64_t sequence;
    unsigned connection;
};

// Keeps the slowest round trips seen, as a min-heap on the latency, so that
// watching every answer costs one comparison.
class SlowestRoundTrips
{
public:
    void Offer(const RoundTrip& roundTrip)
    {
        if (m_heap.size() == kTracedRoundTrips) {
            if (roundTrip.latencyNs <= m_heap.front().latencyNs)
                return;
            std::pop_heap(m_heap.begin(), m_heap.end(), Slower);
            m_heap.pop_back();
        }
        m_heap.push_back(roundTrip);
        std::push_heap(m_heap.begin(), m_heap.end(), Slower);
    }

    void Merge(const SlowestRoundTrips& other)
    {
        for (const RoundTrip& roundTrip : other.m_heap)
            Offer(roundTrip);
    }

    std::vector<RoundTrip> SlowestFirst() const
    {
        std::vector<RoundTrip> sorted = m_heap;
        std::sort(sorted.begin(), sorted.end(), Slower);
        return sorted;
    }

private:
    static bool Slower(const RoundTrip& a, const RoundTrip& b) { return a.latencyNs > b.latencyNs; }

    std::vector<RoundTrip> m_heap;
};

struct ThreadResult
{
    std::vector<std::int64_t> latenciesNs;
    SlowestRoundTrips slowest;
    std::uint64_t answers = 0;
    std::uint64_t total = 0;
    std::uint64_t lost = 0;
    std::uint64_t unmatched = 0;
};

std::int64_t NanosecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
}

Clock::duration Seconds(double seconds)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void Stop(Run& run, Clock::time_point now)
{
    bool expected = false;
    if (run.stopping.compare_exchange_strong(expected, true))
        run.stoppedAtNs = NanosecondsBetween(run.measureFrom, now);
}

void Queue(Connection& connection, Clock::time_point now, const std::string& to)
{
    const std::uint64_t sequence = connection.nextSequence++;
    AppendFrame(connection.out, EventRequest(connection.name, to, sequence));
    connection.inFlight.push_back({sequence, now});
}

bool FlushOut(Connection& connection)
{
    if (connection.out.empty())
        return true;
    bool ok = WriteAll(connection.fd, connection.out.data(), connection.out.size());
    connection.out.clear();
    return ok;
}

// --- the connections -------------------------------------------------------

// Connects every peer to the router and registers its name; empty when one
// of them could not.
Connections OpenPeers(const Options& options)
{
    Connections connections;
    std::optional<sockaddr_in> address = LoopbackAddress(options.router);
    for (unsigned c = 0; c < options.connections; ++c) {
        auto connection = std::make_unique<Connection>();
        connection->index = c;
        connection->name = options.prefix + std::to_string(c);
        connection->fd = address ? ConnectTo(*address) : -1;
        if (connection->fd < 0) {
            std::fprintf(stderr, "bench_load: cannot connect to %s\n", options.router.c_str());
            return {};
        }
        connections.push_back(std::move(connection));
        std::string registration = Frame(Registration(connections.back()->name));
        if (!WriteAll(connections.back()->fd, registration.data(), registration.size())) {
            std::fprintf(stderr, "bench_load: the router took no registration\n");
            return {};
        }
    }
    return connections;
}

// Waits for `fd` to become readable; false after `patience` or on an error.
bool WaitReadable(int fd, std::chrono::milliseconds patience)
{
    pollfd wait{fd, POLLIN, 0};
    int ready;
    do
        ready = poll(&wait, 1, static_cast<int>(patience.count()));
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

int AcceptOne(int listener, std::chrono::milliseconds patience)
{
    if (!WaitReadable(listener, patience))
        return -1;
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        SetNoDelay(fd);
    return fd;
}

// The connection's first record, read blocking; bytes after it stay in the
// cutter for the load.
std::optional<std::string> FirstRecord(Connection& connection)
{
    char buffer[4096];
    while (true) {
        if (std::optional<std::string_view> payload = connection.cutter.Next())
            return std::string(*payload);
        if (connection.cutter.Broken() || !WaitReadable(connection.fd, std::chrono::seconds(10)))
            return std::nullopt;
        ssize_t got = recv(connection.fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        connection.cutter.Append(buffer, static_cast<std::size_t>(got));
    }
}

// What the development router takes as a registration: a "RegTrace"
// request whose "Sender" is the name to register.
bool RegistersName(std::string_view record, std::string_view name)
{
    return TextMember(record, "ReqType") == "RegTrace" && TextMember(record, "MsgType") == "Request" &&
           TextMember(record, "Sender") == name;
}

// `ruraze host` learns that its plug-in is connected by asking the router's
// list of registrations, as `ruraze list` does, until the plug-in is on it.
constexpr std::string_view kListSender = "ruraze.list";

// The development router's answer to a list query, with `name` registered
// or nobody.
std::string ListAnswer(std::string_view query, std::optional<std::string_view> name)
{
    std::string out = R"({"MsgType":"Response","Parameter":{"Registrations":[)";
    if (name) {
        out += R"({"Name":")";
        out += *name;
        out += R"("})";
    }
    out += R"(]},"ReqType":"List","Result":"Success","Sequence":")";
    out += TextMember(query, "Sequence").value_or("");
    out += R"("})";
    return out;
}

struct Standing
{
    std::unique_ptr<Connection> plugin;
    bool hostSawIt = false; // a list query was answered with the plug-in on it
};

// Takes one connection on the listener: the plug-in's registration is kept,
// a list query answered and closed, anything else closed.
void TakeConnection(int fd, const Options& options, Standing& standing)
{
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    std::optional<std::string> record = FirstRecord(*connection);
    if (record && !standing.plugin && RegistersName(*record, options.to)) {
        connection->name = options.prefix + "0";
        standing.plugin = std::move(connection);
        std::fprintf(stderr, "bench_load: the plug-in registered as %s\n", options.to.c_str());
        return;
    }
    if (record && TextMember(*record, "Sender") == kListSender) {
        std::optional<std::string_view> listed;
        if (standing.plugin)
            listed = options.to;
        std::string answer = Frame(ListAnswer(*record, listed));
        WriteAll(fd, answer.data(), answer.size());
        standing.hostSawIt = standing.hostSawIt || listed.has_value();
    } else {
        std::fprintf(stderr,
                     "bench_load: closing a connection whose first record registers nothing of %s: %s\n",
                     options.to.c_str(), record ? record->c_str() : "(none)");
    }
    close(fd);
}

// Stands where the router would until the plug-in has registered and its
// host has seen it registered (so that the host asks no more during the
// load); a host that never asks is given 1.5 s.
Connections AcceptPlugin(const Options& options)
{
    std::optional<sockaddr_in> address = LoopbackAddress(options.listen);
    int listener = address ? ListenAt(*address) : -1;
    if (listener < 0) {
        std::fprintf(stderr, "bench_load: cannot listen on %s\n", options.listen.c_str());
        return {};
    }
    char host[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address->sin_addr, host, sizeof host);
    std::fprintf(stderr, "bench_load: listening on tcp://%s:%u\n", host, ntohs(address->sin_port));
    std::fflush(stderr);

    using std::chrono::milliseconds;
    const auto giveUp = Clock::now() + std::chrono::seconds(30);
    Standing standing;
    Clock::time_point graceUntil{};
    while (!standing.hostSawIt) {
        const auto now = Clock::now();
        const auto until = standing.plugin ? std::min(giveUp, graceUntil) : giveUp;
        if (now >= until)
            break;
        int fd = AcceptOne(listener, std::chrono::duration_cast<milliseconds>(until - now) + milliseconds(1));
        if (fd < 0)
            continue;
        const bool hadPlugin = standing.plugin != nullptr;
        TakeConnection(fd, options, standing);
        if (!hadPlugin && standing.plugin)
            graceUntil = Clock::now() + milliseconds(1500);
    }
    close(listener);
    if (!standing.plugin) {
        std::fprintf(stderr, "bench_load: %s did not register within 30 s\n", options.to.c_str());
        return {};
    }
    Connections connections;
    connections.push_back(std::move(standing.plugin));
    return connections;
}

// --- the load --------------------------------------------------------------

// Takes one answer: matches it to its request by "Sequence", counts and
// times it, and sends the next request in its place.
void Answered(Run& run, Connection& connection, std::string_view payload, Clock::time_point received,
              std::size_t& inFlight, ThreadResult& result)
{
    std::optional<std::uint64_t> sequence = SequenceOf(payload);
    auto match = connection.inFlight.end();
    if (sequence) {
        match = connection.inFlight.begin();
        while (match != connection.inFlight.end() && match->sequence != *sequence)
            ++match;
    }
    if (match == connection.inFlight.end()) {
        ++result.unmatched;
        return;
    }
    const InFlight request = *match;
    connection.inFlight.erase(match);
    --inFlight;
    ++result.total;
    // Throughput counts the answers that arrive in the measured phase;
    // latency only those of requests sent in it.
    if (received >= run.measureFrom && !run.stopping) {
        ++result.answers;
        if (request.sent >= run.measureFrom) {
            const std::int64_t latency = NanosecondsBetween(request.sent, received);
            result.latenciesNs.push_back(latency);
            result.slowest.Offer(
                {latency, NanosecondsBetween(run.start, request.sent), request.sequence, connection.index});
        }
        if (run.measured.fetch_add(1) + 1 >= run.options.requests)
            Stop(run, received);
    }
    if (!run.stopping) {
        Queue(connection, received, run.options.to);
        ++inFlight;
    }
}

// Reads what one connection has; false when it closed or failed.
bool Receive(Run& run, Connection& connection, std::size_t& inFlight, ThreadResult& result)
{
    char buffer[65536];
    ssize_t got = recv(connection.fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (got <= 0)
        return false;
    const auto received = Clock::now();
    connection.cutter.Append(buffer, static_cast<std::size_t>(got));
    while (std::optional<std::string_view> payload = connection.cutter.Next())
        Answered(run, connection, *payload, received, inFlight, result);
    if (connection.cutter.Broken() || !FlushOut(connection))
        run.failed = true;
    return true;
}

void RunThread(Run& run, std::vector<Connection*> connections, ThreadResult& result)
{
    const Options& options = run.options;
    int epoll = epoll_create1(EPOLL_CLOEXEC);
    for (Connection* connection : connections) {
        SetNonBlocking(connection->fd);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.ptr = connection;
        epoll_ctl(epoll, EPOLL_CTL_ADD, connection->fd, &event);
    }

    const auto start = Clock::now();
    for (Connection* connection : connections) {
        for (unsigned d = 0; d < options.depth; ++d)
            Queue(*connection, start, options.to);
        if (!FlushOut(*connection))
            run.failed = true;
    }

    epoll_event events[64];
    std::size_t inFlight = connections.size() * options.depth;
    Clock::time_point drainUntil{};
    result.latenciesNs.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(options.requests, 4000000)));
    while (inFlight > 0) {
        const auto now = Clock::now();
        if (!run.stopping && now >= run.measureUntil)
            Stop(run, now);
        if (run.stopping && drainUntil == Clock::time_point{})
            drainUntil = now + std::chrono::seconds(2);
        if ((drainUntil != Clock::time_point{} && now >= drainUntil) || now >= run.cutOff)
            break;
        int ready = epoll_wait(epoll, events, 64, 20);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        for (int i = 0; i < ready; ++i) {
            Connection& connection = *static_cast<Connection*>(events[i].data.ptr);
            if (Receive(run, connection, inFlight, result))
                continue;
            run.failed = true;
            epoll_ctl(epoll, EPOLL_CTL_DEL, connection.fd, nullptr);
            inFlight -= connection.inFlight.size();
            result.lost += connection.inFlight.size();
            connection.inFlight.clear();
        }
    }
    for (Connection* connection : connections)
        result.lost += connection->inFlight.size();
    close(epoll);
}

// --- the report ------------------------------------------------------------

struct Totals
{
    std::vector<std::int64_t> latenciesNs; // sorted
    SlowestRoundTrips slowest;
    std::uint64_t answers = 0;
    std::uint64_t total = 0;
    std::uint64_t lost = 0;
    std::uint64_t unmatched = 0;
};

Totals Gather(std::vector<ThreadResult>& results)
{
    Totals totals;
    for (ThreadResult& result : results) {
        totals.answers += result.answers;
        totals.latenciesNs.insert(totals.latenciesNs.end(), result.latenciesNs.begin(),
                                  result.latenciesNs.end());
        totals.slowest.Merge(result.slowest);
        totals.total += result.total;
        totals.lost += result.lost;
        totals.unmatched += result.unmatched;
    }
    std::sort(totals.latenciesNs.begin(), totals.latenciesNs.end());
    return totals;
}

double Percentile(const std::vector<std::int64_t>& sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    std::size_t at = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
    return static_cast<double>(sorted[std::min(at, sorted.size() - 1)]) / 1000.0;
}

double Mean(const std::vector<std::int64_t>& values)
{
    double sum = 0;
    for (std::int64_t value : values)
        sum += static_cast<double>(value);
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size()) / 1000.0;
}

struct Bucket
{
    const char* label;
    std::int64_t belowNs; // the bucket's upper edge, exclusive
};

// Log-spaced, so that a tail of a few milliseconds shows as buckets of its
// own beside the tens of microseconds of a loopback round trip.
constexpr Bucket kBuckets[] = {
    {"<50us", 50'000},      {"50-100us", 100'000},  {"100-200us", 200'000},
    {"200-500us", 500'000}, {"0.5-1ms", 1'000'000}, {"1-2ms", 2'000'000},
    {"2-5ms", 5'000'000},   {"5-10ms", 10'000'000}, {">=10ms", INT64_MAX},
};

std::string HistogramJson(const std::vector<std::int64_t>& sorted)
{
    std::string out = "{";
    auto from = sorted.begin();
    for (const Bucket& bucket : kBuckets) {
        auto to = std::lower_bound(from, sorted.end(), bucket.belowNs);
        if (out.size() > 1)
            out += ',';
        out += '"';
        out += bucket.label;
        out += "\":" + std::to_string(to - from);
        from = to;
    }
    return out + "}";
}

double ShareFrom(const std::vector<std::int64_t>& sorted, std::int64_t thresholdNs)
{
    if (sorted.empty())
        return 0;
    auto from = std::lower_bound(sorted.begin(), sorted.end(), thresholdNs);
    return static_cast<double>(sorted.end() - from) / static_cast<double>(sorted.size());
}

void PrintReport(const Run& run, const Totals& totals, bool ok)
{
    const Options& options = run.options;
    const std::vector<std::int64_t>& all = totals.latenciesNs;
    const double seconds = static_cast<double>(run.stoppedAtNs.load()) / 1e9;
    std::printf(
        "{\"ok\":%s,\"connections\":%u,\"depth\":%u,\"answers\":%llu,\"total_answers\":%llu,"
        "\"seconds\":%.4f,\"rps\":%.1f,\"p50_us\":%.2f,\"p90_us\":%.2f,\"p99_us\":%.2f,\"max_us\":%.2f,"
        "\"mean_us\":%.2f,\"lost\":%llu,\"unmatched\":%llu,\"histogram\":%s,\"over_1ms\":%.6f}\n",
        ok ? "true" : "false", options.connections, options.depth,
        static_cast<unsigned long long>(totals.answers), static_cast<unsigned long long>(totals.total),
        seconds, seconds > 0 ? static_cast<double>(totals.answers) / seconds : 0.0, Percentile(all, 0.50),
        Percentile(all, 0.90), Percentile(all, 0.99),
        all.empty() ? 0.0 : static_cast<double>(all.back()) / 1000.0, Mean(all),
        static_cast<unsigned long long>(totals.lost), static_cast<unsigned long long>(totals.unmatched),
        HistogramJson(all).c_str(), ShareFrom(all, 1'000'000));
}

bool WriteTrace(const std::string& path, const SlowestRoundTrips& slowest)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    std::fprintf(file, "# the slowest round trips of the measured phase, slowest first;\n"
                       "# times in microseconds since the load started\n"
                       "# sequence connection sent_us answered_us round_trip_us\n");
    for (const RoundTrip& roundTrip : slowest.SlowestFirst()) {
        const double sent = static_cast<double>(roundTrip.sentNs) / 1000.0;
        const double took = static_cast<double>(roundTrip.latencyNs) / 1000.0;
        std::fprintf(file, "SEQ%llu %u %.1f %.1f %.1f\n", static_cast<unsigned long long>(roundTrip.sequence),
                     roundTrip.connection, sent, sent + took, took);
    }
    return std::fclose(file) == 0;
}

// --- the command line ------------------------------------------------------

int Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s --router ADDR --to NAME [--connections N] [--depth D] [--requests R]\n"
                 "          [--seconds S] [--warmup S] [--threads T] [--name PREFIX] [--trace FILE]\n"
                 "       %s --listen ADDR --to NAME [--depth D] [--requests R] [--seconds S]\n"
                 "          [--warmup S] [--name PREFIX] [--trace FILE]\n",
                 program, program);
    return 2;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    options.prefix = "Business_Load" + std::to_string(getpid()) + "_";
    if (argc % 2 == 0)
        return false;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--router")
            options.router = value;
        else if (option == "--listen")
            options.listen = value;
        else if (option == "--to")
            options.to = value;
        else if (option == "--name")
            options.prefix = value;
        else if (option == "--trace")
            options.trace = value;
        else if (option == "--connections")
            options.connections = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
        else if (option == "--depth")
            options.depth = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
        else if (option == "--threads")
            options.threads = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
        else if (option == "--requests")
            options.requests = std::strtoull(value, nullptr, 10);
        else if (option == "--seconds")
            options.seconds = std::strtod(value, nullptr);
        else if (option == "--warmup")
            options.warmup = std::strtod(value, nullptr);
        else
            return false;
    }
    // A listener takes exactly one connection: the plug-in's.
    const bool oneTarget = options.router.empty() != options.listen.empty();
    const bool oneConnectionToListen = options.listen.empty() || options.connections == 1;
    return oneTarget && oneConnectionToListen && !options.to.empty() && options.connections > 0 &&
           options.connections <= 1000 && options.depth > 0 && options.depth <= 4096 &&
           options.requests > 0 && options.seconds > 0 && options.seconds <= 600 && options.warmup >= 0 &&
           options.warmup <= 60;
}

} // namespace

int main(int argc, char** argv)
{
    auto run = std::make_unique<Run>();
    Options& options = run->options;
    if (!ParseOptions(argc, argv, options))
        return Usage(argv[0]);
    const bool listening = !options.listen.empty();
    const std::string& address = listening ? options.listen : options.router;
    if (!LoopbackAddress(address)) {
        std::fprintf(stderr, "bench_load: not a loopback address: %s\n", address.c_str());
        return 2;
    }
    if (options.threads == 0)
        options.threads = std::min(options.connections, 4u);
    options.threads = std::min(options.threads, options.connections);

    Connections connections = listening ? AcceptPlugin(options) : OpenPeers(options);
    if (connections.empty())
        return 1;
    // Give the router time to take every registration before the first
    // request; a plug-in registering with us gets time to settle, and the
    // bench script time to read its CPU figures before the load.
    if (listening) {
        std::fprintf(stderr, "bench_load: the load starts in 200 ms\n");
        std::fflush(stderr);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(listening ? 200 : 50));

    std::vector<std::vector<Connection*>> shares(options.threads);
    for (const auto& connection : connections)
        shares[connection->index % options.threads].push_back(connection.get());
    run->start = Clock::now();
    run->measureFrom = run->start + Seconds(options.warmup);
    run->measureUntil = run->measureFrom + Seconds(options.seconds);
    run->cutOff = run->measureUntil + std::chrono::seconds(10);
    std::vector<ThreadResult> results(options.threads);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < options.threads; ++t)
        threads.emplace_back(RunThread, std::ref(*run), shares[t], std::ref(results[t]));
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& connection : connections)
        close(connection->fd);

    const Totals totals = Gather(results);
    const bool ok = !run->failed && !totals.latenciesNs.empty() && run->stoppedAtNs > 0 && totals.lost == 0 &&
                    totals.unmatched == 0;
    PrintReport(*run, totals, ok);
    if (!options.trace.empty() && !WriteTrace(options.trace, totals.slowest))
        std::fprintf(stderr, "bench_load: cannot write %s\n", options.trace.c_str());
    return ok ? 0 : 1;
}
