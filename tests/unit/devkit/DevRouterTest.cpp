#include "RouterFixture.h"

#include <memory>

namespace RurazeDevkitTest {
namespace {

// Each case: three applications A, B, C; A sends one package to `receiver`;
// then B sends the marker "m" to A and to C, and A sends "m" to B. The marker
// is routed after the package, so each peer's first record tells whether the
// package reached it.
struct DeliveryCase
{
    const char* title;
    const char* receiver;
    bool reachesA, reachesB, reachesC;
    const char* logPart;
};

class DeliveryRules : public ::testing::TestWithParam<DeliveryCase>
{
};

TEST_P(DeliveryRules, DeliversByReceiverOnly)
{
    const DeliveryCase& c = GetParam();
    RouterFixture fixture;
    TestPeer a(fixture, "Business_A");
    TestPeer b(fixture, "Business_B");
    TestPeer c3(fixture, "Business_C");
    a.Send(c.receiver, "x");
    EXPECT_TRUE(fixture.WaitLine(c.logPart)); // routed (or dropped) before any marker
    if (c.reachesB) {
        EXPECT_EQ(b.Next(), "x");
    }
    b.Send("Business_A", "m");
    b.Send("Business_C", "m");
    a.Send("Business_B", "m");
    EXPECT_EQ(a.Next(), c.reachesA ? "x" : "m");
    if (!c.reachesB) {
        EXPECT_EQ(b.Next(), "m");
    }
    EXPECT_EQ(c3.Next(), c.reachesC ? "x" : "m");
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeliveryRules,
    ::testing::Values(DeliveryCase{"own name", "Business_B", false, true, false, "Business_A -> Business_B"},
                      DeliveryCase{"all others", "All", false, true, true, "Business_A -> All [2]"},
                      DeliveryCase{"unknown name dropped", "Business_Nobody", false, false, false,
                                   "no application registered as 'Business_Nobody'"},
                      DeliveryCase{"exact case only", "business_b", false, false, false,
                                   "no application registered as 'business_b'"},
                      DeliveryCase{"application name is not the business name", "B", false, false, false,
                                   "no application registered as 'B'"}),
    [](const auto& info) {
        std::string name = info.param.title;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(DevRouter, ResponsesTravelBackByTheirReceiver)
{
    RouterFixture fixture;
    TestPeer a(fixture, "Business_A");
    TestPeer b(fixture, "Business_B");
    a.Send("Business_B", "ask");
    EXPECT_EQ(b.Next(), "ask");
    b.Send("Business_A", "answer", "Response");
    EXPECT_EQ(a.Next(), "answer");
}

TEST(DevRouter, GarbageIsReportedAndDisturbsNobodyElse)
{
    RouterFixture fixture;
    TestPeer a(fixture, "Business_A");
    TestPeer b(fixture, "Business_B");
    TestPeer noisy(fixture, "Business_Noisy");
    noisy.SendRaw("ab");                         // bytes in front of no record
    noisy.SendRaw(TestPeer::Frame("{not json")); // a record that is no package
    noisy.SendRaw("\n12x");                      // a broken header
    a.Send("Business_B", "x");
    EXPECT_EQ(b.Next(), "x");
    EXPECT_TRUE(fixture.WaitLine("garbage from Business_Noisy"));
    EXPECT_TRUE(fixture.WaitLine("record is no JSON package: {not json"));
    EXPECT_TRUE(fixture.WaitFor([&] {
        std::size_t count = 0;
        for (const auto& record : fixture.feed)
            count += record["Event"] == "Garbage" ? 1 : 0;
        return count >= 3;
    }));
    // The noisy connection keeps its registration and still works.
    noisy.Send("Business_A", "after");
    EXPECT_EQ(a.Next(), "after");
}

TEST(DevRouter, FirstRecordWithoutSenderClosesThatConnectionOnly)
{
    RouterFixture fixture;
    TestPeer a(fixture, "Business_A");
    RurazeDevkit::ToolClient stranger;
    std::string error;
    ASSERT_TRUE(stranger.Connect(fixture.address, 2s, &error)) << error;
    ASSERT_TRUE(stranger.Send(TestPeer::Frame("{\"MsgType\":\"Request\"}"), &error));
    std::string payload;
    EXPECT_EQ(stranger.Receive(payload, 5s), RurazeDevkit::ToolClient::Received::Closed);
    EXPECT_TRUE(fixture.WaitLine("first record has no \"Sender\""));
    TestPeer b(fixture, "Business_B");
    b.Send("Business_A", "still");
    EXPECT_EQ(a.Next(), "still");
}

TEST(DevRouter, LaterRegTraceAddsNamesToTheConnection)
{
    RouterFixture fixture;
    TestPeer meeting(fixture, "Business_MeetingApp");
    meeting.SendRaw(RurazeDevkit::RequestBuilder::Registration("MeetingApp").Serialize());
    ASSERT_TRUE(fixture.WaitRegistered("MeetingApp"));
    TestPeer a(fixture, "Business_A");
    a.Send("MeetingApp", "ability");
    a.Send("Business_MeetingApp", "event");
    a.Send("All", "broadcast");
    EXPECT_EQ(meeting.Next(), "ability");
    EXPECT_EQ(meeting.Next(), "event");
    EXPECT_EQ(meeting.Next(), "broadcast"); // once, although it holds two names
    a.Send("Business_MeetingApp", "m");
    EXPECT_EQ(meeting.Next(), "m");
}

TEST(DevRouter, NewerRegistrationTakesTheNameAndGivesItBack)
{
    RouterFixture fixture;
    TestPeer sender(fixture, "Business_S");
    TestPeer older(fixture, "Business_Platform");
    {
        auto newer = std::make_unique<TestPeer>(fixture, "Business_Platform");
        sender.Send("Business_Platform", "to-newer");
        EXPECT_EQ(newer->Next(), "to-newer");
    }
    ASSERT_TRUE(fixture.WaitFor([&] {
        for (const auto& record : fixture.feed)
            if (record["Event"] == "Unregister" && record["Name"] == "Business_Platform")
                return true;
        return false;
    }));
    sender.Send("Business_Platform", "to-older");
    EXPECT_EQ(older.Next(), "to-older");
}

TEST(DevRouter, ListToolGetsTheRegistrations)
{
    RouterFixture fixture;
    TestPeer a(fixture, "Business_A");
    TestPeer b(fixture, "Business_B");
    RurazeDevkit::ToolClient tool;
    std::string error;
    ASSERT_TRUE(tool.Connect(fixture.address, 2s, &error)) << error;
    ASSERT_TRUE(tool.Send(RurazeDevkit::RequestBuilder::Registration("ruraze.list").Serialize(), &error));
    std::string payload;
    ASSERT_EQ(tool.Receive(payload, 5s), RurazeDevkit::ToolClient::Received::Record);
    auto answer = RurazeDevkit::RequestBuilder::ParseJson(payload, nullptr);
    ASSERT_TRUE(answer);
    const Json::Value& list = (*answer)["Parameter"]["Registrations"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["Name"], "Business_A");
    EXPECT_EQ(list[1]["Name"], "Business_B");
    EXPECT_EQ(list[0]["Address"].asString().rfind("127.0.0.1:", 0), 0u);
    EXPECT_FALSE(list[0]["Since"].asString().empty());
    EXPECT_EQ(fixture.router.Registrations().size(), 2u);
}

TEST(DevRouter, MonitorSeesEveryMessageInOrderAndNoBroadcast)
{
    RouterFixture fixture;
    RurazeDevkit::ToolClient monitor;
    std::string error;
    ASSERT_TRUE(monitor.Connect(fixture.address, 2s, &error)) << error;
    ASSERT_TRUE(
        monitor.Send(RurazeDevkit::RequestBuilder::Registration("ruraze.monitor").Serialize(), &error));
    ASSERT_TRUE(fixture.WaitLine("monitor attached"));
    TestPeer a(fixture, "Business_A");
    TestPeer b(fixture, "Business_B");
    for (int i = 0; i < 5; ++i)
        a.Send(i == 2 ? "All" : "Business_B", "n" + std::to_string(i));
    std::vector<std::string> seen;
    while (seen.size() < 5) {
        std::string payload;
        ASSERT_EQ(monitor.Receive(payload, 5s), RurazeDevkit::ToolClient::Received::Record);
        auto record = RurazeDevkit::RequestBuilder::ParseJson(payload, nullptr);
        ASSERT_TRUE(record);
        if ((*record)["Event"] == "Message") {
            seen.push_back((*record)["Package"]["Parameter"]["Action"].asString());
            EXPECT_EQ((*record)["From"], "Business_A");
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"n0", "n1", "n2", "n3", "n4"}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(b.Next(), "n" + std::to_string(i)); // the broadcast reached B, not the monitor
}

TEST(DevRouter, RefusesNonLoopbackAddresses)
{
    RurazeDevkit::DevRouter router(nullptr);
    std::string error;
    EXPECT_FALSE(router.Listen(RurazeDevkit::RouterAddress("0.0.0.0", 0), &error));
    EXPECT_NE(error.find("loopback"), std::string::npos);
    EXPECT_FALSE(RurazeDevkit::RouterAddress::Parse("tcp://192.168.1.5:7000", &error));
    EXPECT_FALSE(RurazeDevkit::RouterAddress::Parse("tcp://127.0.0.1:70000", &error));
    auto parsed = RurazeDevkit::RouterAddress::Parse("tcp://127.0.0.1:0", &error);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Port(), 0);
    EXPECT_EQ(RurazeDevkit::RouterAddress::Parse("localhost:17600", &error)->ToString(),
              "tcp://127.0.0.1:17600");
}

TEST(DevRouter, StopsWithConnectionsOpen)
{
    auto fixture = std::make_unique<RouterFixture>();
    TestPeer a(*fixture, "Business_A");
    fixture->router.Stop();
    EXPECT_EQ(a.Next(), "<closed>");
}

} // namespace
} // namespace RurazeDevkitTest

namespace RurazeDevkitTest {
namespace {

TEST(DevRouter, ASilentReaderDoesNotHoldUpTheOthers)
{
    RouterFixture fixture;
    TestPeer a(fixture, "Business_A");
    TestPeer b(fixture, "Business_B");
    TestPeer silent(fixture, "Business_Silent"); // never reads
    const std::string filler(8192, 'f');
    const int count = 1000; // 8 MB to each reader: far beyond the socket buffers
    for (int i = 0; i < count; ++i) {
        Json::Value package(Json::objectValue);
        package["Sender"] = "Business_A";
        package["Receiver"] = "All";
        package["MsgType"] = "Request";
        package["ReqType"] = "Event";
        package["Parameter"]["Action"] = "n" + std::to_string(i);
        package["Parameter"]["Filler"] = filler;
        a.SendRaw(TestPeer::Frame(RurazeDevkit::FeedRecord::Compact(package)));
    }
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(b.Next(), "n" + std::to_string(i));
}

} // namespace
} // namespace RurazeDevkitTest
