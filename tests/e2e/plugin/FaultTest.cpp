// The plug-in against a router that misbehaves on purpose. Each row brings
// one fault about; every row then checks what a user of the plug-in relies
// on: the line in the log, memory bounded by the channel's own counters, the
// next request answered, and nothing answered twice.
#include "devkit/loglib/LogSetup.h"
#include "framework/message/RecordFrame.h"
#include "framework/transport/TransChannelPrivate.h"
#include "tests/e2e/plugin/PluginFlow.h"

#include <json/value.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

using namespace RurazePluginTest;
using RurazeLog::Level;
using RurazeLog::LogRecord;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;
// The receive buffer may keep this much once it is empty again.
constexpr std::size_t kReceiveFloor = 64 * kKiB;
constexpr std::string_view kDiscarded = "Discarded packet data: ";

bool HasControlByte(std::string_view text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

// How many dropped bytes one "Discarded packet data" line stands for: the
// count after the shown bytes when they were cut, otherwise the shown bytes
// with their escapes undone.
std::size_t DroppedBytesIn(std::string_view shown)
{
    std::size_t open = shown.rfind("... (");
    if (open != std::string_view::npos && shown.ends_with(" bytes)"))
        return std::stoul(std::string(shown.substr(open + 5)));
    std::size_t n = 0;
    for (std::size_t i = 0; i < shown.size(); ++i, ++n) {
        if (shown[i] == '\\')
            i += shown[i + 1] == 'x' ? 3 : 1;
    }
    return n;
}

using RurazeLog::PortRangeGuard;

class FaultFlow;

struct FaultRow
{
    const char* name;
    // Brings the fault about on the started plug-in and leaves m_connection
    // on the connection that the next request is to be written to.
    void (*inflict)(FaultFlow& flow);
    Level level;
    std::string_view line; // the start of the line the fault leaves in the log
    // Further checks of the row's own, after the common ones; may be null.
    void (*check)(FaultFlow& flow);
};

// The row's name where a test's parameter is shown.
void PrintTo(const FaultRow& row, std::ostream* out)
{
    *out << row.name;
}

class FaultFlow : public PluginFlow, public ::testing::WithParamInterface<FaultRow>
{
public:
    ZivovaZeruz::TransChannelPrivate& Channel()
    {
        return *ZivovaZeruz::PrivateOf(*m_plugin->DefaultChannel());
    }

    // A fresh request on the current connection is answered once: a marker
    // written behind it is answered too, and anything answered twice would
    // have come before the marker's answer.
    void ExpectNextRequestAnsweredOnce()
    {
        Json::Value input(Json::objectValue);
        input["Next"] = true;
        Json::Value request = MakeRequest("Query", input);
        Write(request);
        std::optional<Json::Value> answer = ReadAnswer(request["Sequence"].asString(), 60s);
        ASSERT_TRUE(answer) << "the next request was not answered";
        EXPECT_EQ((*answer)["Result"].asString(), "Success");
        DrainUntilMarker();
        EXPECT_EQ(AnswersTo(request["Sequence"].asString()), 1u);
    }

    // Every answer the plug-in sent, on every connection of every router.
    std::map<std::string, std::size_t> AnswersBySequence() const
    {
        std::vector<std::string> records = m_earlierRecords;
        std::vector<std::string> current = m_router->AllRecords();
        records.insert(records.end(), current.begin(), current.end());
        std::map<std::string, std::size_t> answers;
        for (const std::string& record : records) {
            ZivovaZeruz::Package package;
            package.Parse(record);
            if (package.Value().isObject() && package.GetMsgType() == "Response")
                ++answers[package.GetSequence()];
        }
        return answers;
    }

    std::size_t AnswersTo(const std::string& sequence) const
    {
        std::map<std::string, std::size_t> answers = AnswersBySequence();
        auto found = answers.find(sequence);
        return found == answers.end() ? 0 : found->second;
    }

    // Takes the next connection the plug-in makes and its register record.
    void TakeNewConnection()
    {
        std::optional<std::size_t> again = m_router->WaitForConnection(20s);
        ASSERT_TRUE(again) << "the plug-in did not connect again";
        m_connection = *again;
        std::optional<Json::Value> first = Read(10s);
        ASSERT_TRUE(first);
        EXPECT_EQ((*first)["ReqType"].asString(), "RegTrace");
    }

    std::string ConnectedLine() const
    {
        return "Channel " + std::string(kOwnName) + "_Router(" +
               std::to_string(m_plugin->DefaultChannel()->Id()) + ")(" + m_router->Address() + ") connected.";
    }

    // --- The faults ---

    // Accepts the answers it asked for and never reads them.
    static void NeverReads(FaultFlow& flow)
    {
        flow.Channel().SetTestSeam(ZivovaZeruz::ChannelTestSeam::WithSendLimit(1 * kMiB));
        flow.m_router->SetStallReading(true);
        Json::Value input(Json::objectValue);
        input["Blob"] = std::string(256 * kKiB, 'b'); // the echo answer is as large
        for (int i = 0; i < 64; ++i)
            flow.Write(flow.MakeRequest("Query", input));
        EXPECT_TRUE(flow.m_capture.WaitFor(
            [](const std::vector<LogRecord>& records) {
                for (const LogRecord& r : records) {
                    if (r.level == Level::Error && r.text.starts_with("Send queue full: "))
                        return true;
                }
                return false;
            },
            60s));
        flow.m_router->SetStallReading(false);
    }

    // Sends the start of a record and is gone before the rest.
    static void DiesInARecord(FaultFlow& flow)
    {
        flow.m_router->SendRaw(flow.m_connection, "\n300\n" + std::string(100, 'h'));
        flow.m_router->CloseAfterSent(flow.m_connection);
        flow.TakeNewConnection();
    }

    // Dies with its connections and listener, and a new router takes its port.
    static void ReappearsOnTheSamePort(FaultFlow& flow)
    {
        const unsigned short port = flow.m_router->Port();
        flow.m_earlierRecords = flow.m_router->AllRecords();
        flow.m_router.reset();
        flow.m_router = std::make_unique<TestRouter>(port);
        flow.TakeNewConnection();
    }

    // Goes down while the next local port handed out is its own, and comes
    // back on that port after some attempts.
    static void ListensOnTheNextPort(FaultFlow& flow)
    {
        const int port = flow.m_router->Port();
        flow.m_ports.emplace(port, port + 20);
        const std::size_t errors = flow.m_capture.Records().size();
        flow.m_router->StopListening();
        // Reset, so that the port is free at once (an orderly close would
        // leave the router's end waiting on it, and the bind would fail).
        flow.m_router->Abort(flow.m_connection);
        EXPECT_TRUE(flow.m_capture.WaitFor(
            [errors](const std::vector<LogRecord>& records) {
                std::size_t failed = 0;
                for (std::size_t i = errors; i < records.size(); ++i) {
                    if (records[i].level == Level::Error && records[i].text.starts_with("Connect error: "))
                        ++failed;
                }
                return failed >= 2;
            },
            15s));
        EXPECT_EQ(flow.m_capture.Count(Level::Info, flow.ConnectedLine()), 1u)
            << "connected while the router was down";
        ASSERT_TRUE(flow.m_router->StartListening()) << "the router's port is held";
        flow.TakeNewConnection();
    }

    // 8 MiB of bytes that are no records: every byte value but the line feed.
    static void FloodsWithGarbage(FaultFlow& flow)
    {
        std::string flood;
        flood.reserve(8 * kMiB);
        for (std::size_t i = 0; flood.size() < 8 * kMiB; ++i) {
            char c = static_cast<char>(i % 256);
            if (c != '\n')
                flood += c;
        }
        flow.m_floodSize = flood.size();
        flow.m_router->SendRaw(flow.m_connection, flood);
    }

    static void CheckGarbageLines(FaultFlow& flow)
    {
        std::size_t dropped = 0;
        for (const LogRecord& line : flow.m_capture.Lines()) {
            EXPECT_FALSE(HasControlByte(line.text)) << line.text.substr(0, 80);
            if (line.level != Level::Warn || !line.text.starts_with(kDiscarded))
                continue;
            // Each byte shows as at most four characters; 256 of them, then the count.
            EXPECT_LE(line.text.size(), kDiscarded.size() + 4 * 256 + 32);
            dropped += DroppedBytesIn(std::string_view(line.text).substr(kDiscarded.size()));
        }
        EXPECT_EQ(dropped, flow.m_floodSize);
    }

    // Three packages of the largest size a record carries, each for another
    // plug-in.
    static void FloodsWithLargestRecords(FaultFlow& flow)
    {
        const std::string head = R"({"Receiver":"Business_Other","MsgType":"Request","Blob":")";
        const std::string tail = "\"}";
        std::string payload = head;
        payload.append(ZivovaZeruz::RecordFrame::kMaxPayload - head.size() - tail.size(), 'l');
        payload += tail;
        for (int i = 0; i < 3; ++i)
            flow.m_router->Send(flow.m_connection, payload);
    }

protected:
    std::vector<std::string> m_earlierRecords; // of routers that are gone
    std::optional<PortRangeGuard> m_ports;
    std::size_t m_floodSize = 0;
};

