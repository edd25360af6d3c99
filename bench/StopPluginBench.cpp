// How long StopPlugin takes, as the host sees it, in four cases: an idle
// plug-in, one answering a stream of requests, one that holds a backlog of a
// flood (a peer writing flat out), and one whose router went
// away (it is in its connect cycle). The plug-in library is loaded in-process
// the way `ruraze host` loads it, on the development router run in-process.
//
//   bench_stop [--rounds N] [--library PATH]
//
// Each round starts the plug-in, waits for it to register (bounded), sets up
// the case and times StopPlugin. Prints one JSON line:
//   {"ok":..,"idle_ms":[..],"load_ms":[..],"router_down_ms":[..],"load_answers":[..],
//    "flood_ms":[..],"flood_written":[..]}
// Times are printed, never judged here.
#include "bench/BenchRecord.h"
#include "bench/BenchSocket.h"
#include "devkit/common/PluginLibrary.h"
#include "devkit/loglib/LogSetup.h"
#include "devkit/router/DevRouter.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace RurazeBench;
using Clock = std::chrono::steady_clock;
using RurazeDevkit::DevRouter;
using RurazeDevkit::PluginLibrary;

constexpr const char* kPluginName = "Business_RUrazeApp";
constexpr const char* kLoadName = "Business_StopLoad";
constexpr const char* kFloodName = "Business_StopFlood";

