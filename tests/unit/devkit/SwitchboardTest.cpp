// The router's delivery rules as the switchboard decides them, without
// sockets: connections are numbers, records are JSON text, and each test
// reads the outcome (who gets the record, what the sender is answered, which
// lines and feed records are made).
#include "RouterFixture.h"
#include "devkit/client/RequestBuilder.h"
#include "devkit/router/FeedRecord.h"
#include "devkit/router/Switchboard.h"
#include "framework/transport/ReceivingPass.h"
#include "framework/transport/StringBuf.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using RurazeDevkit::FeedRecord;
using RurazeDevkit::Switchboard;
using Ids = std::vector<std::uint64_t>;

// The numbers stand for connections, not names: the switchboard is told the id with each call, and
// a test may let one connection send under another's name.
constexpr std::uint64_t kPlatform = 1; // the scripted platform, "Business_Platform"
constexpr std::uint64_t kPlugin = 2;   // the plug-in, "Business_RUrazeApp"
constexpr std::uint64_t kTool = 3;     // `ruraze send --as Platform`
constexpr std::uint64_t kMeeting = 4;  // "Business_MeetingApp", in some tests

std::string Compact(const Json::Value& value)
{
    return FeedRecord::Compact(value);
}

// Builds a complete envelope around a fixed Event with the action "Ping". NeedResponse follows
// from the type: true for a request, false for a response.
Json::Value Package(const std::string& msgType, const std::string& sender, const std::string& receiver,
                    const std::string& sequence)
{
    Json::Value package(Json::objectValue);
    package["MsgType"] = msgType;
    package["ReqType"] = "Event";
    package["Sender"] = sender;
    package["Receiver"] = receiver;
    package["Sequence"] = sequence;
    package["NeedResponse"] = msgType == "Request";
    package["Parameter"]["Action"] = "Ping";
    return package;
}

Json::Value Request(const std::string& sender, const std::string& receiver, const std::string& sequence)
{
    return Package("Request", sender, receiver, sequence);
}

// Sender is the side that answers and receiver the side that asked, so the names are swapped
// against the request while the sequence stays the same.
Json::Value Response(const std::string& sender, const std::string& receiver, const std::string& sequence)
{
    Json::Value package = Package("Response", sender, receiver, sequence);
    package["Result"] = "Success";
    return package;
}

// The one payload of a framed reply, "" when there is none.
Json::Value ReplyOf(const Switchboard::Outcome& outcome)
{
    std::vector<std::string> payloads;
    // The reply is in the framing used on the wire, so it goes through the receiving pass that
    // cuts a byte stream into payloads, with a buffer of its own.
    ZivovaZeruz::StringBuf buffer;
    ZivovaZeruz::ReceivingPassSinks sinks;
    sinks.onPayload = [&](std::string&& payload) { payloads.push_back(std::move(payload)); };
    ZivovaZeruz::RunReceivingPass(buffer, outcome.reply.data(), outcome.reply.size(), sinks);
    // No payload, or more than one, gives a null value. Its members read as null too, so a
    // caller's comparison fails with a message instead of a crash.
    if (payloads.size() != 1)
        return Json::Value();
    auto value = RurazeDevkit::RequestBuilder::ParseJson(payloads.front(), nullptr);
    return value ? *value : Json::Value();
}

// Counts by kind, so that a test about one kind of line is not upset by others in the same
// outcome.
std::size_t CountLines(const Switchboard::Outcome& outcome, Switchboard::LineKind kind)
{
    return static_cast<std::size_t>(
        std::count_if(outcome.lines.begin(), outcome.lines.end(),
                      [kind](const Switchboard::Line& line) { return line.kind == kind; }));
}

// A switchboard with the two calls a connection makes, so that tests can speak in ids and
// packages. The board keeps its state between calls: who registered, and which answers a tool
// awaits.
class Board
{
public:
    // Opens the connection and sends its registration at once, returning the outcome of the
    // registration. Connected has to come first, since Received refers to the connection by id.
    Switchboard::Outcome Connect(std::uint64_t id, const std::string& firstSender)
    {
        switchboard.Connected(id, "127.0.0.1:" + std::to_string(40000 + id));
        return Send(id, RurazeDevkit::RequestBuilder::Registration(firstSender).Value());
    }
    Switchboard::Outcome Send(std::uint64_t id, const Json::Value& package)
    {
        return switchboard.Received(id, Compact(package));
    }

    // Public, because the tests also call Closed, Registrations and the reader switches directly.
    Switchboard switchboard;
};

