// End-to-end figures of the built plug-in library over loopback: a test peer
// sends requests through the loopback test router to the plug-in and reads
// the answers back. Beside it, the same driver against a raw echo peer on the
// same router, measured in the same run, as the baseline of what the router
// and the sockets cost alone. Prints figures; asserts nothing about time.
//
//   endtoend_bench [round trips] [one-way events]
#include "os/SharedLibrary.h"
#include "tests/support/TestRouter.h"

#include <asio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using RurazeTest::TestRouter;

// Bounds each wait except the one that closes the burst in Measure, so a peer that stays silent
// ends the run with an error instead of hanging it.
constexpr auto kWait = std::chrono::seconds(10);

// Results of one Measure call. The latency fields may already be filled when `ok` is still false,
// because `ok` is set only after the burst's closing answer has arrived; check it before using the
// numbers.
struct Figures
{
    double p50us = 0;
    double p99us = 0;
    double meanUs = 0;
    double oneWayPerSecond = 0;
    bool ok = false;
};

// Both measured peers get records built here, so their figures compare like with like. The
// sequence goes into both Sequence and SessionId: 100001 gives "SEQ100001" and
// "Business_Bench100001".
std::string Request(unsigned sequence, bool needResponse)
{
    return R"({"MsgType":"Request","NeedResponse":)" + std::string(needResponse ? "true" : "false") +
           R"(,"Parameter":{"Action":"WindowShowed"},"Receiver":"Business_RUrazeApp","ReqType":"Event",)"
           R"("Sender":"Business_Bench","Sequence":"SEQ)" +
           std::to_string(sequence) + R"(","SessionId":"Business_Bench)" + std::to_string(sequence) +
           R"(","Timeout":5})";
}

// Round trips, then a burst of one-way requests closed by one that is answered:
// the peer handles requests in order, so that answer means all were taken.
Figures Measure(TestRouter& router, std::size_t connection, unsigned roundTrips, unsigned oneWay)
{
    Figures figures;
    // With the default counts the round trips use 100001 to 105000, the burst 105001 to 125000 and
    // the closing request 125001, so the number stays six digits long and record sizes don't
    // drift.
    unsigned sequence = 100001;
    std::vector<double> latencies;
    latencies.reserve(roundTrips);
    for (unsigned i = 0; i < roundTrips; ++i) {
        // Built before the clock starts, so the latency leaves out the string work.
        const std::string payload = Request(sequence++, true);
        const auto start = Clock::now();
        router.Send(connection, payload);
        // Waiting here keeps one request in flight at a time. The record's arrival is what counts;
        // its content is not compared with the request.
        if (!router.WaitForRecord(connection, kWait))
            return figures;
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    // The percentiles are picked by index from the sorted values: with 5000 samples, p50 is
    // element 2500 and p99 element 4950. At least one sample is needed here and for the mean's
    // division, which is why main rejects a count of zero.
    std::sort(latencies.begin(), latencies.end());
    double sum = 0;
    for (double value : latencies)
        sum += value;
    figures.meanUs = sum / static_cast<double>(latencies.size());
    figures.p50us = latencies[latencies.size() / 2];
    figures.p99us = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];

    // The whole burst is prepared up front so that the timed part is sending and handling, not
    // building strings.
    std::vector<std::string> burst;
    burst.reserve(oneWay);
    for (unsigned i = 0; i < oneWay; ++i)
        burst.push_back(Request(sequence++, false));
    const std::string closing = Request(sequence++, true);
    const auto start = Clock::now();
    for (const std::string& payload : burst)
        router.Send(connection, payload);
    router.Send(connection, closing);
    // This answer comes only after the whole burst has been worked through, hence a far longer
    // limit than kWait.
    if (!router.WaitForRecord(connection, std::chrono::seconds(120)))
        return figures;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The closing request is counted too: 20000 events finished in 0.5 s give 20001 / 0.5, or
    // 40002 per second.
    figures.oneWayPerSecond = static_cast<double>(oneWay + 1) / seconds;
    figures.ok = true;
    return figures;
}

