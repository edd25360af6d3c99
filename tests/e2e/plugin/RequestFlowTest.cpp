// Requests from the router to the plug-in: the response rules, the receiver
// filter, named handlers and packages that cannot be read.
#include "framework/transport/TransChannelPrivate.h"
#include "tests/e2e/plugin/PluginFlow.h"

#include <json/reader.h>
#include <json/value.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace RurazePluginTest;
using RurazeLog::Level;

namespace {

// Builds a JSON object in place, so calls can be nested for inner objects. A key given twice keeps
// its last value, and an empty list gives an empty object, not null.
Json::Value Object(std::initializer_list<std::pair<const char*, Json::Value>> members)
{
    Json::Value value(Json::objectValue);
    for (const auto& [key, member] : members)
        value[key] = member;
    return value;
}

const Json::Value kAbsent; // null: the member is left out

} // namespace

// StartPlugin has already read the record into m_register, so this test only looks at its members.
TEST_F(PluginFlow, RegisterRecordIsTheFirstRecordOfTheConnection)
{
    StartPlugin();
    EXPECT_EQ(m_register["ReqType"].asString(), "RegTrace");
    EXPECT_EQ(m_register["Sender"].asString(), kOwnName);
    EXPECT_EQ(m_register["Receiver"].asString(), "Platform");
    EXPECT_EQ(m_register["MsgType"].asString(), "Request");
    // The type is checked apart from the value: a timeout sent as the text "5" would fail here.
    EXPECT_TRUE(m_register["Timeout"].isInt());
    EXPECT_EQ(m_register["Timeout"].asInt(), 5);
    // isMember tells a missing member from one that is null. Indexing with [] would not, and on a
    // non-const value it would also insert the member it was asked for.
    EXPECT_FALSE(m_register.isMember("NeedResponse"));
    EXPECT_FALSE(m_register.isMember("Parameter"));
}

