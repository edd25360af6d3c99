// A router that writes requests as fast as the connection takes them, for a
// bounded time, while it reads the answers. The plug-in must neither lose
// nor reorder a request, and must not hold more of them than its receive
// bound: past it the plug-in stops reading and TCP slows the router down.
#include "devkit/loglib/LogCapture.h"
#include "framework/message/RecordFrame.h"
#include "framework/plugin/Plugin.h"
#include "framework/transport/TransChannelPrivate.h"
#include "tests/support/JsonText.h"
#include "tests/support/Platform.h"
#include "tests/support/RawRouter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = 1024 * 1024;

// A sanitizer's allocator keeps freed memory in quarantine and adds its own
// shadow: the process's resident memory tells nothing of the plug-in's then.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryTells = false;
#else
constexpr bool kResidentMemoryTells = true;
#endif
constexpr const char* kOwnName = "Business_Flooded";

// Answers every event with its input; keeps nothing, so that the process's
// memory is the plug-in's.
class EchoPlugin : public ZivovaZeruz::Plugin
{
protected:
    void OnEvent(const ZivovaZeruz::Package&, const ZivovaZeruz::Parameter& input,
                 ZivovaZeruz::Parameter& output) override
    {
        output = input;
    }
};

using ZivovaZeruz::RecordFrame;

std::string Request(std::size_t n)
{
    return R"({"Sequence":")" + std::to_string(n) +
           R"(","Sender":"Business_Peer","Receiver":"Business_Flooded","MsgType":"Request",)"
           R"("ReqType":"Event","NeedResponse":true,"Parameter":{"Action":"Flood","N":)" +
           std::to_string(n) + "}}";
}

// The resident memory's highest value while it lives, sampled every 10 ms.
class MemoryPeak
{
public:
    MemoryPeak() : m_thread([this] { Run(); }) {}
    ~MemoryPeak()
    {
        m_done = true;
        m_thread.join();
    }
    MemoryPeak(const MemoryPeak&) = delete;
    MemoryPeak& operator=(const MemoryPeak&) = delete;
    std::size_t Bytes() const { return m_peak.load(); }

private:
    void Run()
    {
        while (!m_done) {
            m_peak = std::max(m_peak.load(), RurazeTest::ResidentBytes());
            std::this_thread::sleep_for(10ms);
        }
    }

    std::atomic<bool> m_done{false};
    std::atomic<std::size_t> m_peak{0};
    std::thread m_thread;
};

TEST(Flood, RouterWritingFlatOutIsSlowedDownAndEveryRequestIsAnsweredInOrder)
{
    RurazeLog::LogCapture capture(RurazeLog::Level::Error);
    // Batches of 64 requests for 2 s, each as soon as the connection takes
    // it, by the router's writer (which ends before these go).
    std::atomic<std::size_t> written{0};
    const auto end = Clock::now() + 2s;
    RurazeTest::RawRouter router;

    const std::size_t baseline = RurazeTest::ResidentBytes();
    auto plugin = std::make_unique<EchoPlugin>();
    plugin->Initialize(kOwnName, router.Address());
    plugin->Start();
    ASSERT_TRUE(router.Accept(10s));
    router.WriteFlatOut([&] {
        std::string batch;
        for (int i = 0; i < 64 && Clock::now() < end; ++i)
            batch += RecordFrame::Frame(Request(written++));
        return batch;
    });

    MemoryPeak peak;
    std::size_t registers = 0;
    std::size_t answered = 0;
    std::size_t outOfOrder = 0;
    const auto give_up = Clock::now() + 60s;
    while ((router.WritingFlatOut() || answered < written) && Clock::now() < give_up) {
        ASSERT_TRUE(router.Read([&](const std::string& payload) {
            const Json::Value value = RurazeTest::ParseJson(payload);
            ASSERT_TRUE(value.isObject()) << payload;
            if (value["ReqType"] == "RegTrace") {
                ++registers;
                return;
            }
            if (value["Sequence"].asString() != std::to_string(answered))
                ++outOfOrder;
            ++answered;
        })) << "the connection is gone";
    }
    router.JoinFlatOut();
    const std::size_t peakBytes = peak.Bytes();

    ZivovaZeruz::TransChannelPrivate& channel = *ZivovaZeruz::PrivateOf(*plugin->DefaultChannel());
    const std::size_t bound = channel.Counters().receiveBound;
    const std::size_t peakBacklog = channel.Counters().backlogPeakBytes;
    std::printf("flood: %zu requests in 2 s, peak backlog %zu bytes (bound %zu), resident growth %zu bytes\n",
                written.load(), peakBacklog, bound, peakBytes > baseline ? peakBytes - baseline : 0);
    RecordProperty("requests", std::to_string(written));
    RecordProperty("peak_backlog_bytes", std::to_string(peakBacklog));
    RecordProperty("peak_resident_growth_bytes",
                   std::to_string(peakBytes > baseline ? peakBytes - baseline : 0));
    plugin->Stop();

    EXPECT_EQ(registers, 1u);
    EXPECT_EQ(answered, written.load());
    EXPECT_EQ(outOfOrder, 0u);
    for (const RurazeLog::LogRecord& line : capture.Lines()) {
        if (line.text != "conf directority not exists.")
            ADD_FAILURE() << line.text;
    }
    // What was received and not yet handled stayed within the bound and one
    // read of the socket more.
    EXPECT_LE(peakBacklog, bound + ZivovaZeruz::TransChannelPrivate::kRecvBufferSize);
    // The requests the plug-in held, parsed, stayed within a few times the
    // bound: the memory the process took for them is bounded, not the size
    // of the flood.
    if (kResidentMemoryTells && baseline > 0) {
        EXPECT_LE(peakBytes, baseline + bound * 8 + 32 * kMiB);
    }
}

} // namespace

