// Reading and writing a typical request envelope through Package, beside
// jsoncpp used directly on the same text.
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

} // namespace

BENCHMARK_MAIN();