// Runs each row as one request against the same plug-in and checks which handler ran, what it was
// given, what was logged and what was answered. The rows share that plug-in, so their order
// matters: the last row shows that an event is still answered after the rows whose handlers
// raised.
TEST_F(PluginFlow, ResponseRules)
{
    StartPlugin();
    const std::string own = kOwnName;
    Json::Value echoInput = Object({{"Key", "value"}});
    // Becomes {"Actions":{"Business_Tester":{"Run":1}}}. The two variants below differ in one
    // point each: an entry under another name, and an own entry that is empty. Both are expected
    // to fail as not defined.
    Json::Value ownAction = Object({{"Actions", Object({{kOwnName, Object({{"Run", 1}})}})}});
    Json::Value otherAction = Object({{"Actions", Object({{"Business_Other", Object({{"Run", 1}})}})}});
    Json::Value emptyAction = Object({{"Actions", Object({{kOwnName, Json::Value(Json::objectValue)}})}});

    struct Row
    {
        const char* name;
        const char* reqType;
        Json::Value needResponse; // null: absent
        Json::Value sender;       // null: absent
        Json::Value parameter;
        const char* handler; // nullptr: no handler runs
        bool answered;
        const char* result;
        const char* errMsg; // for failures
        const char* answerReceiver;
    };
    // The rows keep pointers into this string, so it has to outlive the table and must not be
    // changed after it.
    const std::string notDefined = "Action [" + own + "] is not defined";
    const Row rows[] = {
        {"event answered", "Event", true, "Business_Peer", echoInput, "OnEvent", true, "Success", nullptr,
         "Business_Peer"},
        {"sender absent", "Event", true, kAbsent, echoInput, "OnEvent", true, "Success", nullptr, "All"},
        {"sender empty", "Event", true, "", echoInput, "OnEvent", true, "Success", nullptr, "All"},
        {"event no answer wanted", "Event", false, "Business_Peer", echoInput, "OnEvent", false, nullptr,
         nullptr, nullptr},
        {"event need-response absent", "Event", kAbsent, "Business_Peer", echoInput, "OnEvent", false,
         nullptr, nullptr, nullptr},
        {"query answered", "Query", true, "Business_Peer", echoInput, "OnQuery", true, "Success", nullptr,
         "Business_Peer"},
        {"query not answered", "Query", kAbsent, "Business_Peer", echoInput, "OnQuery", false, nullptr,
         nullptr, nullptr},
        {"ability own entry", "Ability", true, "Business_Peer", ownAction, "OnAbility", true, "Success",
         nullptr, "Business_Peer"},
        {"ability own entry no answer", "Ability", false, "Business_Peer", ownAction, "OnAbility", false,
         nullptr, nullptr, nullptr},
        {"ability other entry", "Ability", true, "Business_Peer", otherAction, nullptr, true, "Failure",
         notDefined.c_str(), "Business_Peer"},
        {"ability empty entry", "Ability", true, "Business_Peer", emptyAction, nullptr, true, "Failure",
         notDefined.c_str(), "Business_Peer"},
        {"ability no parameter", "Ability", true, "Business_Peer", kAbsent, nullptr, true, "Failure",
         notDefined.c_str(), "Business_Peer"},
        {"lower-case type", "event", true, "Business_Peer", echoInput, nullptr, true, "Failure",
         "Request type error.", "Business_Peer"},
        {"register type", "RegTrace", true, "Business_Peer", echoInput, nullptr, true, "Failure",
         "Request type error.", "Business_Peer"},
        {"empty type", "", true, "Business_Peer", echoInput, nullptr, true, "Failure", "Request type error.",
         "Business_Peer"},
        {"handler raises OrvaneException", "Event", true, "Business_Peer",
         Object({{"Do", "orvane"}, {"Text", "refused here"}}), "OnEvent", true, "Failure", "refused here",
         "Business_Peer"},
        {"handler raises something else", "Query", true, "Business_Peer", Object({{"Do", "runtime"}}),
         "OnQuery", false, nullptr, nullptr, nullptr},
        {"answered after a handler raised", "Event", true, "Business_Peer", echoInput, "OnEvent", true,
         "Success", nullptr, "Business_Peer"},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // MakeRequest always sets "NeedResponse" and "Sender", so both are removed and put back
        // only when the row has a value. A null in the row thus means a missing member, not a JSON
        // null on the wire.
        Json::Value request = MakeRequest(row.reqType, row.parameter);
        request.removeMember("NeedResponse");
        if (!row.needResponse.isNull())
            request["NeedResponse"] = row.needResponse;
        request.removeMember("Sender");
        // An empty string is not null, so the "sender empty" row does send "Sender":"". It expects
        // the same receiver, "All", as the row without a sender.
        if (!row.sender.isNull())
            request["Sender"] = row.sender;
        if (row.parameter.isNull())
            request.removeMember("Parameter");
        // The recorded calls add up over all rows, so each row counts from its own starting point.
        std::size_t callsBefore = m_plugin->Calls().size();
        m_capture.Clear();
        Write(request);
        // Returns once the marker is answered, so the row's request has been dealt with before the
        // calls and the log are examined. For a row without an answer this takes the place of
        // waiting for a timeout.
        std::vector<Json::Value> sent = DrainUntilMarker();

        std::vector<HandlerCall> calls = m_plugin->Calls();
        // The marker is a query and runs OnQuery once more.
        std::size_t rowCalls = calls.size() - callsBefore - 1;
        // The count is asserted before the index below is used. With 5 calls before the row, the
        // list then holds 7: index 5 is the row's call and index 6 the marker's.
        if (row.handler) {
            ASSERT_EQ(rowCalls, 1u);
            const HandlerCall& call = calls[callsBefore];
            EXPECT_EQ(call.handler, row.handler);
            EXPECT_EQ(call.request.GetSequence(), request["Sequence"].asString());
            // An ability handler is given only the plug-in's own entry, {"Run":1} for ownAction,
            // while the other handlers get the whole parameter.
            Json::Value expectedInput =
                row.reqType == std::string("Ability") ? row.parameter["Actions"][kOwnName] : row.parameter;
            EXPECT_EQ(call.input.GetJson(), expectedInput);
        } else {
            EXPECT_EQ(rowCalls, 0u);
        }

        // Only a handler that raised something else than OrvaneException is
        // logged as an unknown exception.
        bool raisedOther = row.parameter.isObject() && row.parameter.get("Do", "").asString() == "runtime";
        // Checked on each row, so the line must also be missing where the handler raised
        // OrvaneException, whose text goes into the answer instead.
        EXPECT_EQ(m_capture.Count(Level::Error, "Catch unknown exception."), raisedOther ? 1u : 0u);
        if (!row.answered) {
            // The message is evaluated only when the check fails, that is when there is a first
            // element to print.
            EXPECT_TRUE(sent.empty()) << Compact(sent.front());
            continue;
        }
        // Exactly one answer: a second one sent for the same request would be caught here too.
        ASSERT_EQ(sent.size(), 1u);
        const Json::Value& answer = sent.front();
        EXPECT_EQ(answer["MsgType"].asString(), "Response");
        EXPECT_EQ(answer["Sender"].asString(), own);
        EXPECT_EQ(answer["Receiver"].asString(), row.answerReceiver);
        // These members are compared as JSON values, so a changed type, such as a timeout turned
        // into text, fails as well as a changed value.
        EXPECT_EQ(answer["Sequence"], request["Sequence"]);
        EXPECT_EQ(answer["SessionId"], request["SessionId"]);
        EXPECT_EQ(answer["ReqType"], request["ReqType"]);
        EXPECT_EQ(answer["Timeout"], request["Timeout"]);
        EXPECT_EQ(answer["Result"].asString(), row.result);
        // The success rows name a handler, so row.handler is not null in this branch; the failure
        // rows set errMsg for the other one.
        if (std::string(row.result) == "Success") {
            EXPECT_FALSE(answer.isMember("ErrCode"));
            EXPECT_EQ(answer["Parameter"]["Handler"].asString(), row.handler);
            // The handler's echo shows that the input reached the answer unchanged, not only the
            // handler.
            Json::Value expectedInput =
                row.reqType == std::string("Ability") ? row.parameter["Actions"][kOwnName] : row.parameter;
            EXPECT_EQ(answer["Parameter"]["Echo"], expectedInput);
        } else {
            // asString would also turn the number 999 into "999", so the type needs a check of its
            // own.
            EXPECT_TRUE(answer["ErrCode"].isString());
            EXPECT_EQ(answer["ErrCode"].asString(), "999");
            EXPECT_EQ(answer["ErrMsg"].asString(), row.errMsg);
            // A failure keeps the request's parameter.
            EXPECT_EQ(answer.get("Parameter", Json::Value()),
                      row.parameter.isNull() ? Json::Value() : row.parameter);
        }
    }
}

