/*
 * Runs DevRouter over real loopback connections and checks who receives what, what is reported,
 * and how much it holds in memory. Named peers send framed records and read the next one that
 * reaches them, while the fixture gathers the router's log lines and feed records for the tests to
 * wait on. Order is given only within one connection, so tests wait for a log line or feed record
 * before another connection depends on a step. That a record did not arrive is shown by a later
 * marker being the next thing read.
 */
#include "RouterFixture.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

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
    // Which of the three peers must find the package in front of the marker.
    bool reachesA, reachesB, reachesC;
    // Log text that shows the router has finished with the package, whether it was delivered or
    // dropped.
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
    // These markers travel on B's connection and the package on A's, so only the wait above keeps
    // them behind it. The marker from A to B follows the package on the same connection and is in
    // order by itself.
    b.Send("Business_A", "m");
    b.Send("Business_C", "m");
    a.Send("Business_B", "m");
    // For "All" this expects "m": a broadcast does not come back to its sender.
    EXPECT_EQ(a.Next(), c.reachesA ? "x" : "m");
    if (!c.reachesB) {
        EXPECT_EQ(b.Next(), "m");
    }
    EXPECT_EQ(c3.Next(), c.reachesC ? "x" : "m");
}

// In the "All" case the log shows [2], the three peers less the sender. The dropped cases differ
// from a registered name in case, in the missing prefix or altogether, so a loose comparison of
// names would fail here.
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
    [](const auto& info) { return TestName(info.param.title); });

// A response finds its way by the same rule as a request: the name in its receiver field.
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
    // The three bad inputs must each leave a record in the feed, hence at least three; the log
    // lines above cover only two of them.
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

// A JSON text nested `depth` levels deep inside one package member.
std::string Nested(int depth)
{
    // The enclosing object is one level more than `depth`: Nested(1000) is 1001 levels deep, one
    // above the limit, and Nested(998) is 999 levels deep and can still be read.
    return "{\"Sender\":\"Business_Noisy\",\"Receiver\":\"Business_A\",\"Deep\":" + std::string(depth, '[') +
           std::string(depth, ']') + "}";
}

// Each case: a registered application sends one bad record; it is reported as
// garbage with `notePart`, reaches nobody, and the sender's next record and
// everybody else's are still routed.
struct GarbageCase
{
    const char* title;
    // Sent exactly as it stands, so a case that needs a valid frame has to build it with Frame.
    std::string bytes;
    const char* notePart;
};

// gtest finds this by the namespace of its argument and prints the title; otherwise it would dump
// the raw bytes of the struct.
void PrintTo(const GarbageCase& c, std::ostream* out)
{
    *out << c.title;
}

class GarbageRecords : public ::testing::TestWithParam<GarbageCase>
{
};

TEST_P(GarbageRecords, CostOnlyTheirOwnRecord)
{
    const GarbageCase& c = GetParam();
    RouterFixture fixture;
    TestPeer a(fixture, "Business_A");
    TestPeer b(fixture, "Business_B");
    TestPeer noisy(fixture, "Business_Noisy");
    noisy.SendRaw(c.bytes);
    // Event, name and note must match in the same feed record, so garbage put down to the wrong
    // connection does not pass.
    EXPECT_TRUE(fixture.WaitFor([&] {
        for (const auto& record : fixture.feed)
            if (record["Event"] == "Garbage" && record["Name"] == "Business_Noisy" &&
                record["Note"].asString().find(c.notePart) != std::string::npos)
                return true;
        return false;
    })) << c.title;
    EXPECT_TRUE(fixture.WaitLine("garbage from Business_Noisy"));
    a.Send("Business_B", "neighbour");
    EXPECT_EQ(b.Next(), "neighbour");
    noisy.Send("Business_A", "after");
    EXPECT_EQ(a.Next(), "after"); // the bad record reached nobody, the sender keeps its registration
}

INSTANTIATE_TEST_SUITE_P(
    Table, GarbageRecords,
    ::testing::Values(GarbageCase{"bytes in front of no record", "ab", "2 bytes fit no record"},
                      GarbageCase{"broken header", "\n12x", "4 bytes fit no record"},
                      GarbageCase{"no json", TestPeer::Frame("{not json"), "record is no JSON package"},
                      GarbageCase{"json array", TestPeer::Frame("[1,2]"), "record is no JSON package"},
                      GarbageCase{"nested at the reader's limit plus one", TestPeer::Frame(Nested(1000)),
                                  "record is no JSON package"},
                      GarbageCase{"nested a hundred thousand deep", TestPeer::Frame(Nested(100000)),
                                  "record is no JSON package"}),
    [](const auto& info) { return TestName(info.param.title); });