TEST_P(FaultFlow, NextRequestIsAnsweredOnceAndMemoryStaysBounded)
{
    const FaultRow& row = GetParam();
    StartPlugin();
    ASSERT_TRUE(m_plugin->DefaultChannel());
    row.inflict(*this);
    if (HasFatalFailure())
        return;

    EXPECT_TRUE(m_capture.WaitFor(
        [&row](const std::vector<LogRecord>& records) {
            for (const LogRecord& r : records) {
                if (r.level == row.level && r.text.starts_with(row.line))
                    return true;
            }
            return false;
        },
        30s))
        << "no line starting with " << row.line;
    ExpectNextRequestAnsweredOnce();

    EXPECT_LE(Channel().Counters().pendingPeakBytes, Channel().Counters().sendLimit);
    EXPECT_LE(Channel().Counters().receiveBufferBytes, kReceiveFloor);
    for (const auto& [sequence, count] : AnswersBySequence())
        EXPECT_EQ(count, 1u) << sequence << " answered " << count << " times";
    if (row.check)
        row.check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Router, FaultFlow,
    ::testing::Values(FaultRow{"NeverReads", &FaultFlow::NeverReads, Level::Error,
                               "Send queue full: ", nullptr},
                      FaultRow{"DiesInTheMiddleOfARecord", &FaultFlow::DiesInARecord, Level::Warn,
                               "Dropped 105 bytes of an unfinished record", nullptr},
                      FaultRow{"ReappearsOnTheSamePort", &FaultFlow::ReappearsOnTheSamePort, Level::Info,
                               "Client Channel ", nullptr},
                      FaultRow{"ListensOnThePortHandedOutNext", &FaultFlow::ListensOnTheNextPort,
                               Level::Error, "Connect error: return=", nullptr},
                      FaultRow{"FloodsWithGarbage", &FaultFlow::FloodsWithGarbage, Level::Warn, kDiscarded,
                               &FaultFlow::CheckGarbageLines},
                      FaultRow{"FloodsWithTheLargestRecords", &FaultFlow::FloodsWithLargestRecords,
                               Level::Warn, "Request receiver is not equal to ", nullptr}),
    [](const ::testing::TestParamInfo<FaultRow>& info) { return std::string(info.param.name); });

} // namespace
