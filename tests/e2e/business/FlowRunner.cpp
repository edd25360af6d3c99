/*
 * Runs a scripted exchange step by step: one request goes out, the messages it causes are read and
 * answered, then the final answer, a probe and the captured log are checked. Records are matched
 * to expectations purely by their position in the stream, so one stray record would shift
 * everything after it; a fatal failure therefore ends the case. ExpectRegistration has to run
 * before the first Run on a connection, or the registration record would be taken for the first
 * message of an exchange. Requests and probes draw their numbers from one counter, so within a
 * runner no two share a sequence.
 */
#include "tests/e2e/business/FlowRunner.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <regex>

namespace RurazeBusinessTest {

namespace {

constexpr char kPluginName[] = "Business_RUrazeApp";
// The peer every request of the table comes from.
constexpr char kRequester[] = "Business_Platform";

// The whole string has to match: "SEQ000123" passes, "SEQ1234567" does not. The type is tested
// first because asString throws on an object or array.
bool IsSequence(const Json::Value& value)
{
    static const std::regex pattern("SEQ[0-9]{6}");
    return value.isString() && std::regex_match(value.asString(), pattern);
}

} // namespace

// Both references are kept, so the peer and the capture must outlive the runner.
FlowRunner::FlowRunner(FlowPeer& peer, RurazeLog::LogCapture& capture) : m_peer(peer), m_capture(capture) {}

// Malformed text is a non-fatal failure, since gtest's fatal assertions only work in functions
// returning void. The caller carries on with whatever the reader left in the value.
Json::Value FlowRunner::ParseJson(const std::string& text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        ADD_FAILURE() << "bad JSON in the case table: " << text << ": " << errors;
    return value;
}

// Empty indentation keeps the text on one line. RouterPeer sends this same form as the record's
// content.
std::string FlowRunner::Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

Json::Value FlowRunner::MakeRequest(const std::string& reqType, bool needResponse,
                                    const Json::Value& parameter, const std::string& sessionId,
                                    const std::string& sequence)
{
    Json::Value request(Json::objectValue);
    request["SessionId"] = sessionId;
    request["Sequence"] = sequence;
    request["Sender"] = kRequester;
    request["Receiver"] = kPluginName;
    request["MsgType"] = "Request";
    request["ReqType"] = reqType;
    request["NeedResponse"] = needResponse;
    request["Timeout"] = 5;
    request["Parameter"] = parameter;
    return request;
}

void FlowRunner::ExpectRegistration()
{
    std::optional<Json::Value> first = m_peer.Receive(kRecordWait);
    ASSERT_TRUE(first.has_value()) << "the plug-in sent no registration record";
    const Json::Value& record = *first;
    EXPECT_EQ(record["ReqType"], Json::Value("RegTrace")) << Compact(record);
    EXPECT_EQ(record["Sender"], Json::Value(kPluginName)) << Compact(record);
    EXPECT_EQ(record["Receiver"], Json::Value("Platform")) << Compact(record);
    EXPECT_EQ(record["MsgType"], Json::Value("Request")) << Compact(record);
    // A missing member of a const value reads as null, so it fails isIntegral. That test also
    // keeps asInt from throwing on text or an object.
    EXPECT_TRUE(record["Timeout"].isIntegral() && record["Timeout"].asInt() == 5) << Compact(record);
}

void FlowRunner::Run(const FlowCase& flow)
{
    for (std::size_t i = 0; i < flow.exchanges.size(); ++i) {
        RunExchange(flow.exchanges[i], flow.name + " #" + std::to_string(i + 1));
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// Each exchange uses two numbers, one here and one in Probe: the first request is SEQ200001, its
// probe SEQ200002, the second request SEQ200003. The counter is not reset between cases.
void FlowRunner::RunExchange(const Exchange& exchange, const std::string& label)
{
    // Cleared before the request goes out, so that the log checks see lines of this exchange only
    // and an earlier case cannot satisfy or spoil them.
    m_capture.Clear();
    ++m_counter;
    const std::string sessionId = "FlowTest" + std::to_string(500000 + m_counter);
    const std::string sequence = "SEQ" + std::to_string(200000 + m_counter);
    const Json::Value request = MakeRequest(exchange.reqType, exchange.needResponse,
                                            ParseJson(exchange.parameter), sessionId, sequence);
    ASSERT_TRUE(m_peer.Send(request)) << label;

    for (std::size_t i = 0; i < exchange.outgoing.size(); ++i) {
        const Outgoing& expected = exchange.outgoing[i];
        const std::string step = label + " message " + std::to_string(i + 1);
        std::optional<Json::Value> message = m_peer.Receive(kRecordWait);
        ASSERT_TRUE(message.has_value()) << step << ": nothing sent, expected " << expected.reqType << " to "
                                         << expected.receiver << " " << expected.parameter;
        // The check comes before the reply because a reply is built from the message itself, whose
        // sequence is chosen by the plug-in.
        CheckOutgoing(*message, expected, sessionId, step);
        ReplyTo(*message, expected);
        if (::testing::Test::HasFatalFailure())
            return;
    }

    // Without NeedResponse no answer is read here. One sent all the same is met by Probe, where
    // its sequence differs from the probe's.
    if (exchange.needResponse) {
        std::optional<Json::Value> answer = m_peer.Receive(kRecordWait);
        ASSERT_TRUE(answer.has_value()) << label << ": no answer";
        CheckAnswer(*answer, request, exchange.answer, label + " answer");
    }
    Probe(label);
    CheckLogs(exchange, label);
}

void FlowRunner::CheckOutgoing(const Json::Value& message, const Outgoing& expected,
                               const std::string& sessionId, const std::string& label)
{
    const std::string text = Compact(message);
    ASSERT_TRUE(message.isObject()) << label << ": " << text;
    // A response here would mean the plug-in answered before its handler sent
    // everything it had to send.
    ASSERT_EQ(message["MsgType"], Json::Value("Request")) << label << ": " << text;
    EXPECT_EQ(message["Sender"], Json::Value(kPluginName)) << label << ": " << text;
    EXPECT_EQ(message["ReqType"], Json::Value(expected.reqType)) << label << ": " << text;
    EXPECT_EQ(message["Receiver"], Json::Value(expected.receiver)) << label << ": " << text;
    EXPECT_TRUE(message["NeedResponse"].isBool() && message["NeedResponse"].asBool() == expected.needResponse)
        << label << ": \"NeedResponse\" should be " << expected.needResponse << ": " << text;
    EXPECT_TRUE(message["Timeout"].isIntegral() && message["Timeout"].asInt() == expected.timeout)
        << label << ": \"Timeout\" should be the integer " << expected.timeout << ": " << text;
    // Messages sent while handling a request must carry that request's session, while their
    // sequence is the plug-in's own and is checked for its form only.
    EXPECT_EQ(message["SessionId"], Json::Value(sessionId)) << label << ": " << text;
    EXPECT_TRUE(IsSequence(message["Sequence"])) << label << ": " << text;
    const Json::Value parameter = ParseJson(expected.parameter);
    // Json::Value compares types as well as contents, so 1 and "1" differ, but the order of an
    // object's members does not matter.
    EXPECT_EQ(message["Parameter"], parameter) << label << ":\n  sent     " << Compact(message["Parameter"])
                                               << "\n  expected " << Compact(parameter);
}

void FlowRunner::ReplyTo(const Json::Value& message, const Outgoing& expected)
{
    // The request stays unanswered, which lets a case play out the plug-in's time-out.
    if (expected.reply == Reply::None)
        return;
    // Starting from a copy keeps Sequence, SessionId and ReqType as sent, so the reply can be
    // matched to its request; only the direction and the outcome change.
    Json::Value reply = message;
    reply["MsgType"] = "Response";
    reply["Sender"] = message["Receiver"];
    reply["Receiver"] = message["Sender"];
    if (expected.reply == Reply::Success) {
        reply["Result"] = "Success";
    } else {
        reply["Result"] = "Failure";
        reply["ErrCode"] = "1";
        reply["ErrMsg"] = "refused";
    }
    reply["Parameter"] = ParseJson(expected.replyParameter);
    ASSERT_TRUE(m_peer.Send(reply));
}

void FlowRunner::CheckAnswer(const Json::Value& message, const Json::Value& request,
                             const std::string& answer, const std::string& label)
{
    const std::string text = Compact(message);
    ASSERT_TRUE(message.isObject()) << label << ": " << text;
    // A scripted answer is due now, so a further request from the plug-in, one more than the case
    // lists, stops here.
    ASSERT_EQ(message["MsgType"], Json::Value("Response")) << label << ": unexpected message " << text;
    EXPECT_EQ(message["Sender"], Json::Value(kPluginName)) << label << ": " << text;
    EXPECT_EQ(message["Receiver"], Json::Value(kRequester)) << label << ": " << text;
    EXPECT_EQ(message["Sequence"], request["Sequence"]) << label << ": " << text;
    EXPECT_EQ(message["SessionId"], request["SessionId"]) << label << ": " << text;
    EXPECT_EQ(message["ReqType"], request["ReqType"]) << label << ": " << text;
    EXPECT_EQ(message["Result"], Json::Value("Success")) << label << ": " << text;
    const Json::Value expected = ParseJson(answer);
    EXPECT_EQ(message["Parameter"], expected)
        << label << ":\n  answered " << Compact(message["Parameter"]) << "\n  expected " << Compact(expected);
}

// Because records arrive in order, a leftover message is read in place of the probe's answer and
// fails on its type, or on its sequence if it is a response.
void FlowRunner::Probe(const std::string& label)
{
    ++m_counter;
    const Json::Value probe =
        MakeRequest("Event", true, ParseJson(R"({"Action":"WindowShowed"})"),
                    "FlowProbe" + std::to_string(m_counter), "SEQ" + std::to_string(200000 + m_counter));
    ASSERT_TRUE(m_peer.Send(probe)) << label;
    std::optional<Json::Value> answer = m_peer.Receive(kRecordWait);
    ASSERT_TRUE(answer.has_value()) << label << ": the probe was not answered";
    CheckAnswer(*answer, probe, R"({"aaasdf":"gwdsdf"})", label + " probe (nothing else may come first)");
}

void FlowRunner::CheckLogs(const Exchange& exchange, const std::string& label)
{
    // The lines were written on the processing thread before the probe's
    // answer went out; the wait only guards against a slow sink.
    for (const LogLine& line : exchange.logs)
        EXPECT_TRUE(m_capture.WaitForText(line.level, line.text, std::chrono::milliseconds(5000)))
            << label << ": missing " << RurazeLog::LevelName(line.level) << " line \"" << line.text << "\"";
    // Every line of the business unit names its operation by its qualified name.
    for (const RurazeLog::LogRecord& record : m_capture.Lines()) {
        if (record.unit != "RUrazeAppBusinessPlugin")
            continue;
        // rfind from position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(record.function.rfind("RUrazeAppBusinessPlugin::", 0), 0u)
            << label << ": line \"" << record.text << "\" written under " << record.function;
    }
    // The wait above looked at level and text alone; here every matching line must also come from
    // the business unit.
    for (const LogLine& line : exchange.logs) {
        for (const RurazeLog::LogRecord& record : m_capture.Lines()) {
            if (record.level == line.level && record.text == line.text) {
                EXPECT_EQ(record.unit, "RUrazeAppBusinessPlugin") << label << ": \"" << line.text << "\"";
            }
        }
    }
    // Absence is judged by a single count without waiting, so it relies on the probe having been
    // answered first.
    for (const LogLine& line : exchange.absent)
        EXPECT_EQ(m_capture.Count(line.level, line.text), 0u)
            << label << ": unexpected " << RurazeLog::LevelName(line.level) << " line \"" << line.text
            << "\"";
}

} // namespace RurazeBusinessTest
