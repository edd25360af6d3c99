// Cutting records out of received bytes, in MB/s of stream, beside the
// fastest possible look at the same bytes: one memchr pass for line feeds.
#include "framework/transport/ReceivingPass.h"
#include "framework/transport/StringBuf.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// About 3 MB of records with 300-byte payloads.
const std::string& Stream()
{
    static const std::string stream = [] {
        std::string payload(300, 'x');
        std::string out;
        for (int i = 0; i < 10000; ++i) {
            std::string p = std::to_string(i);
            p += payload.substr(p.size());
            out += "\n300\n" + p;
        }
        return out;
    }();
    return stream;
}

constexpr std::size_t kRecords = 10000;

// The whole stream already in the buffer; only the cutting is timed.
void BM_ReadPacket(benchmark::State& state)
{
    const std::string& stream = Stream();
    std::size_t cut = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ZivovaZeruz::StringBuf buffer;
        buffer.Write(stream.data(), stream.size());
        state.ResumeTiming();
        while (auto payload = buffer.ReadPacket()) {
            benchmark::DoNotOptimize(payload->data());
            ++cut;
        }
    }
    if (cut != kRecords * state.iterations())
        state.SkipWithError("records lost");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ReadPacket);

// As a channel sees it: receives of a given size, each followed by a
// receiving pass (write, then cut every complete record).
void BM_ReceivingPass(benchmark::State& state)
{
    const std::string& stream = Stream();
    const auto chunk = static_cast<std::size_t>(state.range(0));
    std::size_t cut = 0;
    ZivovaZeruz::ReceivingPassSinks sinks;
    sinks.onPayload = [&](std::string&& payload) {
        benchmark::DoNotOptimize(payload.data());
        ++cut;
    };
    for (auto _ : state) {
        ZivovaZeruz::StringBuf buffer;
        for (std::size_t at = 0; at < stream.size(); at += chunk)
            ZivovaZeruz::RunReceivingPass(buffer, stream.data() + at, std::min(chunk, stream.size() - at),
                                          sinks);
    }
    if (cut != kRecords * state.iterations())
        state.SkipWithError("records lost");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ReceivingPass)->Arg(1460)->Arg(4096)->Arg(65536);

// The baseline: find every line feed of the same bytes with memchr.
void BM_MemchrScan(benchmark::State& state)
{
    const std::string& stream = Stream();
    for (auto _ : state) {
        std::size_t lineFeeds = 0;
        const char* at = stream.data();
        const char* end = at + stream.size();
        while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))))) {
            ++lineFeeds;
            ++at;
        }
        benchmark::DoNotOptimize(lineFeeds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_MemchrScan);

// Copying the same bytes once, the least a pass that hands payloads on can do.
void BM_Memcpy(benchmark::State& state)
{
    const std::string& stream = Stream();
    std::string copy(stream.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), stream.data(), stream.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_Memcpy);

} // namespace

BENCHMARK_MAIN();