// The answer's sender is the receiver as the request gave it, so a request to "All" is answered
// from "All" and not under the plug-in's own name. ReadAnswer matches by sequence and type, so it
// finds the answer whatever its sender.
TEST_F(PluginFlow, RequestToAllIsAnsweredFromAll)
{
    StartPlugin();
    Json::Value request = MakeRequest("Event", Object({{"Key", 1}}));
    request["Receiver"] = "All";
    Write(request);
    std::optional<Json::Value> answer = ReadAnswer(request["Sequence"].asString());
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["Sender"].asString(), "All");
    EXPECT_EQ((*answer)["Result"].asString(), "Success");
}

// The rows show that the receiver is judged before the type: a foreign "Response" or "Bogus"
// package gives the receiver warning, not the line its type would give. The match is exact, so
// "business_tester" and an empty receiver count as foreign.
TEST_F(PluginFlow, ReceiverFilterDropsPackagesForOthersWhateverTheirType)
{
    StartPlugin();
    // The table below points into this text, so it has to stay alive and unchanged while the rows
    // are used.
    const std::string foreignWarning =
        "Request receiver is not equal to [" + std::string(kOwnName) + "] or [All], ignore the package";
    struct Row
    {
        const char* receiver;
        const char* msgType;
        const char* warning; // expected line (warning or error), nullptr: handled
        Level level;
        bool handled;
    };
    const Row rows[] = {
        {"Business_Other", "Request", foreignWarning.c_str(), Level::Warn, false},
        {"Business_Other", "Response", foreignWarning.c_str(), Level::Warn, false},
        {"Business_Other", "Bogus", foreignWarning.c_str(), Level::Warn, false},
        {"business_tester", "Request", foreignWarning.c_str(), Level::Warn, false},
        {"", "Request", foreignWarning.c_str(), Level::Warn, false},
        {kOwnName, "Bogus", "unknown package type [Bogus]", Level::Warn, false},
        {"All", "Bogus", "unknown package type [Bogus]", Level::Warn, false},
        {kOwnName, "Response", "The response package session was not found.", Level::Error, false},
        {"All", "Response", "The response package session was not found.", Level::Error, false},
        {kOwnName, "Request", nullptr, Level::Info, true},
        {"All", "Request", nullptr, Level::Info, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.receiver) + " " + row.msgType);
        m_capture.Clear();
        // No response is asked for, so even the handled rows send nothing and the empty drain
        // below can hold for each row.
        Json::Value package = MakeRequest("Event", Object({{"Key", 2}}), false);
        package["Receiver"] = row.receiver;
        package["MsgType"] = row.msgType;
        std::size_t callsBefore = m_plugin->Calls().size();
        Write(package);
        EXPECT_TRUE(DrainUntilMarker().empty());
        // One call is taken off for the marker: a handled row adds 2 calls and gives 1, a dropped
        // row adds 1 and gives 0.
        EXPECT_EQ(m_plugin->Calls().size() - callsBefore - 1, row.handled ? 1u : 0u);
        // The handled rows have no line to look for, and their level is not used.
        if (row.warning) {
            EXPECT_EQ(m_capture.Count(row.level, row.warning), 1u);
        }
        // Makes sure that packages which pass the filter do not also log the receiver warning. The
        // null test comes first because a null pointer must not be compared with a std::string;
        // the comparison itself is by content.
        EXPECT_EQ(m_capture.Count(Level::Warn, foreignWarning),
                  (row.warning && row.warning == foreignWarning) ? 1u : 0u);
    }
}

