// The pooled reader and writer give what a reader and a writer built afresh
// for each message give, byte for byte, on every file of the fuzz corpora,
// whatever the pool's objects read or wrote before.
#include "framework/message/JsonCodec.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using ZivovaZeruz::JsonCodec;

struct Fresh
{
    bool ok = false;
    std::string text; // the written value when ok
};

// The reference result: a new reader and writer for each call, so nothing from an earlier input
// can influence it. Their settings have to give the same output as JsonCodec, or the byte
// comparison would fail for reasons other than the pooling.
Fresh ReadAndWriteAfresh(const std::string& input)
{
    Json::CharReaderBuilder readerBuilder;
    readerBuilder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(readerBuilder.newCharReader());
    Json::Value value;
    std::string errors;
    Fresh fresh;
    try {
        fresh.ok = reader->parse(input.data(), input.data() + input.size(), &value, &errors);
    } catch (const Json::Exception&) {
        // jsoncpp raises instead of returning false when the nesting is too deep; both count as a
        // failed read.
        fresh.ok = false;
    }
    if (fresh.ok) {
        Json::StreamWriterBuilder writerBuilder;
        // An empty indentation puts the value on one line without added spaces.
        writerBuilder["indentation"] = "";
        fresh.text = Json::writeString(writerBuilder, value);
    }
    return fresh;
}

// Goes one level down: files lying directly in the corpus root are skipped, those in its
// subdirectories are read whole.
std::vector<std::string> CorpusFiles()
{
    std::vector<std::string> inputs;
    for (const auto& corpus : std::filesystem::directory_iterator(RURAZE_FUZZ_CORPUS)) {
        if (!corpus.is_directory())
            continue;
        for (const auto& file : std::filesystem::directory_iterator(corpus.path())) {
            // Binary mode keeps the bytes as stored, since line-end translation would change the
            // input.
            std::ifstream in(file.path(), std::ios::binary);
            inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return inputs;
}

// A corpus file holds a record or a bare payload; the JSON text starts at the
// first brace or bracket.
std::string JsonPart(const std::string& input)
{
    std::size_t start = input.find_first_of("{[");
    return start == std::string::npos ? input : input.substr(start);
}

TEST(JsonCodec, SameVerdictAndBytesAsFreshReaderAndWriterOnTheCorpora)
{
    const std::vector<std::string> inputs = CorpusFiles();
    // With an empty corpus the loops below would pass without comparing anything.
    ASSERT_GT(inputs.size(), 10u);
    std::size_t written = 0;
    // Twice round, so that every pooled object has read and written before.
    for (int round = 0; round < 2; ++round) {
        for (const std::string& raw : inputs) {
            for (const std::string& input : {raw, JsonPart(raw)}) {
                const Fresh fresh = ReadAndWriteAfresh(input);
                Json::Value value;
                std::string errors;
                const bool ok = JsonCodec::Read(input.data(), input.size(), value, errors);
                ASSERT_EQ(ok, fresh.ok) << input.substr(0, 200);
                if (!ok) {
                    EXPECT_FALSE(errors.empty());
                    continue;
                }
                EXPECT_EQ(JsonCodec::Write(value), fresh.text) << input.substr(0, 200);
                ++written;
            }
        }
    }
    // Makes sure that at least one input parsed and had its written form compared, not just
    // failures.
    EXPECT_GT(written, 0u);
}

TEST(JsonCodec, TooDeepANestingFailsAndTheNextReadSucceeds)
{
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    Json::Value value;
    std::string errors;
    EXPECT_FALSE(JsonCodec::Read(deep.data(), deep.size(), value, errors));
    EXPECT_FALSE(errors.empty());
    // Already in the form the writer gives, with no spaces, so the written text can be compared
    // with the input itself.
    const std::string good = R"({"A":[1,2,{"B":"c"}]})";
    Json::Value next;
    errors.clear();
    ASSERT_TRUE(JsonCodec::Read(good.data(), good.size(), next, errors)) << errors;
    EXPECT_EQ(JsonCodec::Write(next), good);
}

TEST(JsonCodec, ThreadsReadAndWriteAtTheSameTime)
{
    const std::string text = R"({"Parameter":{"Action":"Activate","Image":"a.png"},"Sequence":"123456"})";
    std::vector<std::thread> threads;
    // One slot per thread, sized before the threads start, so they count without a lock and no
    // slot moves.
    std::vector<int> mismatches(8, 0);
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                Json::Value value;
                std::string errors;
                if (!JsonCodec::Read(text.data(), text.size(), value, errors) ||
                    JsonCodec::Write(value) != text)
                    ++mismatches[t];
            }
        });
    }
    // The counts may be read only after all threads have ended.
    for (std::thread& thread : threads)
        thread.join();
    for (int count : mismatches)
        EXPECT_EQ(count, 0);
}

// A message of megabytes is written into the pooled writer's stream, which
// grows for it; the pool must not keep that buffer for the next message, or
// each thread that once wrote one holds as much for good.
TEST(JsonCodec, AWriteOfALargeMessageLeavesNoBufferInThePool)
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const auto inUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    const Json::Value large(std::string(4 * 1024 * 1024, 'x'));
    static_cast<void>(JsonCodec::Write(Json::Value("warm"))); // the pool's writer exists
    const std::size_t before = inUse();
    EXPECT_EQ(JsonCodec::Write(large).size(), large.asString().size() + 2);
    EXPECT_LT(inUse(), before + 1024 * 1024) << "the pool kept the grown buffer";
#else
    GTEST_SKIP() << "the heap's figures are glibc's, without a sanitizer";
#endif
}

} // namespace
