// The load tool: peer applications that send events to a receiver through a
// router (or the raw relay) and time the answers. Each connection registers
// its own name, then keeps DEPTH requests in flight: a closed loop with depth
// 1, pipelining with more. Connections are spread over a few threads, each
// with its own epoll set.
//
//   bench_load --router ADDR --to NAME [--connections N] [--depth D]
//              [--requests R] [--seconds S] [--warmup S] [--threads T]
//              [--name PREFIX]
//
// Bounded: the measured phase ends after R answers or S seconds, whichever
// comes first, then in-flight requests get at most 2 s to come back; the
// whole run is cut off at warmup + S + 10 s. Prints one JSON line:
//   {"ok":..,"connections":..,"depth":..,"answers":..,"total_answers":..,
//    "seconds":..,"rps":..,"p50_us":..,"p90_us":..,"p99_us":..,"max_us":..,
//    "mean_us":..,"lost":..,"unmatched":..}
// "answers", "rps" and the latencies are of the measured phase only;
// "total_answers" counts the warm-up too.
#include "bench/BenchRecord.h"
#include "bench/BenchSocket.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace RurazeBench;
using Clock = std::chrono::steady_clock;

struct Options
{
    std::string router;
    std::string to;
    std::string prefix;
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
    std::string name;
    RecordCutter cutter;
    std::deque<InFlight> inFlight;
    std::uint64_t nextSequence = 1;
    std::string out;
};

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
    std::atomic<unsigned> ready{0};
    std::atomic<bool> go{false};
    std::atomic<bool> failed{false};
};

struct ThreadResult
{
    std::vector<std::int64_t> latenciesNs;
    std::uint64_t answers = 0;
    std::uint64_t total = 0;
    std::uint64_t lost = 0;
    std::uint64_t unmatched = 0;
};

void Stop(Run& run, Clock::time_point now)
{
    bool expected = false;
    if (run.stopping.compare_exchange_strong(expected, true))
        run.stoppedAtNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now - run.measureFrom).count();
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

void RunThread(Run& run, unsigned index, ThreadResult& result)
{
    const Options& options = run.options;
    std::vector<std::unique_ptr<Connection>> connections;
    std::optional<sockaddr_in> address = LoopbackAddress(options.router);
    int epoll = epoll_create1(EPOLL_CLOEXEC);
    for (unsigned c = index; c < options.connections; c += options.threads) {
        auto connection = std::make_unique<Connection>();
        connection->name = options.prefix + std::to_string(c);
        connection->fd = address ? ConnectTo(*address) : -1;
        if (connection->fd < 0) {
            run.failed = true;
            break;
        }
        std::string registration = Frame(Registration(connection->name));
        if (!WriteAll(connection->fd, registration.data(), registration.size())) {
            run.failed = true;
            break;
        }
        SetNonBlocking(connection->fd);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.ptr = connection.get();
        epoll_ctl(epoll, EPOLL_CTL_ADD, connection->fd, &event);
        connections.push_back(std::move(connection));
    }
    ++run.ready;
    while (!run.go)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (run.failed) {
        for (auto& connection : connections)
            close(connection->fd);
        close(epoll);
        return;
    }

    const auto start = Clock::now();
    for (auto& connection : connections) {
        for (unsigned d = 0; d < options.depth; ++d)
            Queue(*connection, start, options.to);
        if (!FlushOut(*connection))
            run.failed = true;
    }

    epoll_event events[64];
    char buffer[65536];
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
            ssize_t got = recv(connection.fd, buffer, sizeof buffer, 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (got <= 0) {
                run.failed = true;
                epoll_ctl(epoll, EPOLL_CTL_DEL, connection.fd, nullptr);
                inFlight -= connection.inFlight.size();
                result.lost += connection.inFlight.size();
                connection.inFlight.clear();
                continue;
            }
            const auto received = Clock::now();
            connection.cutter.Append(buffer, static_cast<std::size_t>(got));
            while (std::optional<std::string_view> payload = connection.cutter.Next()) {
                std::optional<std::uint64_t> sequence = SequenceOf(*payload);
                auto match = connection.inFlight.end();
                if (sequence) {
                    match = connection.inFlight.begin();
                    while (match != connection.inFlight.end() && match->sequence != *sequence)
                        ++match;
                }
                if (match == connection.inFlight.end()) {
                    ++result.unmatched;
                    continue;
                }
                const auto sent = match->sent;
                connection.inFlight.erase(match);
                --inFlight;
                ++result.total;
                // Throughput counts the answers that arrive in the measured
                // phase; latency only those of requests sent in it.
                if (received >= run.measureFrom && !run.stopping) {
                    ++result.answers;
                    if (sent >= run.measureFrom)
                        result.latenciesNs.push_back(
                            std::chrono::duration_cast<std::chrono::nanoseconds>(received - sent).count());
                    if (run.measured.fetch_add(1) + 1 >= options.requests)
                        Stop(run, received);
                }
                if (!run.stopping) {
                    Queue(connection, received, options.to);
                    ++inFlight;
                }
            }
            if (connection.cutter.Broken())
                run.failed = true;
            if (!FlushOut(connection))
                run.failed = true;
        }
    }
    for (auto& connection : connections) {
        result.lost += connection->inFlight.size();
        close(connection->fd);
    }
    close(epoll);
}

