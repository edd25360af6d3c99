// Allocation failure on the plug-in's own threads, tested the way D-Bus tests
// its out-of-memory paths: the 1st allocation of a request path fails, then,
// in the next run, the 2nd, the 3rd... until a run needs fewer allocations
// than the one that would fail. After every run the plug-in must answer the
// next request (or connect again and then answer it): a failed allocation
// costs at most the record or request in hand.
//
// This binary replaces operator new (every form) with one that can fail on
// request; only threads the test did not mark fail, so the test's own router
// side, the test framework and the main thread allocate as usual. Under the
// sanitizers the replacement stands on malloc, which they intercept, so the
// leak check at exit still sees every block.
#include "devkit/loglib/LogCapture.h"
#include "framework/plugin/Plugin.h"
#include "tests/support/JsonText.h"
#include "tests/support/RawRouter.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The failing allocator's state. While armed, the allocation that brings the
// countdown to zero fails, once; every allocation seen while armed counts.
thread_local bool t_exempt = false;
std::atomic<bool> g_armed{false};
std::atomic<long> g_countdown{0};
std::atomic<long> g_failures{0};
std::atomic<long> g_seen{0};

bool ShouldFail()
{
    if (!g_armed.load(std::memory_order_acquire) || t_exempt)
        return false;
    g_seen.fetch_add(1, std::memory_order_relaxed);
    if (g_countdown.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return false;
    g_failures.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void* Allocate(std::size_t size)
{
    if (ShouldFail())
        throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void* AllocateNoThrow(std::size_t size) noexcept
{
    if (ShouldFail())
        return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

// Fails the `n`th allocation of the plug-in's threads from now on.
void Arm(long n)
{
    g_failures = 0;
    g_seen = 0;
    g_countdown = n;
    g_armed.store(true, std::memory_order_release);
}

// Returns whether the armed allocation failed.
bool Disarm()
{
    g_armed.store(false, std::memory_order_release);
    return g_failures.load() > 0;
}

} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateNoThrow(size);
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kOwnName = "Business_Starved";
// How long a request's first record may take before it counts as lost.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr auto kFirstRecordWait = std::chrono::milliseconds(400);
#else
constexpr auto kFirstRecordWait = std::chrono::milliseconds(150);
#endif

// "Call" asks the platform a query and waits for it (1 s time-out); any
// other action is answered with its input.
class CallingPlugin : public ZivovaZeruz::Plugin
{
public:
    ~CallingPlugin() override { Stop(); }

protected:
    void OnEvent(const ZivovaZeruz::Package& request, const ZivovaZeruz::Parameter& input,
                 ZivovaZeruz::Parameter& output) override
    {
        if (input.GetValueStr("Action") == "Call") {
            const CallResult call = QueryStatus(request, input, 1);
            output.SetValue("Answered", call.outcome == CallOutcome::Answered);
            return;
        }
        output = input;
    }
};

// The router side, on the test's thread: one connection at a time, read and
// written with deadlines, in packages.
class RouterSide
{
public:
    std::string Address() const { return m_router.Address(); }

    // Accepts the plug-in's next connection and reads its register record.
    bool Accept(std::chrono::milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        if (!m_router.Accept(timeout))
            return false;
        const std::optional<Json::Value> first = Next(deadline - Clock::now());
        return first && (*first)["ReqType"] == "RegTrace";
    }

    bool Connected() const { return m_router.Connected(); }
    void Close() { m_router.Cut(); }
    void Write(const Json::Value& package) { m_router.WriteRecord(RurazeTest::CompactJson(package)); }

    // The next record within the time; nothing when none came or the
    // connection went (then it is forgotten).
    std::optional<Json::Value> Next(std::chrono::steady_clock::duration timeout)
    {
        if (std::optional<std::string> payload = m_router.Next(timeout))
            return RurazeTest::ParseJson(*payload);
        return std::nullopt;
    }

private:
    RurazeTest::RawRouter m_router;
};

Json::Value Event(int sequence, const char* action)
{
    Json::Value event;
    event["Sequence"] = "E" + std::to_string(sequence);
    event["SessionId"] = "S" + std::to_string(sequence);
    event["Sender"] = "Business_Peer";
    event["Receiver"] = kOwnName;
    event["MsgType"] = "Request";
    event["ReqType"] = "Event";
    event["NeedResponse"] = true;
    event["Parameter"]["Action"] = action;
    event["Parameter"]["Pad"] = std::string(200, 'p');
    return event;
}

class AllocFailure : public ::testing::Test
{
protected:
    void SetUp() override
    {
        t_exempt = true;
        m_plugin->Initialize(kOwnName, m_router.Address());
        m_plugin->Start();
        ASSERT_TRUE(m_router.Accept(10s));
    }
    void TearDown() override
    {
        // The stop must work after all that, and leave nothing behind.
        m_plugin->Stop();
        m_plugin.reset();
    }

    // The request path: an event whose handler asks a query, the query's
    // answer, the event's answer. Everything the plug-in sends is read.
    void RunCallPath(int sequence)
    {
        m_router.Write(Event(sequence, "Call"));
        // The query comes at once; when nothing comes the event was lost
        // with the allocation that failed. Once the query is answered, the
        // event's answer comes within the query's time-out.
        auto deadline = Clock::now() + kFirstRecordWait;
        while (Clock::now() < deadline) {
            std::optional<Json::Value> record = m_router.Next(deadline - Clock::now());
            if (!record)
                return;
            deadline = Clock::now() + 1200ms;
            if ((*record)["MsgType"] == "Request" && (*record)["ReqType"] == "Query") {
                Json::Value answer = *record;
                answer["MsgType"] = "Response";
                answer["Sender"] = (*record)["Receiver"];
                answer["Receiver"] = (*record)["Sender"];
                answer["Result"] = "Success";
                answer["Parameter"]["Status"] = "Idle";
                m_router.Write(answer);
            } else if ((*record)["Sequence"] == "E" + std::to_string(sequence)) {
                return;
            }
        }
    }

    // The plug-in answers the next request, on this connection or, when it
    // is gone, on the one the plug-in makes next.
    bool AnswersNext(int sequence)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!m_router.Connected() && !m_router.Accept(10s))
                return false;
            const std::string wanted = "E" + std::to_string(sequence);
            m_router.Write(Event(sequence, "Probe"));
            const auto deadline = Clock::now() + 5s;
            while (m_router.Connected() && Clock::now() < deadline) {
                std::optional<Json::Value> record = m_router.Next(deadline - Clock::now());
                if (record && (*record)["Sequence"] == wanted && (*record)["MsgType"] == "Response")
                    return true;
            }
            // Not answered on a connection that is still up: deaf.
            if (m_router.Connected())
                return false;
        }
        return false;
    }

    // Runs `path` once with no allocation failing, to count the ones it
    // takes, then again and again with the 1st, the 2nd... failing, until a
    // run needs fewer allocations than the one that would fail. After each
    // run the plug-in must answer the next request. `counting` is true for
    // the first run, in which nothing fails.
    void FailEachAllocationOf(const char* name, const std::function<void(int sequence, bool counting)>& path)
    {
        RurazeLog::LogCapture capture(RurazeLog::Level::Error);
        int sequence = 0;
        Arm(0);
        path(++sequence, true);
        Disarm();
        if (HasFatalFailure())
            return;
        const long perRun = g_seen.load();
        ASSERT_TRUE(AnswersNext(++sequence));
        std::printf("%s: %ld allocations on the plug-in's threads\n", name, perRun);
        std::fflush(stdout);

        long n = 1;
        int deaf = 0;
        for (; n < 100000; ++n) {
            const auto started = Clock::now();
            Arm(n);
            path(++sequence, false);
            const bool failed = Disarm();
            if (std::getenv("ALLOC_PROGRESS"))
                std::fprintf(stderr, "n=%ld failed=%d %lld ms\n", n, failed ? 1 : 0,
                             static_cast<long long>(
                                 std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started)
                                     .count()));
            if (!AnswersNext(++sequence)) {
                ADD_FAILURE() << "no answer after the failure of allocation " << n;
                if (++deaf == 3)
                    break;
            }
            if (!failed)
                break; // the path needs fewer than n allocations
        }
        std::printf("%s: allocations 1 to %ld failed in turn\n", name, n - 1);
        EXPECT_GT(n, 1);
    }
    RouterSide m_router;
    std::unique_ptr<CallingPlugin> m_plugin = std::make_unique<CallingPlugin>();
};

TEST_F(AllocFailure, EveryAllocationOfTheRequestPathMayFail)
{
    FailEachAllocationOf("request path", [this](int sequence, bool) { RunCallPath(sequence); });
}

// The reconnect path: the router drops the connection, the plug-in connects
// again and registers; every allocation on the way may fail. Each run waits
// for the connect cycle's second, so only every allocation up to the count
// of one reconnect is tried.
TEST_F(AllocFailure, EveryAllocationOfAReconnectMayFail)
{
    FailEachAllocationOf("reconnect", [this](int, bool counting) {
        m_router.Close();
        if (counting) {
            ASSERT_TRUE(m_router.Accept(10s));
        } else {
            m_router.Accept(3s);
        }
    });
}

} // namespace
