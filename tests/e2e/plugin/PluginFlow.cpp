#include "tests/e2e/plugin/PluginFlow.h"

#include "framework/message/Package.h"

#include <json/reader.h>
#include <json/writer.h>

namespace RurazePluginTest {

std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

PluginFlow::PluginFlow() = default;

void PluginFlow::SetUp()
{
    m_router = std::make_unique<TestRouter>();
}

PluginFlow::~PluginFlow()
{
    // Null when the test never started the plug-in or has already released it. Otherwise the
    // plug-in stops while the router, a member of this fixture, still exists.
    if (m_plugin)
        m_plugin->Stop();
}

void PluginFlow::StartPlugin(std::vector<std::string> namedHandlers)
{
    m_plugin = std::make_unique<TestPlugin>(std::move(namedHandlers));
    m_plugin->Initialize(kOwnName, m_router->Address());
    if (m_answerHoldBudget)
        m_plugin->SetAnswerHoldBudget(*m_answerHoldBudget);
    m_plugin->Start();
    std::optional<std::size_t> connection = m_router->WaitForConnection(std::chrono::seconds(8));
    ASSERT_TRUE(connection) << "the plug-in did not connect";
    m_connection = *connection;
    std::optional<Json::Value> first = Read(std::chrono::seconds(8));
    ASSERT_TRUE(first) << "the plug-in did not connect";
    m_register = *first;
    ASSERT_EQ(m_register["ReqType"].asString(), "RegTrace");
}

void PluginFlow::Write(const Json::Value& package)
{
    WriteRaw(Compact(package));
}

void PluginFlow::WriteRaw(const std::string& payload)
{
    m_router->Send(m_connection, payload);
}

std::optional<Json::Value> PluginFlow::Read(std::chrono::milliseconds timeout)
{
    std::optional<std::string> payload = m_router->WaitForRecord(m_connection, timeout);
    if (!payload)
        return std::nullopt;
    Json::Value value;
    std::string errors;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // A parse error fails the test without ending it, and the value is still returned; nullopt
    // means only that no record came in time.
    EXPECT_TRUE(reader->parse(payload->data(), payload->data() + payload->size(), &value, &errors))
        << *payload << ": " << errors;
    return value;
}

Json::Value PluginFlow::MakeRequest(const std::string& reqType, const Json::Value& parameter,
                                    bool needResponse)
{
    // The first request has n = 1 and gets "SEQ100001" and "Business_Peer500001"; the next gets
    // "SEQ100002".
    int n = m_nextSequence++;
    Json::Value request(Json::objectValue);
    request["SessionId"] = "Business_Peer" + std::to_string(500000 + n);
    request["Sequence"] = "SEQ" + std::to_string(100000 + n);
    request["Sender"] = "Business_Peer";
    request["Receiver"] = kOwnName;
    request["NeedResponse"] = needResponse;
    request["MsgType"] = "Request";
    request["ReqType"] = reqType;
    request["Timeout"] = 5;
    request["Parameter"] = parameter;
    return request;
}

Json::Value PluginFlow::AnswerTo(const Json::Value& request, const char* result, const Json::Value& parameter)
{
    // Starting from a copy keeps "Sequence" and "SessionId", which tie the answer to its request.
    Json::Value answer = request;
    answer["MsgType"] = "Response";
    answer["Sender"] = request["Receiver"];
    answer["Receiver"] = request["Sender"];
    answer["Result"] = result;
    answer["Parameter"] = parameter;
    return answer;
}

std::vector<Json::Value> PluginFlow::DrainUntilMarker()
{
    Json::Value marker = MakeRequest("Query", Json::Value(Json::objectValue));
    marker["Parameter"]["Marker"] = true;
    Write(marker);
    std::vector<Json::Value> before;
    while (std::optional<Json::Value> next = Read()) {
        // The type is compared as well as the sequence, so only the response ends the loop; the
        // marker itself is not returned.
        if ((*next)["Sequence"] == marker["Sequence"] && (*next)["MsgType"] == "Response")
            return before;
        before.push_back(*next);
    }
    ADD_FAILURE() << "the marker was not answered";
    return before;
}

std::optional<Json::Value> PluginFlow::ReadAnswer(const std::string& sequence,
                                                  std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        // Each read gets only the time that is left, so unrelated packages, which are dropped
        // here, cannot extend the total wait.
        std::optional<Json::Value> next = Read(left);
        if (!next)
            break;
        if ((*next)["Sequence"].asString() == sequence && (*next)["MsgType"].asString() == "Response")
            return next;
    }
    return std::nullopt;
}

} // namespace RurazePluginTest