// A handler registered as "RUrazeApp|WindowStatusChanged" is reached by the part after the bar
// alone. The full text with the bar matches no named handler and falls back to OnEvent, as does
// the unregistered "Activate".
TEST_F(PluginFlow, NamedHandlersAreReachedByAction)
{
    StartPlugin({"RUrazeApp|WindowStatusChanged", "NavigateError"});
    struct Row
    {
        const char* action;
        const char* handler;
    };
    for (const Row& row :
         {Row{"WindowStatusChanged", "WindowStatusChanged"}, Row{"NavigateError", "NavigateError"},
          Row{"RUrazeApp|WindowStatusChanged", "OnEvent"}, Row{"Activate", "OnEvent"}}) {
        SCOPED_TRACE(row.action);
        Json::Value request = MakeRequest("Event", Object({{"Action", row.action}}));
        Write(request);
        std::optional<Json::Value> answer = ReadAnswer(request["Sequence"].asString());
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)["Result"].asString(), "Success");
        EXPECT_EQ((*answer)["Parameter"]["Handler"].asString(), row.handler);
        // No marker is sent in this test, so the last recorded call belongs to this row's request.
        EXPECT_EQ(m_plugin->Calls().back().handler, row.handler);
    }
}

// Sends payloads that are valid JSON but not usable packages: the first ones are not objects, the
// others hold an array or object where text is expected. The marker after each one shows that the
// plug-in still reads and answers.
TEST_F(PluginFlow, TransferThreadSurvivesPackagesItCannotRead)
{
    StartPlugin();
    const std::string payloads[] = {
        "[1,2]",
        "5",
        "\"text\"",
        R"({"Receiver":["Business_Tester"],"MsgType":"Request","ReqType":"Event"})",
        R"({"Receiver":"Business_Tester","MsgType":{"x":1},"ReqType":"Event"})",
        R"({"Receiver":"Business_Tester","MsgType":"Response","Sequence":["SEQ1"]})",
        R"({"Receiver":"Business_Tester","MsgType":"Request","Sequence":{"n":1},"ReqType":"Event","NeedResponse":true})",
    };
    for (const std::string& payload : payloads) {
        SCOPED_TRACE(payload);
        m_capture.Clear();
        std::size_t callsBefore = m_plugin->Calls().size();
        // Sent raw because MakeRequest would fill these members with proper strings. The last
        // payload even asks for a response, and still nothing may come back.
        WriteRaw(payload);
        EXPECT_TRUE(DrainUntilMarker().empty());
        EXPECT_EQ(m_plugin->Calls().size() - callsBefore, 1u); // the marker only
        // The expected text is made by the same Package class, so the check follows its output
        // format and needs no copy of it here.
        ZivovaZeruz::Package parsed;
        parsed.Parse(payload);
        EXPECT_EQ(m_capture.Count(Level::Warn, "Malformed package dropped: " + parsed.ToString()), 1u);
    }
}