// The platform, the plug-in and a send tool that speaks as the platform; the
// tool has asked the plug-in something with sequence "111".
class SendTool : public ::testing::Test
{
protected:
    // The plug-in must be registered before the tool asks, or the request would reach nobody and
    // no answer would be awaited. Each test then starts with exactly one awaited answer: sequence
    // "111", from the plug-in.
    void SetUp() override
    {
        board.Connect(kPlatform, "Business_Platform");
        board.Connect(kPlugin, "Business_RUrazeApp");
        // The tool announces itself under a reserved sender name instead of an application's, and
        // later borrows "Business_Platform" in its packages.
        Switchboard::Outcome attached = board.Connect(kTool, Switchboard::kSendSender);
        ASSERT_FALSE(attached.closeSender);
        ASSERT_TRUE(attached.deliverTo.empty());
        ASSERT_FALSE(attached.registryChanged) << "a tool registers no name";
        // Kept, because the first test examines the outcome of this request.
        asked = board.Send(kTool, Request("Business_Platform", "Business_RUrazeApp", "111"));
    }

    Board board;
    Switchboard::Outcome asked;
};

TEST_F(SendTool, RequestReachesTheReceiverAndTheToolHearsWhere)
{
    // The package claims to come from "Business_Platform", yet it arrived on the tool's
    // connection. The claimed name does not stop the delivery.
    EXPECT_EQ(asked.deliverTo, Ids{kPlugin});
    Json::Value delivery = ReplyOf(asked);
    // This reply is the router's note on where the request went, under the router's own name. The
    // plug-in's answer comes later, as a separate package.
    EXPECT_EQ(delivery["ReqType"], "Delivery") << asked.reply;
    EXPECT_EQ(delivery["Sender"], Switchboard::kRouterSender);
    EXPECT_EQ(delivery["Sequence"], "111");
    EXPECT_EQ(delivery["Result"], "Success");
    EXPECT_EQ(delivery["Parameter"]["To"].size(), 1u);
    EXPECT_EQ(delivery["Parameter"]["To"][0], "Business_RUrazeApp");
    // Three connections but two registrations: the tool does not appear in the list.
    EXPECT_EQ(board.switchboard.Registrations().size(), 2u);
}

TEST_F(SendTool, ThePluginsOwnQueryStillReachesThePeerAndTheAnswerComesBackToTheTool)
{
    // The tool's pending request under the platform's name must not divert traffic between the two
    // real applications: query 222 and its answer go past the tool.
    EXPECT_EQ(board.Send(kPlugin, Request("Business_RUrazeApp", "Business_Platform", "222")).deliverTo,
              Ids{kPlatform});
    EXPECT_EQ(board.Send(kPlatform, Response("Business_Platform", "Business_RUrazeApp", "222")).deliverTo,
              Ids{kPlugin});
    // Addressed to "Business_Platform" like the query above, but it is a response with sequence
    // "111" from the connection that got the tool's request, so it goes to the tool.
    Switchboard::Outcome answer =
        board.Send(kPlugin, Response("Business_RUrazeApp", "Business_Platform", "111"));
    EXPECT_EQ(answer.deliverTo, Ids{kTool});
    // The application that answers is told nothing back; the delivery note above went to a tool.
    EXPECT_TRUE(answer.reply.empty());
}

// Everything else that names the tool's --as name goes to the application
// registered under it, whatever it shares with the tool's request.
struct ToPeerCase
{
    const char* title;
    // The connection that really sends. The switchboard decides by it and not by the Sender text,
    // so the two are kept apart.
    std::uint64_t from;
    const char* msgType;
    const char* sender;
    const char* receiver;
    const char* sequence;
    // The ids expected to receive the package; the tool's id is in none of the rows.
    Ids expected;
};

// GoogleTest finds this overload by the argument's type and prints the title for a failing case;
// without it the struct would be shown as raw bytes.
void PrintTo(const ToPeerCase& c, std::ostream* os)
{
    *os << c.title;
}

// Joins the fixture with the table, so SetUp runs anew for each row and one row cannot use up the
// awaited answer of another.
class TrafficForTheBorrowedName : public SendTool, public ::testing::WithParamInterface<ToPeerCase>
{
};

TEST_P(TrafficForTheBorrowedName, GoesToTheRegisteredPeer)
{
    const ToPeerCase& c = GetParam();
    Switchboard::Outcome outcome = board.Send(c.from, Package(c.msgType, c.sender, c.receiver, c.sequence));
    EXPECT_EQ(outcome.deliverTo, c.expected);
}

