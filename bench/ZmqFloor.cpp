// The ZeroMQ floor: the same request and answer as the plug-in's round trip,
// carried by libzmq REQ/REP through a ROUTER/DEALER proxy, so the figure is
// peer -> proxy -> answering peer -> proxy -> peer as with the router.
//
//   bench_zmq proxy [--max-seconds S]      prints "front PORT back PORT"
//   bench_zmq rep --connect PORT [--max-seconds S]
//   bench_zmq req --connect PORT [--requests R] [--seconds S] [--warmup S]
//
// The answering peer makes the same edits as the raw echo peer. The request
// side is bounded like bench_load and prints the same JSON line. Every mode
// ends with its parent, on SIGTERM, or after --max-seconds (default 900).
#include "bench/BenchRecord.h"
#include "bench/BenchSocket.h"

#include <zmq.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace RurazeBench;
using Clock = std::chrono::steady_clock;

std::string Endpoint(unsigned long port)
{
    return "tcp://127.0.0.1:" + std::to_string(port);
}

unsigned long BoundPort(void* socket)
{
    char endpoint[256];
    std::size_t size = sizeof endpoint;
    if (zmq_getsockopt(socket, ZMQ_LAST_ENDPOINT, endpoint, &size) != 0)
        return 0;
    std::string_view text(endpoint);
    return std::strtoul(std::string(text.substr(text.rfind(':') + 1)).c_str(), nullptr, 10);
}

int Proxy(void* context)
{
    // ROUTER remembers which requester a message came from, so the answer finds its way back;
    // DEALER hands requests on to the connected answering peers.
    void* front = zmq_socket(context, ZMQ_ROUTER);
    void* back = zmq_socket(context, ZMQ_DEALER);
    if (zmq_bind(front, "tcp://127.0.0.1:*") != 0 || zmq_bind(back, "tcp://127.0.0.1:*") != 0) {
        std::fprintf(stderr, "bench_zmq: bind: %s\n", zmq_strerror(zmq_errno()));
        return 1;
    }
    // Both sockets must be bound before this line, because the wildcard ports are only known then.
    // The flush matters as well: the next call blocks, and a reader on a pipe would otherwise
    // never see the ports.
    std::printf("front %lu back %lu\n", BoundPort(front), BoundPort(back));
    std::fflush(stdout);
    zmq_proxy(front, back, nullptr);
    return 0;
}

// Serves one request at a time until a receive or send fails, so it returns only with 1.
int Answer(void* context, unsigned long port)
{
    void* socket = zmq_socket(context, ZMQ_REP);
    if (zmq_connect(socket, Endpoint(port).c_str()) != 0)
        return 1;
    std::vector<char> buffer(65536);
    std::string answer;
    for (;;) {
        int got = zmq_recv(socket, buffer.data(), buffer.size(), 0);
        if (got < 0)
            return 1;
        answer.clear();
        // zmq_recv returns the full length of the message even when it cut it to fit the buffer.
        // Without the min, a 70000-byte request would give a view reaching past the 65536 bytes
        // held.
        std::string_view request(buffer.data(), std::min(static_cast<std::size_t>(got), buffer.size()));
        // A REP socket has to send before it may receive again, so a request that AppendAnswer
        // turns down is sent back unchanged rather than skipped.
        if (!AppendAnswer(answer, request, false))
            answer.assign(request);
        if (zmq_send(socket, answer.data(), answer.size(), 0) < 0)
            return 1;
    }
}

// Picks the sample at the nearest rank and turns nanoseconds into microseconds. The list must be
// in ascending order. With 5 samples, 0.50 gives 0.5 * 4 + 0.5 = 2.5, so index 2, the middle one;
// 0.90 gives 4.1, so index 4, the largest.
double Percentile(const std::vector<std::int64_t>& sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    std::size_t at = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
    return static_cast<double>(sorted[std::min(at, sorted.size() - 1)]) / 1000.0;
}