// The operators' tools parse the JSON that "Request:" and "Response:" lines
// carry: it is the text the plug-in's writer made, a quote, a backslash and
// text of the platform (written as \u escapes) included.
TEST_F(PluginFlow, RequestAndResponseLinesCarryTheJsonTextAsWritten)
{
    StartPlugin();
    // The two hex escapes are the UTF-8 bytes of one accented letter; the space after them also
    // ends the second escape.
    const std::string awkward = "caf\xc3\xa9 \"q\" back\\slash";
    Json::Value request = MakeRequest("Query", Object({{"Name", awkward}}));
    request["SessionId"] = awkward; // copied into the response
    m_capture.Clear();
    Write(request);
    // Takes the record as raw text, because Read would parse it and lose the exact bytes that are
    // compared with the log below.
    std::optional<std::string> answer = m_router->WaitForRecord(m_connection, std::chrono::seconds(10));
    ASSERT_TRUE(answer);

    std::optional<std::string> requestLine;
    std::optional<std::string> responseLine;
    for (const RurazeLog::LogRecord& record : m_capture.Lines()) {
        // Keeps only lines the processing thread wrote, so a similar text from another unit or
        // function cannot be taken for them.
        if (record.unit != "Processor" || record.function != "ZivovaZeruz::Processor::ProcessingThread")
            continue;
        // The lengths cut off are those of the prefixes: 9 characters for "Request: " and 10 for
        // "Response: ".
        if (record.text.starts_with("Request: "))
            requestLine = record.text.substr(9);
        if (record.text.starts_with("Response: "))
            responseLine = record.text.substr(10);
    }
    ASSERT_TRUE(requestLine);
    ASSERT_TRUE(responseLine);
    EXPECT_EQ(*responseLine, *answer); // byte for byte what went on the wire
    // The doubled backslash makes this a search for the six characters of the escape, not for the
    // letter itself.
    EXPECT_NE(answer->find("\\u00e9"), std::string::npos) << *answer;

    // Gives false for text that is not readable JSON. The error text is not wanted, so null is
    // passed; the assertions print the logged lines instead.
    const auto parse = [](const std::string& text, Json::Value& value) {
        std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
        return reader->parse(text.data(), text.data() + text.size(), &value, nullptr);
    };
    Json::Value loggedRequest;
    Json::Value loggedResponse;
    Json::Value sentResponse;
    ASSERT_TRUE(parse(*requestLine, loggedRequest)) << *requestLine;
    ASSERT_TRUE(parse(*responseLine, loggedResponse)) << *responseLine;
    ASSERT_TRUE(parse(*answer, sentResponse));
    // The whole request is compared, so a member lost or altered on its way into the log line
    // would show.
    EXPECT_EQ(loggedRequest, request);
    EXPECT_EQ(loggedResponse, sentResponse);
    // Parsing turns the escapes back into the original bytes, so the accented letter, the quotes
    // and the backslash have to come out as they went in.
    EXPECT_EQ(loggedResponse["SessionId"].asString(), awkward);
}