// An answer goes to the tool when four things agree: it is a Response, carries the awaited
// sequence, comes from a connection the request reached, and names the borrowed name as receiver.
// The rows break one condition or more at a time. The broadcasts go to the platform alone, not
// back to the plug-in that sent them, and a package addressed to its own sender's name is
// delivered to that sender.
INSTANTIATE_TEST_SUITE_P(
    Table, TrafficForTheBorrowedName,
    ::testing::Values(
        ToPeerCase{"broadcast", kPlugin, "Request", "Business_RUrazeApp", "All", "333", {kPlatform}},
        ToPeerCase{"broadcast with the tool's sequence",
                   kPlugin,
                   "Request",
                   "Business_RUrazeApp",
                   "All",
                   "111",
                   {kPlatform}},
        ToPeerCase{"request with the tool's sequence",
                   kPlugin,
                   "Request",
                   "Business_RUrazeApp",
                   "Business_Platform",
                   "111",
                   {kPlatform}},
        ToPeerCase{"answer with another sequence",
                   kPlugin,
                   "Response",
                   "Business_RUrazeApp",
                   "Business_Platform",
                   "112",
                   {kPlatform}},
        ToPeerCase{"answer from a connection the request did not reach",
                   kPlatform,
                   "Response",
                   "Business_Platform",
                   "Business_Platform",
                   "111",
                   {kPlatform}},
        ToPeerCase{"answer with the tool's sequence to another name",
                   kPlugin,
                   "Response",
                   "Business_RUrazeApp",
                   "Business_RUrazeApp",
                   "111",
                   {kPlugin}}),
    [](const auto& info) { return RurazeDevkitTest::TestName(info.param.title); });

TEST_F(SendTool, EachReachedConnectionAnswersTheToolOnce)
{
    const Json::Value answer = Response("Business_RUrazeApp", "Business_Platform", "111");
    EXPECT_EQ(board.Send(kPlugin, answer).deliverTo, Ids{kTool});
    // The first answer used up the wait for this connection, so the same package is now ordinary
    // traffic for the name and goes to the registered platform.
    EXPECT_EQ(board.Send(kPlugin, answer).deliverTo, Ids{kPlatform});
}

TEST_F(SendTool, AToolAwaitsABoundedNumberOfRequests)
{
    // With "111" from SetUp already waiting, these are one more than the limit. The last of them
    // pushes out the oldest, "111", and leaves "n0" as the oldest still awaited.
    for (std::size_t i = 0; i < Switchboard::kAwaitedPerTool; ++i)
        board.Send(kTool, Request("Business_Platform", "Business_RUrazeApp", "n" + std::to_string(i)));
    EXPECT_EQ(board.Send(kPlugin, Response("Business_RUrazeApp", "Business_Platform", "111")).deliverTo,
              Ids{kPlatform})
        << "the oldest request was forgotten";
    // Shows that a single entry was given up and not the whole list.
    EXPECT_EQ(board.Send(kPlugin, Response("Business_RUrazeApp", "Business_Platform", "n0")).deliverTo,
              Ids{kTool});
}

TEST_F(SendTool, OnceTheToolIsGoneItsAnswerGoesToThePeer)
{
    // Closing must also forget what the tool awaited; otherwise the answer would be sent to a
    // connection that no longer exists.
    board.switchboard.Closed(kTool, "");
    EXPECT_EQ(board.Send(kPlugin, Response("Business_RUrazeApp", "Business_Platform", "111")).deliverTo,
              Ids{kPlatform});
}

TEST_F(SendTool, ANameNobodyRegisteredIsNotDeliveredAndTheToolIsTold)
{
    // An unknown receiver is no reason to disconnect the tool. It gets a failure note with its own
    // sequence, so it can tell which request failed, and the board makes a line for the drop.
    Switchboard::Outcome outcome = board.Send(kTool, Request("Business_Platform", "Business_Nobody", "444"));
    EXPECT_TRUE(outcome.deliverTo.empty());
    EXPECT_FALSE(outcome.closeSender);
    Json::Value delivery = ReplyOf(outcome);
    EXPECT_EQ(delivery["ReqType"], "Delivery") << outcome.reply;
    EXPECT_EQ(delivery["Sequence"], "444");
    EXPECT_EQ(delivery["Result"], "Failure");
    EXPECT_EQ(delivery["ErrMsg"], "not delivered: nobody registered as Business_Nobody");
    EXPECT_EQ(CountLines(outcome, Switchboard::LineKind::Dropped), 1u);
}