TEST(DevRouter, DeepButReadableRecordsAreRouted)
{
    RouterFixture fixture;
    TestPeer a(fixture, "Business_A");
    TestPeer noisy(fixture, "Business_Noisy");
    const std::string payload = Nested(998);
    // Sent raw and read with Receive, because the comparison needs the payload text itself;
    // parsing and writing it again could hide a change.
    noisy.SendRaw(TestPeer::Frame(payload));
    std::string received;
    ASSERT_EQ(a.Receive(received), TestPeer::Received::Record);
    EXPECT_EQ(received, payload); // forwarded byte for byte
}

TEST(DevRouter, FirstRecordWithoutSenderClosesThatConnectionOnly)
{
    RouterFixture fixture;
    TestPeer a(fixture, "Business_A");
    // A bare client, since a TestPeer takes a name as soon as it is made.
    RurazeDevkit::ToolClient stranger;
    std::string error;
    ASSERT_TRUE(stranger.Connect(fixture.address, 2s, &error)) << error;
    ASSERT_TRUE(stranger.Send("{\"MsgType\":\"Request\"}", &error));
    std::string payload;
    EXPECT_EQ(stranger.Receive(payload, 5s), RurazeDevkit::ToolClient::Received::Closed);
    EXPECT_TRUE(fixture.WaitLine("first record has no \"Sender\""));
    // A peer that connects afterwards and reaches A shows both that the router still accepts and
    // that the older connection survived.
    TestPeer b(fixture, "Business_B");
    b.Send("Business_A", "still");
    EXPECT_EQ(a.Next(), "still");
}

TEST(DevRouter, LaterRegTraceAddsNamesToTheConnection)
{
    RouterFixture fixture;
    TestPeer meeting(fixture, "Business_MeetingApp");
    // A second registration on a connection that already has a name adds to it; the messages below
    // reach the peer by either name.
    meeting.SendRaw(RurazeDevkit::RequestBuilder::Registration("MeetingApp").Serialize());
    // The sender is another connection, so without this wait "ability" could be routed before the
    // name exists and be dropped.
    ASSERT_TRUE(fixture.WaitRegistered("MeetingApp"));
    TestPeer a(fixture, "Business_A");
    a.Send("MeetingApp", "ability");
    a.Send("Business_MeetingApp", "event");
    a.Send("All", "broadcast");
    EXPECT_EQ(meeting.Next(), "ability");
    EXPECT_EQ(meeting.Next(), "event");
    EXPECT_EQ(meeting.Next(), "broadcast"); // once, although it holds two names
    // A second copy of the broadcast would stand in front of this marker and be read in its place.
    a.Send("Business_MeetingApp", "m");
    EXPECT_EQ(meeting.Next(), "m");
}

TEST(DevRouter, NewerRegistrationTakesTheNameAndGivesItBack)
{
    RouterFixture fixture;
    TestPeer sender(fixture, "Business_S");
    // Stays connected throughout while a second connection claims the same name.
    TestPeer older(fixture, "Business_Platform");
    {
        // Held by pointer in an inner scope, so that its connection ends there while the older one
        // goes on.
        auto newer = std::make_unique<TestPeer>(fixture, "Business_Platform");
        sender.Send("Business_Platform", "to-newer");
        EXPECT_EQ(newer->Next(), "to-newer");
    }
    // The end of the connection reaches the router some time after the peer is destroyed. Sending
    // earlier could still route the package to the newer holder.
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
    // The question is an ordinary registration whose name is the tool's name; the answer comes
    // back on the same connection.
    ASSERT_TRUE(tool.Send(RurazeDevkit::RequestBuilder::Registration("ruraze.list").ToString(), &error));
    std::string payload;
    ASSERT_EQ(tool.Receive(payload, 5s), RurazeDevkit::ToolClient::Received::Record);
    auto answer = RurazeDevkit::RequestBuilder::ParseJson(payload, nullptr);
    ASSERT_TRUE(answer);
    const Json::Value& list = (*answer)["Parameter"]["Registrations"];
    // Two, not three: the asking tool is not listed itself. The order checked below is A before B.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["Name"], "Business_A");
    EXPECT_EQ(list[1]["Name"], "Business_B");
    // Only the start is compared, as the port of the peer differs from run to run.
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
        monitor.Send(RurazeDevkit::RequestBuilder::Registration("ruraze.monitor").ToString(), &error));
    // The peers must not start before the monitor is attached, or it could miss the first
    // messages.
    ASSERT_TRUE(fixture.WaitLine("monitor attached"));
    TestPeer a(fixture, "Business_A");
    TestPeer b(fixture, "Business_B");
    // The third message goes to everybody. The monitor must see it once, as a message record in
    // its place between n1 and n3.
    for (int i = 0; i < 5; ++i)
        a.Send(i == 2 ? "All" : "Business_B", "n" + std::to_string(i));
    std::vector<std::string> seen;
    // Records of other events are read and skipped. Each Receive has its own time limit, so a
    // missing message fails the test instead of hanging it.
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
    // Built without a log function, which the router has to accept.
    RurazeDevkit::DevRouter router(nullptr);
    std::string error;
    EXPECT_FALSE(router.Listen(RurazeDevkit::RouterAddress("0.0.0.0", 0), &error));
    EXPECT_NE(error.find("loopback"), std::string::npos);
    // Parse already refuses an address outside loopback and a port above 65535, while port 0 is
    // valid and means a port chosen by the system.
    EXPECT_FALSE(RurazeDevkit::RouterAddress::Parse("tcp://192.168.1.5:7000", &error));
    EXPECT_FALSE(RurazeDevkit::RouterAddress::Parse("tcp://127.0.0.1:70000", &error));
    auto parsed = RurazeDevkit::RouterAddress::Parse("tcp://127.0.0.1:0", &error);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Port(), 0);
    // The short form gets the scheme added and "localhost" turned into the numeric address.
    EXPECT_EQ(RurazeDevkit::RouterAddress::Parse("localhost:17600", &error)->ToString(),
              "tcp://127.0.0.1:17600");
}

