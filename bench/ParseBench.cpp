// Reading and writing a typical request envelope through Package, beside
// jsoncpp used directly on the same text.
#include "bench/BenchRecord.h"
#include "framework/message/Envelope.h"
#include "framework/message/Package.h"

#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <string>

namespace {

const std::string kEnvelope =
    R"({"MsgType":"Request","NeedResponse":true,"Parameter":{"Actions":[{"Action":"Show","Window":"Main"},)"
    R"({"Action":"Share","Target":"ProjectorApp"}],"Mode":"Meeting"},"Receiver":"Business_RUrazeApp",)"
    R"("ReqType":"Event","Sender":"Business_MeetingApp","Sequence":"SEQ482913",)"
    R"("SessionId":"Business_MeetingApp107745","Timeout":5})";

void BM_PackageParseToString(benchmark::State& state)
{
    for (auto _ : state) {
        ZivovaZeruz::Package package;
        auto result = package.Parse(kEnvelope);
        std::string text = package.ToString();
        benchmark::DoNotOptimize(result.first);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kEnvelope.size()));
}
BENCHMARK(BM_PackageParseToString);

// jsoncpp with a reader and a writer built once and kept.
void BM_JsoncppKeptBuilders(benchmark::State& state)
{
    Json::CharReaderBuilder readerBuilder;
    readerBuilder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(readerBuilder.newCharReader());
    Json::StreamWriterBuilder writerBuilder;
    writerBuilder["indentation"] = "";
    for (auto _ : state) {
        Json::Value value;
        std::string errors;
        bool ok = reader->parse(kEnvelope.data(), kEnvelope.data() + kEnvelope.size(), &value, &errors);
        std::string text = Json::writeString(writerBuilder, value);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kEnvelope.size()));
}
BENCHMARK(BM_JsoncppKeptBuilders);

// jsoncpp with the builders made for every message, as Package does.
void BM_JsoncppFreshBuilders(benchmark::State& state)
{
    for (auto _ : state) {
        Json::CharReaderBuilder readerBuilder;
        readerBuilder["collectComments"] = false;
        std::unique_ptr<Json::CharReader> reader(readerBuilder.newCharReader());
        Json::Value value;
        std::string errors;
        bool ok = reader->parse(kEnvelope.data(), kEnvelope.data() + kEnvelope.size(), &value, &errors);
        Json::StreamWriterBuilder writerBuilder;
        writerBuilder["indentation"] = "";
        std::string text = Json::writeString(writerBuilder, value);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kEnvelope.size()));
}
BENCHMARK(BM_JsoncppFreshBuilders);

// A request carrying a megabyte of filler in its parameter, as the load tool
// sends it with --pad 1048576.
const std::string& LargeRequest()
{
    static const std::string request =
        RurazeBench::EventRequest("Business_Load0_0", "Business_RUrazeApp", 482913, 1024 * 1024);
    return request;
}

void BM_PackageParseLarge(benchmark::State& state)
{
    const std::string& request = LargeRequest();
    for (auto _ : state) {
        ZivovaZeruz::Package package;
        auto result = package.Parse(request);
        benchmark::DoNotOptimize(result.first);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * request.size()));
}
BENCHMARK(BM_PackageParseLarge)->Unit(benchmark::kMicrosecond);

// What the processing thread does with such a request besides the handler:
// the response begun, given the handler's (empty) output as the dispatch
// does, completed, written and framed.
void BM_AnswerLarge(benchmark::State& state)
{
    ZivovaZeruz::Package request;
    request.Parse(LargeRequest());
    for (auto _ : state) {
        ZivovaZeruz::Package response = ZivovaZeruz::Envelope::BeginResponse(request);
        response.SetValue("Result", "Success");
        response.SetParameter(ZivovaZeruz::Parameter());
        ZivovaZeruz::Envelope::CompleteResponse(request, response);
        std::string record = response.Serialize();
        benchmark::DoNotOptimize(record.data());
    }
}
BENCHMARK(BM_AnswerLarge)->Unit(benchmark::kMicrosecond);

// jsoncpp's reader on the large request, with the settings of the row: 0 as
// the plug-in builds it ("collectComments" off), 1 with the builder's
// defaults, 2 also without comments allowed (which would refuse inputs the
// plug-in takes today, so only a measure of what the setting costs).
void BM_JsoncppReaderSettingsLarge(benchmark::State& state)
{
    Json::CharReaderBuilder builder;
    if (state.range(0) != 1)
        builder["collectComments"] = false;
    if (state.range(0) == 2)
        builder["allowComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const std::string& request = LargeRequest();
    for (auto _ : state) {
        Json::Value value;
        std::string errors;
        bool ok = reader->parse(request.data(), request.data() + request.size(), &value, &errors);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * request.size()));
}
BENCHMARK(BM_JsoncppReaderSettingsLarge)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