TEST_F(SendTool, AllReachesEveryApplicationAndEveryAnswerComesBack)
{
    board.Connect(kMeeting, "Business_MeetingApp");
    // Unlike an application's broadcast, the tool's goes to all registered applications, including
    // the platform whose name it borrows. The tool itself is not among the receivers.
    Switchboard::Outcome outcome = board.Send(kTool, Request("Business_Platform", "All", "555"));
    Ids receivers = outcome.deliverTo;
    // Sorted because the order of delivery is not what is tested here.
    std::sort(receivers.begin(), receivers.end());
    EXPECT_EQ(receivers, (Ids{kPlatform, kPlugin, kMeeting}));
    EXPECT_EQ(ReplyOf(outcome)["Parameter"]["To"].size(), 3u) << outcome.reply;
    // One sequence is awaited from three connections at once, and each answer uses up only its
    // own. The Sender text is "All" in all three, so the match must come from the connection.
    for (std::uint64_t id : {kPlatform, kPlugin, kMeeting})
        EXPECT_EQ(board.Send(id, Response("All", "Business_Platform", "555")).deliverTo, Ids{kTool}) << id;
}

// The log line and the feed record of a routed record are made only when
// somebody reads them; the record is routed all the same.
struct ReadersCase
{
    const char* title;
    // The three switches are independent: log lines wanted, an observer of the feed, and a
    // connected monitor. The two counts after them are what one routed record must then produce.
    bool trafficLines;
    bool observed;
    bool monitor;
    std::size_t lines;
    std::size_t feed;
};

void PrintTo(const ReadersCase& c, std::ostream* os)
{
    *os << c.title;
}

class Readers : public ::testing::TestWithParam<ReadersCase>
{
};

// Checks each combination with a direct request and a broadcast, since both must respect the
// switches, and then again after the monitor has left.
TEST_P(Readers, BuildOnlyWhatIsRead)
{
    const ReadersCase& c = GetParam();
    Board board;
    // Both switches are set explicitly even when false, because an untouched board builds
    // everything, as a later test shows.
    board.switchboard.SetTrafficLines(c.trafficLines);
    board.switchboard.SetFeedObserved(c.observed);
    board.Connect(kPlatform, "Business_Platform");
    board.Connect(kPlugin, "Business_RUrazeApp");
    // A monitor is an ordinary connection that registers under a reserved name; no further call
    // turns the feed on.
    if (c.monitor)
        board.Connect(kTool, Switchboard::kMonitorSender);
    for (const char* receiver : {"Business_RUrazeApp", "All"}) {
        Switchboard::Outcome outcome = board.Send(kPlatform, Request("Business_Platform", receiver, "666"));
        // With two applications registered, the direct request and the broadcast have the same
        // single receiver. A monitor must not show up here: it gets the feed, not the delivery.
        EXPECT_EQ(outcome.deliverTo, Ids{kPlugin}) << receiver;
        EXPECT_EQ(CountLines(outcome, Switchboard::LineKind::Traffic), c.lines) << receiver;
        // An observer and a monitor together still give one feed record, as the last row of the
        // table expects.
        EXPECT_EQ(outcome.feed.size(), c.feed) << receiver;
    }
    if (c.monitor) {
        board.switchboard.Closed(kTool, "");
        // Only the observer can still need the feed now, so the size is 1 with one and 0 without.
        EXPECT_EQ(board.Send(kPlatform, Request("Business_Platform", "All", "777")).feed.size(),
                  c.observed ? 1u : 0u)
            << "the monitor has gone";
    }
}

// Each reader stands alone once, which ties its count to its own switch; the first and last rows
// add nobody and everybody.
INSTANTIATE_TEST_SUITE_P(Table, Readers,
                         ::testing::Values(ReadersCase{"nobody reads", false, false, false, 0, 0},
                                           ReadersCase{"a log that is not quiet", true, false, false, 1, 0},
                                           ReadersCase{"an observer", false, true, false, 0, 1},
                                           ReadersCase{"a monitor", false, false, true, 0, 1},
                                           ReadersCase{"everyone", true, true, true, 1, 1}),
                         [](const auto& info) { return RurazeDevkitTest::TestName(info.param.title); });

// Neither switch is touched here, so this fixes the defaults: one line and one feed record for a
// routed request.
TEST(Switchboard, ABoardNobodyToldAboutItsReadersBuildsEverything)
{
    Board board;
    board.Connect(kPlatform, "Business_Platform");
    board.Connect(kPlugin, "Business_RUrazeApp");
    Switchboard::Outcome outcome =
        board.Send(kPlatform, Request("Business_Platform", "Business_RUrazeApp", "1"));
    EXPECT_EQ(CountLines(outcome, Switchboard::LineKind::Traffic), 1u);
    EXPECT_EQ(outcome.feed.size(), 1u);
}

