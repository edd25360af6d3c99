// The CPU floor of one request: bare jsoncpp reading the request the load
// tool sends, building the answer the plug-in sends back (the request with
// "MsgType", "Sender" and "Receiver" turned round, "Result" and the handler's
// "Parameter") and writing it, with the reader and the writer's settings
// made once. bench/run sets the plug-in's CPU per request beside it.
//
//   bench_json_floor [Google Benchmark options]
//   bench_json_floor --loop N     N answers and nothing else, for an
//                                 instruction count under callgrind
#include "bench/BenchRecord.h"

#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

const std::string& TypicalRequest()
{
    static const std::string request =
        RurazeBench::EventRequest("Business_Load0_0", "Business_RUrazeApp", 482913);
    return request;
}

class RequestToAnswer
{
public:
    RequestToAnswer()
    {
        Json::CharReaderBuilder readerBuilder;
        readerBuilder["collectComments"] = false;
        m_reader.reset(readerBuilder.newCharReader());
        m_writerBuilder["indentation"] = "";
    }

    std::string operator()(const std::string& request)
    {
        Json::Value value;
        std::string errors;
        if (!m_reader->parse(request.data(), request.data() + request.size(), &value, &errors))
            return {};
        Json::Value answer = value;
        answer["MsgType"] = "Response";
        answer["Sender"] = value["Receiver"];
        answer["Receiver"] = value["Sender"];
        answer["Result"] = "Success";
        Json::Value parameter(Json::objectValue);
        parameter["aaasdf"] = "gwdsdf";
        answer["Parameter"] = parameter;
        return Json::writeString(m_writerBuilder, answer);
    }

private:
    std::unique_ptr<Json::CharReader> m_reader;
    Json::StreamWriterBuilder m_writerBuilder;
};

void BM_JsoncppRequestToAnswer(benchmark::State& state)
{
    const std::string& request = TypicalRequest();
    RequestToAnswer toAnswer;
    for (auto _ : state) {
        std::string text = toAnswer(request);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_JsoncppRequestToAnswer);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--loop") {
        const unsigned long count = std::strtoul(argv[2], nullptr, 10);
        const std::string& request = TypicalRequest();
        RequestToAnswer toAnswer;
        std::size_t bytes = 0;
        for (unsigned long i = 0; i < count; ++i)
            bytes += toAnswer(request).size();
        std::printf("%lu answers, %zu bytes\n", count, bytes);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