// A peer that answers every record asking for a response with the record
// itself, unchanged, and drops the others: the cheapest possible plug-in.
class EchoPeer
{
public:
    explicit EchoPeer(unsigned short port) : m_socket(m_io)
    {
        m_socket.connect({asio::ip::make_address("127.0.0.1"), port});
        m_socket.set_option(asio::ip::tcp::no_delay(true));
        // Started last, because Run uses the connected socket at once. If connecting throws, no
        // thread exists yet that would need joining.
        m_thread = std::thread([this] { Run(); });
    }
    ~EchoPeer()
    {
        // The order matters: shutdown ends the blocking read in Run, join waits until the thread
        // has left the socket, and only then is it closed. Errors are ignored because the other
        // end may already be gone.
        asio::error_code ignored;
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        m_thread.join();
        m_socket.close(ignored);
    }

private:
    void Run()
    {
        asio::error_code error;
        std::string buffer;
        for (;;) {
            // Record: line feed, decimal length, line feed, payload.
            std::size_t header = asio::read_until(m_socket, asio::dynamic_buffer(buffer), '\n', error);
            if (error)
                return;
            // read_until returns the count up to and including the line feed, but may leave later
            // bytes in the buffer. For "\n5\nhello" this drops 1 byte, and the second read then
            // yields a header of 2 bytes, "5\n".
            buffer.erase(0, header);
            header = asio::read_until(m_socket, asio::dynamic_buffer(buffer), '\n', error);
            if (error)
                return;
            const std::size_t length = std::strtoul(buffer.c_str(), nullptr, 10);
            buffer.erase(0, header);
            // Part of the payload may have arrived with the header. With a length of 300 and 120
            // bytes buffered, the remaining 180 are read in behind them.
            if (buffer.size() < length) {
                const std::size_t missing = length - buffer.size();
                std::size_t had = buffer.size();
                buffer.resize(length);
                asio::read(m_socket, asio::buffer(buffer.data() + had, missing), error);
                if (error)
                    return;
            }
            // Only this payload is removed; bytes of following records stay for the next turn of
            // the loop.
            const std::string payload = buffer.substr(0, length);
            buffer.erase(0, length);
            if (payload.find("\"NeedResponse\":true") == std::string::npos)
                continue;
            asio::write(m_socket, asio::buffer(TestRouter::Frame(payload)), error);
            if (error)
                return;
        }
    }

    asio::io_context m_io;
    asio::ip::tcp::socket m_socket;
    std::thread m_thread;
};

// The column widths match those of the heading and ratio lines in main, so change them together.
void Print(const char* label, const Figures& figures)
{
    std::printf("%-34s %10.1f %10.1f %10.1f %14.0f\n", label, figures.p50us, figures.p99us, figures.meanUs,
                figures.oneWayPerSecond);
}

} // namespace

int main(int argc, char** argv)
{
    const unsigned roundTrips = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 5000;
    const unsigned oneWay = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 20000;
    // atoi gives 0 for text that is not a number, so such arguments end up here as well.
    if (roundTrips == 0 || oneWay == 0) {
        std::fprintf(stderr, "usage: %s [round trips] [one-way events]\n", argv[0]);
        return 2;
    }

    os::SharedLibrary library;
    std::string loadError;
    if (!library.Load(RURAZE_BUSINESS_LIBRARY, &loadError)) {
        std::fprintf(stderr, "cannot load %s: %s\n", RURAZE_BUSINESS_LIBRARY, loadError.c_str());
        return 1;
    }
    auto startPlugin = library.Find<int (*)(const char*, const char*)>("StartPlugin");
    auto stopPlugin = library.Find<int (*)()>("StopPlugin");
    if (!startPlugin || !stopPlugin) {
        std::fprintf(stderr, "the library does not export StartPlugin and StopPlugin\n");
        return 1;
    }

    Figures plugin;
    Figures echo;
    {
        // Lives only within this block, so the router and the echo peer are gone before the
        // library is unloaded. The peer is declared later and therefore destroyed first, while the
        // router still exists.
        TestRouter router;
        startPlugin("Business_RUrazeApp", router.Address().c_str());
        std::optional<std::size_t> pluginConnection = router.WaitForConnection(kWait);
        // The registration record comes first.
        if (!pluginConnection || !router.WaitForRecord(*pluginConnection, kWait)) {
            std::fprintf(stderr, "the plug-in did not connect and register\n");
            stopPlugin();
            return 1;
        }
        plugin = Measure(router, *pluginConnection, roundTrips, oneWay);
        // Stopped before the echo peer connects, so the two don't compete during the baseline, and
        // before Unload, since its code must not be running then.
        stopPlugin();

        EchoPeer peer(router.Port());
        // The echo peer sends nothing on its own, so unlike the plug-in there is no registration
        // record to take before measuring.
        std::optional<std::size_t> echoConnection = router.WaitForConnection(kWait);
        if (echoConnection)
            echo = Measure(router, *echoConnection, roundTrips, oneWay);
    }
    library.Unload();

    // Both runs must be complete, as the last line divides by the echo figures, which stay zero
    // when unmeasured.
    if (!plugin.ok || !echo.ok) {
        std::fprintf(stderr, "a measurement did not complete (plug-in %s, echo %s)\n",
                     plugin.ok ? "ok" : "failed", echo.ok ? "ok" : "failed");
        return 1;
    }
    std::printf("loopback through the test router: %u round trips, %u one-way events (logging off)\n",
                roundTrips, oneWay);
    std::printf("%-34s %10s %10s %10s %14s\n", "", "p50 us", "p99 us", "mean us", "one-way ev/s");
    Print("plug-in, Event WindowShowed", plugin);
    Print("raw echo peer", echo);
    // For the three time columns a ratio above 1 means the plug-in is slower than the echo; for
    // the rate column, below 1 does.
    std::printf("%-34s %10.2f %10.2f %10.2f %14.2f\n", "ratio plug-in / echo", plugin.p50us / echo.p50us,
                plugin.p99us / echo.p99us, plugin.meanUs / echo.meanUs,
                plugin.oneWayPerSecond / echo.oneWayPerSecond);
    return 0;
}
