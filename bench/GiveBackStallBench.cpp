// How long a give-back of free memory (os::GiveBackFreeMemory) stalls a
// neighbour: another thread of the host, not the plug-in's, that allocates
// and frees blocks in a loop the whole time, as another plug-in's thread
// would.
//
//   bench_giveback_stall [--rounds N] [--neighbour-frees]
//
// Each round, a thread of the plug-in's kind fills its heap the way a
// drained backlog does (40,000 blocks of a few hundred bytes and three of
// 10 MB, taken and freed, one small block in 16 still in use), then gives
// back, and the call is timed. The
// neighbour times each of its allocations; the longest one that overlaps a
// give-back is that round's stall. Prints one JSON line:
//   {"rounds":N,"giveback_us":[..],"stall_us":[..],"stall_max_us":..,
//    "quiet_max_us":..,"quiet_p999_us":..,"neighbour_allocations":..}
// where quiet_* are the neighbour's allocations outside every give-back.
// With --neighbour-frees the neighbour also drains a backlog of its own
// every 50 ms, so that its heap holds free memory in pieces that a
// give-back of the process walks while it holds that heap's lock.
// Times are printed, never judged here.
#include "os/FreeMemory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Window
{
    Clock::time_point start;
    Clock::time_point end;
};

struct Allocation
{
    Clock::time_point start;
    Clock::duration took;
};

// A drained backlog on this thread: small blocks and large ones, taken,
// touched and freed, but for every 16th small one, which stays until after
// the give-back (what a heap looks like while other requests live), so that
// the free memory lies in pieces between blocks in use.
std::vector<void*> FillAndDrain()
{
    std::vector<void*> blocks;
    std::vector<void*> kept;
    blocks.reserve(40'003);
    kept.reserve(40'000 / 16 + 1);
    for (int i = 0; i < 40'000; ++i) {
        const std::size_t size = 200 + static_cast<std::size_t>(i % 7) * 64;
        void* block = std::malloc(size);
        if (block)
            std::memset(block, 2, size);
        (i % 16 == 0 ? kept : blocks).push_back(block);
    }
    for (int i = 0; i < 3; ++i) {
        void* block = std::malloc(10'000'000);
        if (block)
            std::memset(block, 3, 10'000'000);
        blocks.push_back(block);
    }
    for (void* block : blocks)
        std::free(block);
    return kept;
}

// The neighbour: a ring of live blocks of mixed sizes, the oldest freed as
// each new one is taken. Keeps the slowest allocations it saw, with when
// they started.
class Neighbour
{
public:
    explicit Neighbour(bool frees) : m_frees(frees), m_thread([this] { Run(); }) {}
    ~Neighbour()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
        for (void* block : m_ring)
            std::free(block);
    }
    Neighbour(const Neighbour&) = delete;
    Neighbour& operator=(const Neighbour&) = delete;

    // Stops and hands over every allocation that took 20 us or more, and
    // the count of all of them.
    std::vector<Allocation> Slow(std::size_t& count)
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
        count = m_count;
        return m_slow;
    }
    std::vector<Clock::duration> Quiet() const { return m_quietSample; }

private:
    void Run()
    {
        m_ring.assign(256, nullptr);
        // Taken up front, so that the records' own growth never lands in a
        // timed allocation's neighbourhood.
        m_slow.reserve(1u << 16);
        m_quietSample.reserve(1u << 20);
        std::size_t next = 0;
        unsigned size = 48;
        std::vector<void*> kept;
        Clock::time_point drained{};
        while (!m_done) {
            if (m_frees && Clock::now() - drained > std::chrono::milliseconds(50)) {
                for (void* block : kept)
                    std::free(block);
                kept = FillAndDrain();
                drained = Clock::now();
            }
            const Clock::time_point start = Clock::now();
            std::free(m_ring[next]);
            m_ring[next] = std::malloc(size);
            const Clock::time_point end = Clock::now();
            if (m_ring[next])
                std::memset(m_ring[next], 1, 8);
            next = (next + 1) % m_ring.size();
            size = size * 7 % 4093 + 16;
            const Clock::duration took = end - start;
            if (took >= std::chrono::microseconds(20) && m_slow.size() < m_slow.capacity())
                m_slow.push_back({start, took});
            if (m_count % 64 == 0 && m_quietSample.size() < m_quietSample.capacity())
                m_quietSample.push_back(took);
            ++m_count;
        }
        for (void* block : kept)
            std::free(block);
    }

    const bool m_frees;
    std::atomic<bool> m_done{false};
    std::vector<void*> m_ring;
    std::vector<Allocation> m_slow;
    std::vector<Clock::duration> m_quietSample;
    std::size_t m_count = 0;
    std::thread m_thread;
};

long Micros(Clock::duration d)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

std::string List(const std::vector<long>& values)
{
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i ? "," : "") + std::to_string(values[i]);
    return text + "]";
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 20;
    bool neighbourFrees = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--neighbour-frees")
            neighbourFrees = true;
    }
    std::vector<Window> windows;
    std::size_t count = 0;
    std::vector<Allocation> slow;
    std::vector<Clock::duration> quiet;
    {
        Neighbour neighbour(neighbourFrees);
        std::thread plugin([&] {
            for (int round = 0; round < rounds; ++round) {
                const std::vector<void*> kept = FillAndDrain();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const Clock::time_point start = Clock::now();
                os::GiveBackFreeMemory();
                windows.push_back({start, Clock::now()});
                for (void* block : kept)
                    std::free(block);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        plugin.join();
        slow = neighbour.Slow(count);
        quiet = neighbour.Quiet();
    }

    std::vector<long> giveBack;
    std::vector<long> stall;
    long quietMax = 0;
    for (const Window& window : windows) {
        giveBack.push_back(Micros(window.end - window.start));
        long longest = 0;
        for (const Allocation& a : slow) {
            if (a.start < window.end && a.start + a.took > window.start)
                longest = std::max(longest, Micros(a.took));
        }
        stall.push_back(longest);
    }
    for (const Allocation& a : slow) {
        const bool inWindow = std::any_of(windows.begin(), windows.end(), [&](const Window& w) {
            return a.start < w.end && a.start + a.took > w.start;
        });
        if (!inWindow)
            quietMax = std::max(quietMax, Micros(a.took));
    }
    std::sort(quiet.begin(), quiet.end());
    const long quietP999 = quiet.empty() ? 0 : Micros(quiet[quiet.size() * 999 / 1000]);
    std::printf("{\"neighbour_frees\":%s,\"rounds\":%d,\"giveback_us\":%s,\"stall_us\":%s,\"stall_max_us\":%"
                "ld,\"quiet_max_us\":%ld,"
                "\"quiet_p999_us\":%ld,\"neighbour_allocations\":%zu}\n",
                neighbourFrees ? "true" : "false", rounds, List(giveBack).c_str(), List(stall).c_str(),
                *std::max_element(stall.begin(), stall.end()), quietMax, quietP999, count);
    return 0;
}