double Percentile(const std::vector<std::int64_t>& sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    std::size_t at = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
    return static_cast<double>(sorted[std::min(at, sorted.size() - 1)]) / 1000.0;
}

int Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s --router ADDR --to NAME [--connections N] [--depth D] [--requests R]\n"
                 "          [--seconds S] [--warmup S] [--threads T] [--name PREFIX]\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    auto run = std::make_unique<Run>();
    Options& options = run->options;
    options.prefix = "Business_Load" + std::to_string(getpid()) + "_";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--router")
            options.router = value;
        else if (option == "--to")
            options.to = value;
        else if (option == "--name")
            options.prefix = value;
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
            return Usage(argv[0]);
    }
    if (options.router.empty() || options.to.empty() || options.connections == 0 ||
        options.connections > 1000 || options.depth == 0 || options.depth > 4096 || options.requests == 0 ||
        !(options.seconds > 0) || options.seconds > 600 || !(options.warmup >= 0) || options.warmup > 60)
        return Usage(argv[0]);
    if (!LoopbackAddress(options.router)) {
        std::fprintf(stderr, "bench_load: not a loopback address: %s\n", options.router.c_str());
        return 2;
    }
    if (options.threads == 0)
        options.threads = std::min(options.connections, 4u);
    options.threads = std::min(options.threads, options.connections);

    std::vector<ThreadResult> results(options.threads);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < options.threads; ++t)
        threads.emplace_back(RunThread, std::ref(*run), t, std::ref(results[t]));
    while (run->ready < options.threads)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Give the router time to take every registration before the first request.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    run->start = Clock::now();
    run->measureFrom = run->start + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(options.warmup));
    run->measureUntil = run->measureFrom + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(options.seconds));
    run->cutOff = run->measureUntil + std::chrono::seconds(10);
    run->go = true;
    for (std::thread& thread : threads)
        thread.join();

    std::vector<std::int64_t> all;
    std::uint64_t answers = 0;
    std::uint64_t total = 0;
    std::uint64_t lost = 0;
    std::uint64_t unmatched = 0;
    for (ThreadResult& result : results) {
        answers += result.answers;
        all.insert(all.end(), result.latenciesNs.begin(), result.latenciesNs.end());
        total += result.total;
        lost += result.lost;
        unmatched += result.unmatched;
    }
    std::sort(all.begin(), all.end());
    double sum = 0;
    for (std::int64_t value : all)
        sum += static_cast<double>(value);
    const double seconds = static_cast<double>(run->stoppedAtNs.load()) / 1e9;
    const bool ok = !run->failed && !all.empty() && seconds > 0 && lost == 0 && unmatched == 0;
    std::printf(
        "{\"ok\":%s,\"connections\":%u,\"depth\":%u,\"answers\":%llu,\"total_answers\":%llu,"
        "\"seconds\":%.4f,\"rps\":%.1f,\"p50_us\":%.2f,\"p90_us\":%.2f,\"p99_us\":%.2f,\"max_us\":%.2f,"
        "\"mean_us\":%.2f,\"lost\":%llu,\"unmatched\":%llu}\n",
        ok ? "true" : "false", options.connections, options.depth, static_cast<unsigned long long>(answers),
        static_cast<unsigned long long>(total), seconds,
        seconds > 0 ? static_cast<double>(answers) / seconds : 0.0, Percentile(all, 0.50),
        Percentile(all, 0.90), Percentile(all, 0.99),
        all.empty() ? 0.0 : static_cast<double>(all.back()) / 1000.0,
        all.empty() ? 0.0 : sum / static_cast<double>(all.size()) / 1000.0,
        static_cast<unsigned long long>(lost), static_cast<unsigned long long>(unmatched));
    return ok ? 0 : 1;
}
