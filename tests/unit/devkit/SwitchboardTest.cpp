// The router's delivery rules as the switchboard decides them, without
// sockets: connections are numbers, records are JSON text, and each test
// reads the outcome (who gets the record, what the sender is answered, which
// lines and feed records are made).
#include "RouterFixture.h"
#include "devkit/ruraze/FeedRecord.h"
#include "devkit/ruraze/RequestBuilder.h"
#include "devkit/ruraze/Switchboard.h"
#include "framework/transport/ReceivingPass.h"
#include "framework/transport/StringBuf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using RurazeDevkit::FeedRecord;
using RurazeDevkit::Switchboard;
using Ids = std::vector<std::uint64_t>;

constexpr std::uint64_t kPlatform = 1; // the scripted platform, "Business_Platform"
constexpr std::uint64_t kPlugin = 2;   // the plug-in, "Business_RUrazeApp"
constexpr std::uint64_t kTool = 3;     // `ruraze send --as Platform`
constexpr std::uint64_t kMeeting = 4;  // "Business_MeetingApp", in some tests

std::string Compact(const Json::Value& value)
{
    return FeedRecord::Compact(value);
}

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
    ZivovaZeruz::StringBuf buffer;
    ZivovaZeruz::ReceivingPassSinks sinks;
    sinks.onPayload = [&](std::string&& payload) { payloads.push_back(std::move(payload)); };
    ZivovaZeruz::RunReceivingPass(buffer, outcome.reply.data(), outcome.reply.size(), sinks);
    if (payloads.size() != 1)
        return Json::Value();
    auto value = RurazeDevkit::RequestBuilder::ParseJson(payloads.front(), nullptr);
    return value ? *value : Json::Value();
}

std::size_t CountLines(const Switchboard::Outcome& outcome, Switchboard::LineKind kind)
{
    return static_cast<std::size_t>(
        std::count_if(outcome.lines.begin(), outcome.lines.end(),
                      [kind](const Switchboard::Line& line) { return line.kind == kind; }));
}

class Board
{
public:
    Switchboard::Outcome Connect(std::uint64_t id, const std::string& firstSender)
    {
        switchboard.Connected(id, "127.0.0.1:" + std::to_string(40000 + id));
        return Send(id, RurazeDevkit::RequestBuilder::Registration(firstSender).Value());
    }
    Switchboard::Outcome Send(std::uint64_t id, const Json::Value& package)
    {
        return switchboard.Received(id, Compact(package));
    }

    Switchboard switchboard;
};

// The platform, the plug-in and a send tool that speaks as the platform; the
// tool has asked the plug-in something with sequence "111".
class SendTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        board.Connect(kPlatform, "Business_Platform");
        board.Connect(kPlugin, "Business_RUrazeApp");
        Switchboard::Outcome attached = board.Connect(kTool, Switchboard::kSendSender);
        ASSERT_FALSE(attached.closeSender);
        ASSERT_TRUE(attached.deliverTo.empty());
        ASSERT_FALSE(attached.registryChanged) << "a tool registers no name";
        asked = board.Send(kTool, Request("Business_Platform", "Business_RUrazeApp", "111"));
    }

    Board board;
    Switchboard::Outcome asked;
};

TEST_F(SendTool, RequestReachesTheReceiverAndTheToolHearsWhere)
{
    EXPECT_EQ(asked.deliverTo, Ids{kPlugin});
    Json::Value delivery = ReplyOf(asked);
    EXPECT_EQ(delivery["ReqType"], "Delivery") << asked.reply;
    EXPECT_EQ(delivery["Sender"], Switchboard::kRouterSender);
    EXPECT_EQ(delivery["Sequence"], "111");
    EXPECT_EQ(delivery["Result"], "Success");
    EXPECT_EQ(delivery["Parameter"]["To"].size(), 1u);
    EXPECT_EQ(delivery["Parameter"]["To"][0], "Business_RUrazeApp");
    EXPECT_EQ(board.switchboard.Registrations().size(), 2u);
}

TEST_F(SendTool, ThePluginsOwnQueryStillReachesThePeerAndTheAnswerComesBackToTheTool)
{
    EXPECT_EQ(board.Send(kPlugin, Request("Business_RUrazeApp", "Business_Platform", "222")).deliverTo,
              Ids{kPlatform});
    EXPECT_EQ(board.Send(kPlatform, Response("Business_Platform", "Business_RUrazeApp", "222")).deliverTo,
              Ids{kPlugin});
    Switchboard::Outcome answer =
        board.Send(kPlugin, Response("Business_RUrazeApp", "Business_Platform", "111"));
    EXPECT_EQ(answer.deliverTo, Ids{kTool});
    EXPECT_TRUE(answer.reply.empty());
}