// The envelope scan must read exactly as the JSON reader would whatever it
// takes: a payload it takes is an object to the reader, with the same five
// members. What it does not take goes to the reader, so giving up is never
// wrong, only slower.
std::optional<Json::Value> ReadWhole(const std::string& payload)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    // The reader reports most errors by returning false, but throws when the nesting goes past its
    // limit. Both end as nullopt, so the caller sees one kind of refusal.
    try {
        // The reader also accepts an array or another value at the top, so an object has to be
        // asked for separately.
        if (reader->parse(payload.data(), payload.data() + payload.size(), &value, &errors) &&
            value.isObject())
            return value;
    } catch (const Json::Exception&) {
    }
    return std::nullopt;
}

// Empty when the scan agrees with the reader, else what differs.
std::string ScanDisagreement(const std::string& payload, bool& scanned)
{
    FeedRecord::RoutingFields scan;
    scanned = FeedRecord::ScanEnvelope(payload, scan);
    // Giving up is allowed for whatever input, so there is nothing to compare and the reader is
    // not run.
    if (!scanned)
        return {};
    std::optional<Json::Value> whole = ReadWhole(payload);
    // The serious direction: a payload taken by the scan would be routed although the full reader
    // would have refused it.
    if (!whole)
        return "the scan took what the reader refuses";
    // The fields are taken from the parsed object by the same class, so both sides use one
    // structure and can be compared member by member.
    FeedRecord::RoutingFields read = FeedRecord::EnvelopeOf(*whole);
    if (scan.sender != read.sender || scan.receiver != read.receiver || scan.msgType != read.msgType ||
        scan.reqType != read.reqType || scan.sequence != read.sequence)
        return "the scan read '" + scan.sender + "' '" + scan.receiver + "' '" + scan.msgType + "' '" +
               scan.reqType + "' '" + scan.sequence + "', the reader '" + read.sender + "' '" +
               read.receiver + "' '" + read.msgType + "' '" + read.reqType + "' '" + read.sequence + "'";
    return {};
}

struct ScanCase
{
    const char* title;
    std::string payload;
    // Whether the scan is expected to take the payload itself, as opposed to leaving it to the
    // reader. False does not mean that the payload is bad JSON.
    bool scans;
};

void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << c.title;
}

// The plain tests further down share this name without clashing: they do not use the class, and
// the table's cases run under the prefix "Table/".
class EnvelopeScan : public ::testing::TestWithParam<ScanCase>
{
};

// Two separate checks: whatever is taken must be read correctly, and the scan must take exactly
// what the row says. Without the second, a scan that always gave up would pass.
TEST_P(EnvelopeScan, TakesWhatItShouldAndReadsItAsTheReaderDoes)
{
    const ScanCase& c = GetParam();
    bool scanned = false;
    EXPECT_EQ(ScanDisagreement(c.payload, scanned), "") << c.payload;
    EXPECT_EQ(scanned, c.scans) << c.payload;
}

// The pieces join into one object without spaces. It mixes the five kept members with ones to
// skip: a boolean, a nested object and a number.
const std::string kBench =
    R"({"MsgType":"Request","NeedResponse":true,"Parameter":{"Action":"WindowShowed"},)"
    R"("Receiver":"Business_Echo","ReqType":"Event","Sender":"Business_Load1",)"
    R"("Sequence":"SEQ1","SessionId":"Business_Load11","Timeout":5})";