namespace {

// A started echo plug-in on the raw router's connection.
class EchoRouter
{
public:
    EchoRouter()
    {
        m_plugin->Initialize(kOwnName, m_router.Address());
        m_plugin->Start();
        if (m_router.Accept(10s))
            Expect(1); // the register record
    }
    ~EchoRouter() { m_plugin->Stop(); }
    EchoRouter(const EchoRouter&) = delete;
    EchoRouter& operator=(const EchoRouter&) = delete;

    bool Connected() const { return m_router.Connected(); }
    void Write(const std::string& payload)
    {
        EXPECT_TRUE(m_router.WriteRecord(payload)) << "the connection is gone";
    }
    void WriteFramed(const std::string& records)
    {
        EXPECT_TRUE(m_router.Write(records)) << "the connection is gone";
    }

    // Reads until `count` more records came; their payloads' total size.
    std::size_t Expect(std::size_t count)
    {
        std::size_t got = 0;
        std::size_t bytes = 0;
        while (got < count && m_router.Read([&](const std::string& payload) {
            ++got;
            bytes += payload.size();
        })) {
        }
        EXPECT_EQ(got, count) << "the connection is gone";
        return bytes;
    }

private:
    RurazeTest::RawRouter m_router;
    std::unique_ptr<EchoPlugin> m_plugin = std::make_unique<EchoPlugin>();
};

std::string Event(std::size_t n, bool needResponse, const std::string& blob)
{
    return R"({"Sequence":")" + std::to_string(n) +
           R"(","Sender":"Business_Peer","Receiver":"Business_Flooded","MsgType":"Request",)"
           R"("ReqType":"Event","NeedResponse":)" +
           (needResponse ? "true" : "false") + R"(,"Parameter":{"Blob":")" + blob + "\"}}";
}

// What the process holds once the memory went back: on glibc the whole
// process is under 64 MiB again. The plug-in's record buffers leave nothing
// behind, but each thread's heap keeps a free top below its trim threshold,
// which a freed large block of the JSON library raises (see the behaviour
// page). The Windows heap gives the pages of large blocks back, but keeps
// much of what small records took; there the test bounds the growth.
std::size_t GivenBackTo(std::size_t baseline)
{
#if defined(__GLIBC__)
    static_cast<void>(baseline);
    return 64 * kMiB;
#else
    return baseline + 64 * kMiB;
#endif
}

// Waits until the resident memory is at most `bytes`; what it was last.
std::size_t ResidentFallsTo(std::size_t bytes)
{
    std::size_t now = RurazeTest::ResidentBytes();
    for (int i = 0; i < 300 && now > bytes; ++i) {
        std::this_thread::sleep_for(10ms);
        now = RurazeTest::ResidentBytes();
    }
    return now;
}

// After large records, a drained backlog of answers or a burst of events,
// the memory they took goes back to the system: on glibc the process is
// under 64 MiB again. Without a give-back, glibc keeps it: three records of
// the largest size left some 85 MB resident then, a drained backlog of
// 40,000 answers 40 to 110 MB.
TEST(Flood, MemoryOfLargeRecordsAndDrainedBacklogsIsGivenBack)
{
    if (!kResidentMemoryTells)
        GTEST_SKIP() << "the sanitizer's allocator keeps freed memory for itself";
    RurazeLog::LogCapture capture(RurazeLog::Level::Error);
    EchoRouter router;
    ASSERT_TRUE(router.Connected());
    router.Write(Event(0, true, "warm"));
    router.Expect(1);
    const std::size_t baseline = RurazeTest::ResidentBytes();
    ASSERT_GT(baseline, 0u) << "the system tells no resident memory";
    const std::size_t givenBackTo = GivenBackTo(baseline);

    // Three records of the largest size, not answered; a small request
    // behind them is answered once they are handled.
    {
        const std::string blob(ZivovaZeruz::RecordFrame::kMaxPayload - 200, 'l');
        for (std::size_t n = 1; n <= 3; ++n)
            router.Write(Event(n, false, blob));
    }
    router.Write(Event(4, true, "after"));
    router.Expect(1);
    const std::size_t afterLarge = ResidentFallsTo(givenBackTo);
    // A backlog of answers to a router that did not read, then read whole.
    for (std::size_t n = 5; n < 40005; ++n)
        router.Write(Event(n, true, "small"));
    router.Expect(40000);
    const std::size_t afterBacklog = ResidentFallsTo(givenBackTo);
    // A burst of events that ask for no answer, and one behind it that does.
    {
        std::string burst;
        for (std::size_t n = 40005; n < 140005; ++n)
            burst += RecordFrame::Frame(Event(n, false, "burst"));
        router.WriteFramed(burst);
    }
    router.Write(Event(140005, true, "after"));
    router.Expect(1);
    const std::size_t afterBurst = ResidentFallsTo(givenBackTo);

    std::printf(
        "resident: baseline %zu KiB, after the largest records %zu KiB, after a drained backlog %zu KiB, "
        "after a burst %zu KiB\n",
        baseline / 1024, afterLarge / 1024, afterBacklog / 1024, afterBurst / 1024);
    EXPECT_LE(afterLarge, givenBackTo);
    EXPECT_LE(afterBacklog, givenBackTo);
    EXPECT_LE(afterBurst, givenBackTo);
}

} // namespace