// Everything else that names the tool's --as name goes to the application
// registered under it, whatever it shares with the tool's request.
struct ToPeerCase
{
    const char* title;
    std::uint64_t from;
    const char* msgType;
    const char* sender;
    const char* receiver;
    const char* sequence;
    Ids expected;
};

void PrintTo(const ToPeerCase& c, std::ostream* os)
{
    *os << c.title;
}

class TrafficForTheBorrowedName : public SendTool, public ::testing::WithParamInterface<ToPeerCase>
{
};

TEST_P(TrafficForTheBorrowedName, GoesToTheRegisteredPeer)
{
    const ToPeerCase& c = GetParam();
    Switchboard::Outcome outcome = board.Send(c.from, Package(c.msgType, c.sender, c.receiver, c.sequence));
    EXPECT_EQ(outcome.deliverTo, c.expected);
}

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
    EXPECT_EQ(board.Send(kPlugin, answer).deliverTo, Ids{kPlatform});
}

TEST_F(SendTool, AToolAwaitsABoundedNumberOfRequests)
{
    for (std::size_t i = 0; i < Switchboard::kAwaitedPerTool; ++i)
        board.Send(kTool, Request("Business_Platform", "Business_RUrazeApp", "n" + std::to_string(i)));
    EXPECT_EQ(board.Send(kPlugin, Response("Business_RUrazeApp", "Business_Platform", "111")).deliverTo,
              Ids{kPlatform})
        << "the oldest request was forgotten";
    EXPECT_EQ(board.Send(kPlugin, Response("Business_RUrazeApp", "Business_Platform", "n0")).deliverTo,
              Ids{kTool});
}

TEST_F(SendTool, OnceTheToolIsGoneItsAnswerGoesToThePeer)
{
    board.switchboard.Closed(kTool, "");
    EXPECT_EQ(board.Send(kPlugin, Response("Business_RUrazeApp", "Business_Platform", "111")).deliverTo,
              Ids{kPlatform});
}

TEST_F(SendTool, ANameNobodyRegisteredIsNotDeliveredAndTheToolIsTold)
{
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
    Switchboard::Outcome outcome = board.Send(kTool, Request("Business_Platform", "All", "555"));
    Ids receivers = outcome.deliverTo;
    std::sort(receivers.begin(), receivers.end());
    EXPECT_EQ(receivers, (Ids{kPlatform, kPlugin, kMeeting}));
    EXPECT_EQ(ReplyOf(outcome)["Parameter"]["To"].size(), 3u) << outcome.reply;
    for (std::uint64_t id : {kPlatform, kPlugin, kMeeting})
        EXPECT_EQ(board.Send(id, Response("All", "Business_Platform", "555")).deliverTo, Ids{kTool}) << id;
}

// The log line and the feed record of a routed record are made only when
// somebody reads them; the record is routed all the same.
struct ReadersCase
{
    const char* title;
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

TEST_P(Readers, BuildOnlyWhatIsRead)
{
    const ReadersCase& c = GetParam();
    Board board;
    board.switchboard.SetTrafficLines(c.trafficLines);
    board.switchboard.SetFeedObserved(c.observed);
    board.Connect(kPlatform, "Business_Platform");
    board.Connect(kPlugin, "Business_RUrazeApp");
    if (c.monitor)
        board.Connect(kTool, Switchboard::kMonitorSender);
    for (const char* receiver : {"Business_RUrazeApp", "All"}) {
        Switchboard::Outcome outcome = board.Send(kPlatform, Request("Business_Platform", receiver, "666"));
        EXPECT_EQ(outcome.deliverTo, Ids{kPlugin}) << receiver;
        EXPECT_EQ(CountLines(outcome, Switchboard::LineKind::Traffic), c.lines) << receiver;
        EXPECT_EQ(outcome.feed.size(), c.feed) << receiver;
    }
    if (c.monitor) {
        board.switchboard.Closed(kTool, "");
        EXPECT_EQ(board.Send(kPlatform, Request("Business_Platform", "All", "777")).feed.size(),
                  c.observed ? 1u : 0u)
            << "the monitor has gone";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Readers,
                         ::testing::Values(ReadersCase{"nobody reads", false, false, false, 0, 0},
                                           ReadersCase{"a log that is not quiet", true, false, false, 1, 0},
                                           ReadersCase{"an observer", false, true, false, 0, 1},
                                           ReadersCase{"a monitor", false, false, true, 0, 1},
                                           ReadersCase{"everyone", true, true, true, 1, 1}),
                         [](const auto& info) { return RurazeDevkitTest::TestName(info.param.title); });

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

} // namespace