// The answers to the requests of one read leave in one gathered write (one
// per read at most), and none waits for company: a lone answer goes out at
// once, and answers held back for the last of their read leave when that
// one sends no answer, with nothing else arriving after them.
TEST_F(PluginFlow, AnswersOfOneReadLeaveTogetherAndNoneWaitsForCompany)
{
    // However slow the machine, the handlers count as quick: the test looks
    // at the writes, not at the clock.
    m_answerHoldBudget = std::chrono::hours(1);
    StartPlugin();
    ZivovaZeruz::TransChannelPrivate& channel = *ZivovaZeruz::PrivateOf(*m_plugin->DefaultChannel());
    enum class Last
    {
        Answered,
        NoAnswerWanted,
        HandlerRaises
    };
    struct Row
    {
        const char* name;
        int requests;
        Last last;
    };
    const Row rows[] = {
        {"a lone request", 1, Last::Answered},
        {"a read of 32 requests", 32, Last::Answered},
        {"the last of the read wants no answer", 32, Last::NoAnswerWanted},
        {"the last of the read raises in its handler", 32, Last::HandlerRaises},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string records;
        std::vector<std::string> answered;
        for (int i = 0; i < row.requests; ++i) {
            const bool last = i + 1 == row.requests;
            Json::Value input = Object({{"N", i}});
            if (last && row.last == Last::HandlerRaises)
                input["Do"] = "runtime";
            Json::Value request = MakeRequest("Event", input, !(last && row.last == Last::NoAnswerWanted));
            if (!last || row.last == Last::Answered)
                answered.push_back(request["Sequence"].asString());
            records += TestRouter::Frame(Compact(request));
        }
        const std::size_t callsBefore = m_plugin->Calls().size();
        const std::size_t writesBefore = channel.Counters().writesStarted;
        const std::size_t readsBefore = channel.Counters().readsDone;
        m_router->SendRaw(m_connection, records);
        // Nothing else is written to the plug-in: every answer comes without
        // company.
        for (const std::string& sequence : answered) {
            std::optional<Json::Value> answer = Read();
            ASSERT_TRUE(answer);
            EXPECT_EQ((*answer)["Sequence"].asString(), sequence);
        }
        ASSERT_TRUE(m_plugin->WaitForCalls(callsBefore + static_cast<std::size_t>(row.requests)));
        const std::size_t writes = channel.Counters().writesStarted - writesBefore;
        const std::size_t reads = channel.Counters().readsDone - readsBefore;
        EXPECT_GE(reads, 1u);
        EXPECT_GE(writes, 1u);
        EXPECT_LE(writes, reads) << writes << " writes for " << answered.size() << " answers in " << reads
                                 << " reads";
        EXPECT_EQ(channel.Counters().pendingBytes, 0u);
    }
}

// The lines of the sorting keep their level, unit and function name,
// whichever thread writes them.
TEST_F(PluginFlow, SortingLinesKeepTheirLevelUnitAndFunction)
{
    StartPlugin();
    struct Row
    {
        const char* name;
        std::string payload;
        Level level;
        std::string text;
    };
    Json::Value foreign = MakeRequest("Event", Object({{"Key", 1}}), false);
    foreign["Receiver"] = "Business_Other";
    Json::Value bogus = MakeRequest("Event", Object({{"Key", 2}}), false);
    bogus["MsgType"] = "Bogus";
    Json::Value unmatched = MakeRequest("Event", Object({{"Key", 3}}), false);
    unmatched["MsgType"] = "Response";
    const std::string malformed = R"({"Receiver":"Business_Tester","MsgType":{"x":1},"ReqType":"Event"})";
    ZivovaZeruz::Package malformedPackage;
    malformedPackage.Parse(malformed);
    const Row rows[] = {
        {"foreign receiver", Compact(foreign), Level::Warn,
         "Request receiver is not equal to [" + std::string(kOwnName) + "] or [All], ignore the package"},
        {"unknown type", Compact(bogus), Level::Warn, "unknown package type [Bogus]"},
        {"response without a call", Compact(unmatched), Level::Error,
         "The response package session was not found."},
        {"malformed", malformed, Level::Warn, "Malformed package dropped: " + malformedPackage.ToString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_capture.Clear();
        WriteRaw(row.payload);
        EXPECT_TRUE(DrainUntilMarker().empty());
        std::size_t seen = 0;
        for (const RurazeLog::LogRecord& record : m_capture.Records()) {
            if (record.kind != RurazeLog::LogRecord::Kind::Line || record.text != row.text)
                continue;
            ++seen;
            EXPECT_EQ(record.level, row.level);
            EXPECT_EQ(record.unit, "Processor");
            EXPECT_EQ(record.function, "ZivovaZeruz::Processor::TransferThread");
        }
        EXPECT_EQ(seen, 1u);
    }
}