INSTANTIATE_TEST_SUITE_P(
    Table, EnvelopeScan,
    ::testing::Values(
        ScanCase{"a request as peers send it", kBench, true},
        ScanCase{"spaces and line breaks", " \r\n{ \"Sender\" :\t\"A\" ,\n\"Receiver\": \"B\" }\n ", true},
        ScanCase{"the empty object", "{}", true},
        ScanCase{"short escapes in a member it keeps", R"({"Sender":"A\"B\\C\/D\n\t\b\f\r"})", true},
        ScanCase{"a \\u escape in a member it keeps", R"({"Sender":"\u0041"})", false},
        ScanCase{"\\u escapes elsewhere", R"({"Sender":"A","P":"caf\u00e9 \uD83D\uDE00"})", true},
        ScanCase{"a lone low surrogate", R"({"Sender":"A","P":"\uDE00"})", false},
        ScanCase{"a lone high surrogate", R"({"Sender":"A","P":"\uD83Dx"})", false},
        ScanCase{"a short \\u escape", R"({"P":"\u12"})", false},
        ScanCase{"an unknown escape", R"({"P":"\x41"})", false},
        ScanCase{"a number sequence", R"({"Sender":"A","Sequence":12})", false},
        ScanCase{"a null receiver", R"({"Sender":"A","Receiver":null})", true},
        ScanCase{"a receiver that is an object", R"({"Receiver":{"Name":"B"}})", false},
        ScanCase{"a repeated member", R"({"Receiver":"B","Receiver":"C"})", true},
        ScanCase{"a receiver inside the parameter", R"({"Parameter":{"Receiver":"B"},"Sender":"A"})", true},
        ScanCase{"literals, numbers, arrays",
                 R"({"a":true,"b":false,"c":null,"d":-0.5,"e":[1,[2,{}],[]],"f":1234567890,"g":[ ]})", true},
        ScanCase{"a comment", "{\"Sender\":\"A\" /* who */}", false},
        ScanCase{"a trailing comma", R"({"Sender":"A",})", false},
        ScanCase{"a leading zero", R"({"a":01})", false}, ScanCase{"an exponent", R"({"a":1e5})", false},
        ScanCase{"a number too long to be sure of", R"({"a":123456789012345678901234567890})", false},
        ScanCase{"a fraction without digits", R"({"a":1.})", false},
        ScanCase{"a minus alone", R"({"a":-})", false},
        ScanCase{"bytes after the object", R"({"Sender":"A"} x)", false},
        ScanCase{"a second object", R"({"Sender":"A"}{"Sender":"B"})", false},
        ScanCase{"an array", "[1,2]", false}, ScanCase{"no JSON", "{not json", false},
        ScanCase{"cut short", R"({"Sender":"A","P":)", false},
        ScanCase{"an unclosed string", R"({"Sender":"A)", false},
        ScanCase{"a raw control character", std::string("{\"P\":\"a\x01\"}"), false},
        ScanCase{"a raw line feed in a member it keeps", std::string("{\"Sender\":\"a\nb\"}"), false},
        ScanCase{"UTF-8 text", "{\"Sender\":\"A\",\"P\":\"\xD0\x9F\xD1\x80\xD0\xB8\"}", true},
        ScanCase{"bytes that are no UTF-8", "{\"Sender\":\"\xFF\xFE\",\"P\":\"\x80\"}", true},
        ScanCase{"a byte order mark", "\xEF\xBB\xBF{\"Sender\":\"A\"}", false},
        ScanCase{"an escaped member name", R"({"Rec\u0065iver":"B"})", false},
        ScanCase{"a name that is not a string", R"({Sender:"A"})", false},
        ScanCase{"a misspelt literal", R"({"a":tru})", false},
        ScanCase{"nesting it still follows", "{\"a\":" + std::string(60, '[') + std::string(60, ']') + "}",
                 true},
        ScanCase{"nesting too deep to follow", "{\"a\":" + std::string(80, '[') + std::string(80, ']') + "}",
                 false},
        ScanCase{"nesting the reader gives up on", "{\"a\":" + std::string(2000, '[') + "}", false}),
    [](const auto& info) { return RurazeDevkitTest::TestName(info.param.title); });