int Request(void* context, unsigned long port, std::uint64_t requests, double seconds, double warmup)
{
    void* socket = zmq_socket(context, ZMQ_REQ);
    int timeoutMs = 2000; // an answer that does not come in 2 s ends the run
    zmq_setsockopt(socket, ZMQ_RCVTIMEO, &timeoutMs, sizeof timeoutMs);
    if (zmq_connect(socket, Endpoint(port).c_str()) != 0)
        return 1;
    std::vector<char> buffer(65536);
    std::vector<std::int64_t> latencies;
    // Reserved up front so that the timed loop does not stop to grow the vector; the cap keeps a
    // huge --requests from claiming more than 32 MB here.
    latencies.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(requests, 4000000)));
    const auto start = Clock::now();
    const auto measureFrom =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(warmup));
    const auto measureUntil =
        measureFrom + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::uint64_t sequence = 1;
    std::uint64_t total = 0;
    bool ok = true;
    auto stoppedAt = measureUntil;
    for (;;) {
        // Built before the clock is read, so encoding the request does not count towards its
        // latency.
        const std::string request = EventRequest("Business_ZmqPeer", "Business_ZmqEcho", sequence++);
        const auto sent = Clock::now();
        // Time is checked before sending, so a run that ends here leaves no request unanswered.
        if (sent >= measureUntil) {
            stoppedAt = sent;
            break;
        }
        if (zmq_send(socket, request.data(), request.size(), 0) < 0) {
            ok = false;
            break;
        }
        int got = zmq_recv(socket, buffer.data(), buffer.size(), 0);
        const auto received = Clock::now();
        if (got < 0) {
            ok = false;
            break;
        }
        ++total;
        // The send time decides: a request sent during warmup and answered after it counts in
        // total but gives no latency. The --requests limit therefore counts measured answers only.
        if (sent >= measureFrom) {
            latencies.push_back(
                std::chrono::duration_cast<std::chrono::nanoseconds>(received - sent).count());
            if (latencies.size() >= requests) {
                stoppedAt = received;
                break;
            }
        }
    }
    // Percentile and the maximum, read from back(), both rely on this order.
    std::sort(latencies.begin(), latencies.end());
    double sum = 0;
    for (std::int64_t value : latencies)
        sum += static_cast<double>(value);
    // The span starts at the end of warmup, not at the first request. With a warmup of 0.3 s and
    // the last of 20000 answers 1.9 s after the start, it is 1.6 s, or 12500 answers per second.
    const double measured = std::chrono::duration<double>(stoppedAt - measureFrom).count();
    ok = ok && !latencies.empty() && measured > 0;
    // Connections and depth are fixed at 1 because a REQ socket must receive its answer before it
    // may send again.
    std::printf(
        "{\"ok\":%s,\"connections\":1,\"depth\":1,\"answers\":%zu,\"total_answers\":%llu,"
        "\"seconds\":%.4f,\"rps\":%.1f,\"p50_us\":%.2f,\"p90_us\":%.2f,\"p99_us\":%.2f,\"max_us\":%.2f,"
        "\"mean_us\":%.2f,\"lost\":%d,\"unmatched\":0}\n",
        ok ? "true" : "false", latencies.size(), static_cast<unsigned long long>(total), measured,
        measured > 0 ? static_cast<double>(latencies.size()) / measured : 0.0, Percentile(latencies, 0.50),
        Percentile(latencies, 0.90), Percentile(latencies, 0.99),
        latencies.empty() ? 0.0 : static_cast<double>(latencies.back()) / 1000.0,
        latencies.empty() ? 0.0 : sum / static_cast<double>(latencies.size()) / 1000.0, ok ? 0 : 1);
    zmq_close(socket);
    return ok ? 0 : 1;
}

int Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s proxy | rep --connect PORT | req --connect PORT [--requests R] [--seconds S] "
                 "[--warmup S]   [--max-seconds S]\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage(argv[0]);
    const std::string_view mode = argv[1];
    unsigned long port = 0;
    std::uint64_t requests = 20000;
    double seconds = 3.0;
    double warmup = 0.3;
    unsigned maxSeconds = 900;
    // Options are read as name and value pairs after the mode; an unknown name ends in the usage
    // text.
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string_view option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--connect")
            port = std::strtoul(value, nullptr, 10);
        else if (option == "--requests")
            requests = std::strtoull(value, nullptr, 10);
        else if (option == "--seconds")
            seconds = std::strtod(value, nullptr);
        else if (option == "--warmup")
            warmup = std::strtod(value, nullptr);
        else if (option == "--max-seconds")
            maxSeconds = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
        else
            return Usage(argv[0]);
    }
    if (mode != "proxy" && (port == 0 || port > 65535))
        return Usage(argv[0]);
    // The negated comparisons also turn away NaN, which strtod accepts and which would pass a
    // plain "seconds <= 0" test. The upper bounds keep the sum below small enough for its cast to
    // unsigned.
    if (requests == 0 || !(seconds > 0) || seconds > 600 || !(warmup >= 0) || warmup > 60)
        return Usage(argv[0]);
    // For req the limit follows from the run itself: 0.3 + 3.0 is cut to 3, plus 15 gives 18 s.
    // The other modes use --max-seconds.
    EndWithParentOrAfter(mode == "req" ? static_cast<unsigned>(warmup + seconds) + 15 : maxSeconds);
    void* context = zmq_ctx_new();
    if (mode == "proxy")
        return Proxy(context);
    if (mode == "rep")
        return Answer(context, port);
    if (mode == "req")
        return Request(context, port, requests, seconds, warmup);
    return Usage(argv[0]);
}