TEST(DevRouter, StopsWithConnectionsOpen)
{
    auto fixture = std::make_unique<RouterFixture>();
    TestPeer a(*fixture, "Business_A");
    fixture->router.Stop();
    // Next gives this text in place of an action when the connection has ended.
    EXPECT_EQ(a.Next(), "<closed>");
}

} // namespace
} // namespace RurazeDevkitTest

namespace RurazeDevkitTest {
namespace {

// The parameter is the number of threads the router runs on.
class SilentReader : public ::testing::TestWithParam<unsigned>
{
};

TEST_P(SilentReader, DoesNotHoldUpTheOthers)
{
    RouterFixture fixture({}, false, GetParam());
    TestPeer a(fixture, "Business_A");
    TestPeer b(fixture, "Business_B");
    TestPeer silent(fixture, "Business_Silent"); // never reads
    // 1000 records of 8192 filler bytes make 8,192,000 bytes for each reader.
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
    // B begins to read only after the last send, so nothing is taken by either reader during the
    // flood. The ASSERT stops at the first gap, as the numbers after it would differ as well.
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(b.Next(), "n" + std::to_string(i));
}

INSTANTIATE_TEST_SUITE_P(Threads, SilentReader, ::testing::Values(1u, 2u),
                         [](const auto& info) { return std::to_string(info.param) + "_threads"; });

// On one thread a record is routed and its write started on the thread that
// read it, the answer likewise on the way back: a ping-pong keeps its order
// and loses nothing, with and without pauses between the records.
TEST(DevRouter, OneThreadCarriesAPingPongInOrder)
{
    RouterFixture fixture({}, true, 1);
    TestPeer a(fixture, "Business_A");
    TestPeer b(fixture, "Business_B");
    for (int i = 0; i < 300; ++i) {
        a.Send("Business_B", "ping" + std::to_string(i));
        ASSERT_EQ(b.Next(), "ping" + std::to_string(i));
        // Pauses 500 microseconds in the rounds 0, 7, 14 and so on, 43 of the 300, so that the
        // router meets both idle gaps and immediate replies.
        std::this_thread::sleep_for(std::chrono::microseconds(i % 7 == 0 ? 500 : 0));
        b.Send("Business_A", "pong" + std::to_string(i));
        ASSERT_EQ(a.Next(), "pong" + std::to_string(i));
    }
}

} // namespace
} // namespace RurazeDevkitTest