bool WaitForName(const DevRouter& router, const std::string& name, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        for (const auto& registration : router.Registrations())
            if (registration.name == name)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::unique_ptr<DevRouter> StartRouter()
{
    auto router = std::make_unique<DevRouter>(DevRouter::LogSink{});
    router->SetQuiet(true);
    std::string error;
    if (!router->Listen(RurazeDevkit::RouterAddress("127.0.0.1", 0), &error)) {
        std::fprintf(stderr, "bench_stop: router: %s\n", error.c_str());
        return nullptr;
    }
    return router;
}

// A router with the plug-in started on it; `registered` says whether the
// plug-in registered in time. Null when no router could listen.
std::unique_ptr<DevRouter> StartRegistered(PluginLibrary& library, bool& registered)
{
    // The connect cycle waits 1 s before its first attempt: allow for it.
    constexpr auto kRegisterWait = std::chrono::milliseconds(5000);
    auto router = StartRouter();
    if (router) {
        library.Start(kPluginName, router->Address());
        registered = WaitForName(*router, kPluginName, kRegisterWait);
    }
    return router;
}

double TimeStop(PluginLibrary& library)
{
    const auto start = Clock::now();
    library.Stop();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A peer that keeps 16 requests in flight to the plug-in until told to end
// (or for 30 s at most), counting the answers.
class LoadPeer
{
public:
    explicit LoadPeer(unsigned short port)
    {
        std::optional<sockaddr_in> address = LoopbackAddress(std::to_string(port));
        m_fd = address ? ConnectTo(*address) : -1;
        if (m_fd >= 0)
            m_thread = std::thread([this] { Run(); });
    }
    ~LoadPeer()
    {
        m_end = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
    }
    bool WaitForAnswers(std::uint64_t count, std::chrono::milliseconds timeout) const
    {
        const auto deadline = Clock::now() + timeout;
        while (m_answers < count && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_answers >= count;
    }
    std::uint64_t Answers() const { return m_answers; }

private:
    void Run()
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        std::string out = Frame(Registration(kLoadName));
        std::uint64_t sequence = 1;
        for (int i = 0; i < 16; ++i)
            AppendFrame(out, EventRequest(kLoadName, kPluginName, sequence++));
        if (!WriteAll(m_fd, out.data(), out.size()))
            return;
        RecordCutter cutter;
        char buffer[65536];
        while (!m_end && Clock::now() < deadline) {
            pollfd wait{m_fd, POLLIN, 0};
            if (poll(&wait, 1, 20) <= 0)
                continue;
            ssize_t got = recv(m_fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            cutter.Append(buffer, static_cast<std::size_t>(got));
            out.clear();
            while (cutter.Next()) {
                ++m_answers;
                AppendFrame(out, EventRequest(kLoadName, kPluginName, sequence++));
            }
            if (!out.empty() && !WriteAll(m_fd, out.data(), out.size(), std::chrono::milliseconds(100)))
                return;
        }
    }

    int m_fd = -1;
    std::atomic<bool> m_end{false};
    std::atomic<std::uint64_t> m_answers{0};
    std::thread m_thread;
};

// A router of its own for the plug-in that writes events of about 1.15 KB
// flat out, reading and dropping the answers, until told to end (or for 30 s
// at most): the plug-in holds a backlog up to its receive bound when it is
// stopped. (The development router would drop a plug-in that stops reading.)
class FloodRouter
{
public:
    FloodRouter() : m_listener(ListenOn(m_port)) {}
    ~FloodRouter()
    {
        m_end = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
        if (m_listener >= 0)
            close(m_listener);
    }
    FloodRouter(const FloodRouter&) = delete;
    FloodRouter& operator=(const FloodRouter&) = delete;

    std::string Address() const { return "tcp://127.0.0.1:" + std::to_string(m_port); }
    // Accepts the plug-in (bounded) and starts the flood.
    bool Accept()
    {
        if (m_listener < 0)
            return false;
        pollfd wait{m_listener, POLLIN, 0};
        if (poll(&wait, 1, 5000) <= 0)
            return false;
        m_fd = accept(m_listener, nullptr, nullptr);
        if (m_fd < 0)
            return false;
        SetNonBlocking(m_fd);
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    std::uint64_t Written() const { return m_written; }

private:
    void Run()
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        std::uint64_t sequence = 1;
        std::string out;
        char buffer[65536];
        while (!m_end && Clock::now() < deadline) {
            while (recv(m_fd, buffer, sizeof buffer, 0) > 0) {
            }
            out.clear();
            for (int i = 0; i < 64; ++i)
                AppendFrame(out, EventRequest(kFloodName, kPluginName, sequence++, 1000));
            if (!WriteAll(m_fd, out.data(), out.size(), std::chrono::milliseconds(20)))
                continue; // the plug-in paused reading: TCP holds the rest
            m_written += 64;
        }
    }

    unsigned short m_port = 0;
    int m_listener = -1;
    int m_fd = -1;
    std::atomic<bool> m_end{false};
    std::atomic<std::uint64_t> m_written{0};
    std::thread m_thread;
};

void PrintList(const char* name, const std::vector<double>& values, bool last = false)
{
    std::printf("\"%s\":[", name);
    for (std::size_t i = 0; i < values.size(); ++i)
        std::printf("%s%.3f", i ? "," : "", values[i]);
    std::printf("]%s", last ? "" : ",");
}

} // namespace

int main(int argc, char** argv)
{
    unsigned rounds = 3;
    std::string libraryPath = RURAZE_BUSINESS_LIBRARY;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view option = argv[i];
        if (option == "--rounds")
            rounds = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        else if (option == "--library")
            libraryPath = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--library PATH]\n", argv[0]);
            return 2;
        }
    }
    if (rounds == 0 || rounds > 100) {
        std::fprintf(stderr, "bench_stop: --rounds must be 1..100\n");
        return 2;
    }
    EndWithParentOrAfter(60 + rounds * 30);

    RurazeLog::LogConfig config;
    config.level = RurazeLog::Level::Warn;
    RurazeLog::Configure(config);

    PluginLibrary library;
    std::string error;
    if (!library.Load(libraryPath, &error)) {
        std::fprintf(stderr, "bench_stop: %s\n", error.c_str());
        return 1;
    }

    std::vector<double> idle;
    std::vector<double> load;
    std::vector<double> routerDown;
    std::vector<double> loadAnswers;
    std::vector<double> flood;
    std::vector<double> floodWritten;
    bool ok = true;
    for (unsigned round = 0; round < rounds && ok; ++round) {
        // Idle: registered, then left alone long enough to sit in its waits.
        {
            auto router = StartRegistered(library, ok);
            if (!router)
                return 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            idle.push_back(TimeStop(library));
        }
        // Under load: stopped while requests keep coming.
        if (ok) {
            auto router = StartRegistered(library, ok);
            if (!router)
                return 1;
            const auto port = static_cast<unsigned short>(std::strtoul(
                router->Address().substr(router->Address().rfind(':') + 1).c_str(), nullptr, 10));
            LoadPeer peer(port);
            ok = ok && peer.WaitForAnswers(2000, std::chrono::milliseconds(5000));
            load.push_back(TimeStop(library));
            loadAnswers.push_back(static_cast<double>(peer.Answers()));
        }
        // Under a flood: stopped while it holds a backlog of requests.
        if (ok) {
            FloodRouter router;
            library.Start(kPluginName, router.Address());
            ok = router.Accept();
            if (ok) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                flood.push_back(TimeStop(library));
                floodWritten.push_back(static_cast<double>(router.Written()));
            }
        }
        // Router down: the router went away after registration.
        if (ok) {
            auto router = StartRegistered(library, ok);
            if (!router)
                return 1;
            router->Stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            routerDown.push_back(TimeStop(library));
        }
    }
    library.Unload();
    RurazeLog::Shutdown();

    std::printf("{\"ok\":%s,", ok ? "true" : "false");
    PrintList("idle_ms", idle);
    PrintList("load_ms", load);
    PrintList("router_down_ms", routerDown);
    PrintList("load_answers", loadAnswers);
    PrintList("flood_ms", flood);
    PrintList("flood_written", floodWritten, true);
    std::printf("}\n");
    return ok ? 0 : 1;
}