// The records of the router's fuzz corpus, each slot's bytes cut as a
// connection cuts them (the corpus's step format: router_fuzz.cpp).
std::vector<std::string> CorpusPayloads()
{
    // Goes three levels up from the scenario file: /r/a/b/file leads to /r/fuzz/corpus/router.
    // Moving either the scenario or the corpus breaks this path, and a missing directory makes the
    // iterator throw.
    const std::filesystem::path corpus =
        std::filesystem::path(DEVKIT_TEST_SCENARIO).parent_path().parent_path().parent_path() / "fuzz" /
        "corpus" / "router";
    std::vector<std::string> payloads;
    for (const auto& file : std::filesystem::directory_iterator(corpus)) {
        // Opened as binary, since the files hold control bytes and lengths that must arrive
        // unchanged.
        std::ifstream in(file.path(), std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // One buffer per simulated connection, new for each file. A record split over several
        // steps is joined within its slot, and steps of other slots may come in between.
        ZivovaZeruz::StringBuf slots[4];
        ZivovaZeruz::ReceivingPassSinks sinks;
        sinks.onPayload = [&](std::string&& payload) { payloads.push_back(std::move(payload)); };
        std::size_t at = 0;
        while (at < data.size()) {
            const auto control = static_cast<unsigned char>(data[at++]);
            // A step with the top bit set carries no length or data, so only its control byte is
            // used up.
            if (control & 0x80u)
                continue;
            // The length is two bytes, low byte first: 05 01 is 5 + 256 = 261. When the file ends
            // early the missing bytes count as zero, so a truncated file is still read to its end.
            std::size_t length = 0;
            if (at < data.size())
                length = static_cast<unsigned char>(data[at++]);
            if (at < data.size())
                length |= static_cast<std::size_t>(static_cast<unsigned char>(data[at++])) << 8;
            // The stated length may exceed what is left in the file; the cut keeps the pass inside
            // the data.
            length = std::min(length, data.size() - at);
            // The low two bits choose the slot: control 0x06 goes to slot 2. The sink may be
            // called several times or not at all, depending on how many records this chunk
            // completes.
            ZivovaZeruz::RunReceivingPass(slots[control & 3u], data.data() + at, length, sinks);
            at += length;
        }
    }
    return payloads;
}

TEST(EnvelopeScan, ReadsTheCorpusAsTheReaderDoes)
{
    const std::vector<std::string> payloads = CorpusPayloads();
    // Guards against an empty or misplaced corpus, with which the loop below would check nothing
    // and pass.
    ASSERT_GT(payloads.size(), 20u);
    std::size_t scanned = 0;
    for (const auto& payload : payloads) {
        bool taken = false;
        EXPECT_EQ(ScanDisagreement(payload, taken), "") << payload;
        scanned += taken ? 1 : 0;
    }
    // A scan that gave up on everything would never disagree, so a share it must take is demanded
    // as well.
    EXPECT_GT(scanned, payloads.size() / 2) << "the corpus is mostly plain records";
}

// Every one-byte change of the corpus's records, towards the bytes where a
// scan and a reader could part: structure, escapes, numbers, comments,
// control and non-ASCII bytes.
TEST(EnvelopeScan, ReadsEveryOneByteChangeOfTheCorpusAsTheReaderDoes)
{
    // The second part is given its length of 5 because it begins with a zero byte, at which a
    // plain C string would end. Together there are 27 bytes to try.
    const std::string bytes =
        std::string("\"\\{}[],:0-.e5u/* \ttnfl") + std::string("\x00\x1f\x7f\x80\xff", 5);
    std::size_t variants = 0;
    std::size_t disagreements = 0;
    for (const auto& payload : CorpusPayloads()) {
        if (payload.size() > 400)
            continue; // the deep record: thousands of variants of one bracket
        for (std::size_t at = 0; at < payload.size(); ++at) {
            std::vector<std::string> changed;
            // One variant with the byte removed, then one for each replacement: 28 per position,
            // so a record of 400 bytes gives 11200. Where the replacement equals the byte already
            // there, the record is simply tested unchanged.
            changed.push_back(payload.substr(0, at) + payload.substr(at + 1));
            for (char byte : bytes) {
                std::string variant = payload;
                variant[at] = byte;
                changed.push_back(std::move(variant));
            }
            for (const auto& variant : changed) {
                bool taken = false;
                const std::string disagreement = ScanDisagreement(variant, taken);
                ++variants;
                // Counts each disagreement but prints only the first ten, so one broken rule does
                // not flood the log; the total is checked at the end.
                if (!disagreement.empty() && ++disagreements <= 10)
                    ADD_FAILURE() << disagreement << ": " << FeedRecord::Printable(variant, 400);
            }
        }
    }
    EXPECT_EQ(disagreements, 0u) << "of " << variants << " variants";
}

// The scan reads plain text several bytes at a time: a byte that ends a run
// must stop it at every offset of a long one, and one that does not must
// not, in a member it keeps and in one it skips.
TEST(EnvelopeScan, SeesTheEndOfARunAtEveryOffset)
{
    // The length is explicit because of the zero byte inside. Each of these must end a run: the
    // quote, the backslash and control characters up to 0x1f, the last one below the space.
    const std::string ends("\"\\\x00\x01\n\x1f", 6);
    // The bytes just beside the limits: the space follows 0x1f, and '!' and '#' stand on either
    // side of the quote. Structural characters and bytes from 0x7f up are plain text inside a
    // string.
    const std::string plain(" !#/[]{}:,\x7f\x80\xff", 13);
    // Sender is kept and Parameter skipped, which may be read by different code.
    for (const char* member : {"Sender", "Parameter"}) {
        for (std::size_t at = 0; at < 40; ++at) {
            for (char byte : ends + plain) {
                std::string text(40, 'a');
                text[at] = byte;
                // Receiver follows the tested text, so a run that stops too early or too late also
                // shows in how the rest is read.
                const std::string payload =
                    std::string("{\"") + member + "\":\"" + text + "\",\"Receiver\":\"B\"}";
                bool taken = false;
                EXPECT_EQ(ScanDisagreement(payload, taken), "") << FeedRecord::Printable(payload, 200);
                // The text is otherwise all 'a', so a quote closes it too soon, a backslash makes
                // a bad escape or swallows the closing quote, and a raw control character is
                // refused. None of those payloads may be taken, while those with a plain byte must
                // be.
                EXPECT_EQ(taken, plain.find(byte) != std::string::npos)
                    << FeedRecord::Printable(payload, 200);
            }
        }
    }
}

// A quiet board nobody watches reads envelopes by the scan; one that shows
// everything reads every package whole. Both must decide alike, and the line
// of a dropped record (kept for the quiet summary) must read the same.
TEST(EnvelopeScan, AQuietBoardDecidesAsAWatchedOne)
{
    Switchboard quiet;
    quiet.SetTrafficLines(false);
    quiet.SetFeedObserved(false);
    // Left at its defaults, under which lines and feed records are made for everything.
    Switchboard watched;
    // The order is part of the test, since both boards carry their state along. Three
    // registrations come first, then the tool's request "111", which the two responses refer to.
    // Among ordinary packages stand ones the scan leaves to the reader: a comment, a number as
    // Sequence, an array nested 2000 deep and a payload that is no object.
    const std::vector<std::string> payloads = {
        Compact(RurazeDevkit::RequestBuilder::Registration("Business_Platform").Value()),
        Compact(RurazeDevkit::RequestBuilder::Registration("Business_RUrazeApp").Value()),
        Compact(RurazeDevkit::RequestBuilder::Registration(Switchboard::kSendSender).Value()),
        Compact(Request("Business_Platform", "Business_RUrazeApp", "111")),
        Compact(Request("Business_RUrazeApp", "Business_Nobody", "5")),
        R"({"Sender":"Business_RUrazeApp","Receiver":"Business_Nobody","MsgType":"Request","Sequence":6 /* n */})",
        R"({"Sender":"Business_RUrazeApp","Receiver":"Business_Platform","MsgType":"Response","Sequence":111})",
        Compact(Response("Business_RUrazeApp", "Business_Platform", "111")),
        Compact(Request("Business_RUrazeApp", "All", "7")),
        "{\"Sender\":\"Business_RUrazeApp\",\"Receiver\":" + std::string(2000, '[') + "}",
        Compact(Request("Business_RUrazeApp", "Business_Platform", "8")),
        "[\"no object\"]",
    };
    // Runs parallel to the payloads, one sending connection for each; a payload added above needs
    // its id here at the same position.
    const std::uint64_t from[] = {kPlatform, kPlugin, kTool,   kTool,   kPlugin, kPlugin,
                                  kPlugin,   kPlugin, kPlugin, kPlugin, kPlugin, kPlugin};
    for (std::uint64_t id : {kPlatform, kPlugin, kTool}) {
        quiet.Connected(id, "127.0.0.1:" + std::to_string(40000 + id));
        watched.Connected(id, "127.0.0.1:" + std::to_string(40000 + id));
    }
    // Each payload goes to both boards before the next one, so the first difference is reported at
    // the record that caused it.
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        const Switchboard::Outcome a = quiet.Received(from[i], payloads[i]);
        const Switchboard::Outcome b = watched.Received(from[i], payloads[i]);
        EXPECT_EQ(a.deliverTo, b.deliverTo) << payloads[i];
        EXPECT_EQ(a.reply, b.reply) << payloads[i];
        EXPECT_EQ(a.closeSender, b.closeSender) << payloads[i];
        EXPECT_EQ(a.registryChanged, b.registryChanged) << payloads[i];
        // Traffic lines and feed records are left out, because the quiet board does not make them.
        // Drops and garbage are noted on both boards and must have the same wording.
        for (auto kind : {Switchboard::LineKind::Dropped, Switchboard::LineKind::Garbage}) {
            std::vector<std::string> quietLines;
            std::vector<std::string> watchedLines;
            for (const auto& line : a.lines)
                if (line.kind == kind)
                    quietLines.push_back(line.text);
            for (const auto& line : b.lines)
                if (line.kind == kind)
                    watchedLines.push_back(line.text);
            EXPECT_EQ(quietLines, watchedLines) << payloads[i];
        }
    }
    // Sent after the deeply nested record, on which the reader gives up, to show that the board
    // still routes normally afterwards.
    EXPECT_EQ(watched.Received(kPlatform, Compact(Request("Business_Platform", "Business_RUrazeApp", "9")))
                  .deliverTo,
              Ids{kPlugin})
        << "the reader reads on after giving up on a record";
}

} // namespace