namespace RurazeDevkitTest {
namespace {

using RurazeDevkit::DevRouter;
using RurazeDevkit::RecordConnection;

// Each case: `flooders` senders flood Business_X, which never reads, while A
// keeps sending to B, which reads. A's records get through while the flood
// goes on; no sender ever has more read and unrouted, or read and
// undelivered, than its bound (give or take the records of one read), and
// no receiver more queued than the queue limit.
struct FloodCase
{
    const char* title;
    int flooders;
    DevRouter::Bounds bounds;
    bool nonReaderDropped; // its queue limit is reached
    unsigned threads = 2;
};

void PrintTo(const FloodCase& c, std::ostream* out)
{
    *out << c.title;
}

class Flood : public ::testing::TestWithParam<FloodCase>
{
};

TEST_P(Flood, StaysBoundedAndOthersGetThrough)
{
    const FloodCase& c = GetParam();
    // The router is quiet here, yet the "holding back" lines awaited below are still written.
    RouterFixture fixture(c.bounds, true, c.threads);
    TestPeer a(fixture, "Business_A");
    TestPeer b(fixture, "Business_B");
    SilentPeer x(fixture, "Business_X");
    std::vector<std::unique_ptr<FloodPeer>> flooders;
    for (int i = 0; i < c.flooders; ++i)
        flooders.push_back(
            std::make_unique<FloodPeer>(fixture, "Business_F" + std::to_string(i), "Business_X", 4096));
    // Taken from the first flooder for all of them; their names, at most F0 to F9, are equally
    // long.
    const std::size_t recordSize = flooders.front()->RecordSize();
    // The pressure must be in place before A speaks, or the test would only measure an idle
    // router. Either X has lost its connection at the queue limit, or each flooder has been held
    // back once. The space after the number keeps F1 from matching a longer name such as F10.
    if (c.nonReaderDropped) {
        ASSERT_TRUE(fixture.WaitUnregistered("Business_X"));
    } else {
        for (int i = 0; i < c.flooders; ++i) // each one has its bound's worth waiting for X
            ASSERT_TRUE(fixture.WaitLine("holding back Business_F" + std::to_string(i) + " ")) << i;
    }
    for (int i = 0; i < 20; ++i)
        a.Send("Business_B", "n" + std::to_string(i));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(b.Next(), "n" + std::to_string(i));

    // A single read can carry a sender past its bound, by up to a chunk of new bytes and the rest
    // of a record already begun.
    const std::size_t slack = RecordConnection::kReadChunk + recordSize;
    // Checked for each connection first, so that a failure names it, and then once more on the
    // router's overall peaks.
    for (const auto& stats : fixture.router.Connections()) {
        EXPECT_LE(stats.peak.unrouted, c.bounds.unrouted + slack) << stats.name;
        EXPECT_LE(stats.peak.undelivered, c.bounds.undelivered + slack) << stats.name;
    }
    RecordConnection::Counts peak = fixture.router.PeakOfAll();
    // RecordProperty puts the measured peaks into gtest's report, also when the test passes.
    RecordProperty("peakQueued", std::to_string(peak.queued));
    RecordProperty("peakUnrouted", std::to_string(peak.unrouted));
    RecordProperty("peakUndelivered", std::to_string(peak.undelivered));
    // No slack here: the queue limit is a hard one, unlike the two sender bounds.
    EXPECT_LE(peak.queued, c.bounds.queue);
    EXPECT_LE(peak.unrouted, c.bounds.unrouted + slack);
    EXPECT_LE(peak.undelivered, c.bounds.undelivered + slack);
    // In the cases with held back senders X must still be registered, although it has read
    // nothing.
    EXPECT_EQ(fixture.Unregistered("Business_X"), c.nonReaderDropped);
    for (auto& flooder : flooders)
        flooder->Stop();
}

// In the first case four senders at 256 KiB hold 1 MiB, a quarter of the 4 MiB queue, so X cannot
// be dropped. Where the sender bound and the queue are both 1 MiB, a single sender is enough to
// reach the limit.
INSTANTIATE_TEST_SUITE_P(
    Table, Flood,
    ::testing::Values(
        // Four senders may hold far less undelivered than the queue limit: they
        // are held back, the non-reader keeps its connection.
        FloodCase{"senders held back", 4, {4u << 20, 64u << 10, 256u << 10}, false},
        FloodCase{"ten senders fill the non-reader's queue", 10, {1u << 20, 64u << 10, 1u << 20}, true},
        FloodCase{"one sender alone fills the non-reader's queue", 1, {1u << 20, 64u << 10, 1u << 20}, true},
        // The router command runs on one thread.
        FloodCase{"senders held back on one thread", 4, {4u << 20, 64u << 10, 256u << 10}, false, 1},
        FloodCase{"one sender alone on one thread", 1, {1u << 20, 64u << 10, 1u << 20}, true, 1}),
    [](const auto& info) { return TestName(info.param.title); });

// The count in a quiet summary line, or 0 for any other line.
std::size_t SummaryCount(const std::string& line)
{
    // Both phrases must be there, the second after the first. "router: dropped 12 records in the
    // last second" gives 12: the count starts right behind the first phrase and stoul stops at the
    // space.
    const std::string word = "router: dropped ";
    auto at = line.find(word);
    if (at == std::string::npos || line.find(" records in the last second", at) == std::string::npos)
        return 0;
    return std::stoul(line.substr(at + word.size()));
}

TEST(DevRouter, QuietSumsUpDroppedRecordsInsteadOfALineEach)
{
    RouterFixture fixture({}, true);
    TestPeer a(fixture, "Business_A");
    TestPeer b(fixture, "Business_B");
    const std::size_t lost = 300, garbage = 5;
    for (std::size_t i = 0; i < lost; ++i)
        a.Send("Business_Nobody", "lost" + std::to_string(i));
    for (std::size_t i = 0; i < garbage; ++i)
        a.SendRaw(TestPeer::Frame("{not json"));
    a.Send("Business_B", "routed");
    EXPECT_EQ(b.Next(), "routed");
    // The drops may spread over several seconds and so over several summary lines, hence the sum.
    // It must be exactly 300 + 5 = 305; a record counted twice would overshoot and let the wait
    // run out.
    ASSERT_TRUE(fixture.WaitFor([&] {
        std::size_t summed = 0;
        for (const auto& line : fixture.lines)
            summed += SummaryCount(line);
        return summed == lost + garbage;
    }));
    // The router is still running and may add lines while they are read.
    std::lock_guard lock(fixture.mutex);
    for (const auto& line : fixture.lines) {
        // A line may mention a lost record only if it is itself a summary with a count.
        bool aboutTheLost = line.find("Business_Nobody") != std::string::npos ||
                            line.find("no JSON package") != std::string::npos;
        EXPECT_TRUE(!aboutTheLost || SummaryCount(line) > 0) << line;
        EXPECT_EQ(line.find(" -> "), std::string::npos) << line; // no traffic lines either
    }
}

TEST(DevRouter, AFailingObserverDoesNotEndTheRouter)
{
    // Declared before the router, whose log function uses them by reference until it is gone.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
    DevRouter router([&](const std::string& line) {
        {
            // The lock ends before the notify, so a woken waiter finds the mutex free.
            std::lock_guard lock(mutex);
            lines.push_back(line);
        }
        changed.notify_all();
    });
    // Throws for messages only, so the registrations pass and the fault comes while a package is
    // being routed.
    router.SetObserver([](const Json::Value& record) {
        if (record["Event"] == "Message")
            throw std::runtime_error("observer refuses messages");
    });
    std::string error;
    ASSERT_TRUE(router.Listen(RurazeDevkit::RouterAddress("127.0.0.1", 0), &error)) << error;
    // Listening on port 0 makes the real port known only now, through the router's own address.
    auto address = *RurazeDevkit::RouterAddress::Parse(router.Address(), &error);
    RurazeDevkit::ToolClient a, b;
    ASSERT_TRUE(a.Connect(address, 2s, &error)) << error;
    ASSERT_TRUE(b.Connect(address, 2s, &error)) << error;
    ASSERT_TRUE(a.Send(RurazeDevkit::RequestBuilder::Registration("Business_A").ToString(), &error));
    ASSERT_TRUE(b.Send(RurazeDevkit::RequestBuilder::Registration("Business_B").ToString(), &error));
    // Searches the lines written so far as well as new ones, so it does not matter whether the
    // line came before the call.
    auto seen = [&](const std::string& part) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] {
            for (const auto& line : lines)
                if (line.find(part) != std::string::npos)
                    return true;
            return false;
        });
    };
    // Only B's registration needs a wait. A's stands in front of its packages on the same
    // connection and is handled first.
    ASSERT_TRUE(seen("registered Business_B"));
    // The first round meets the exception; the second shows that the router still routes after it.
    // In both the package must arrive although the observer threw.
    for (const char* tag : {"one", "two"}) {
        Json::Value package(Json::objectValue);
        package["Sender"] = "Business_A";
        package["Receiver"] = "Business_B";
        package["Parameter"]["Action"] = tag;
        ASSERT_TRUE(a.Send(RurazeDevkit::FeedRecord::Compact(package), &error));
        std::string payload;
        ASSERT_EQ(b.Receive(payload, 5s), RurazeDevkit::ToolClient::Received::Record) << tag;
        EXPECT_NE(payload.find(tag), std::string::npos);
    }
    // The exception's own text has to appear in the log, so the failure is reported and not
    // swallowed.
    EXPECT_TRUE(seen("internal fault: observer refuses messages"));
}

} // namespace
} // namespace RurazeDevkitTest
