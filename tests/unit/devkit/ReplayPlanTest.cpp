/*
 * Checks how a recorded trace becomes a replay plan and how the messages of a run are compared
 * with the recorded ones. Most ReplayPlan tests start from Day(), an in-memory trace whose line
 * numbers and sequences the assertions refer to. The comparison tests go from small to large:
 * MemberDiff lists the paths at which two packages differ, SentComparison applies it to the
 * messages for one receiver, and Grouped merges equal findings across receivers.
 */
#include "devkit/client/RequestBuilder.h"
#include "devkit/router/FeedRecord.h"
#include "devkit/trace/ReplayPlan.h"

#include <gtest/gtest.h>

namespace {

using RurazeDevkit::FeedRecord;
using RurazeDevkit::MemberDiff;
using RurazeDevkit::ReplayPlan;
using RurazeDevkit::SentComparison;
using RurazeDevkit::TraceFile;

Json::Value Parse(const std::string& text)
{
    // The result is dereferenced without a check, so `text` must be well-formed JSON.
    return *RurazeDevkit::RequestBuilder::ParseJson(text, nullptr);
}

// A small recorded day: the platform's event, the plug-in's query to the
// platform and its answer, the event's answer; the window's version request.
TraceFile::Contents Day()
{
    TraceFile::Contents trace;
    std::size_t line = 0;
    auto add = [&](Json::Value record) { trace.records.push_back({++line, std::move(record)}); };
    add(Parse(R"({"Event":"Header","Format":1,"PluginName":"Business_RUrazeApp"})"));
    // The header is held twice, as the first record and on its own, as a copy.
    trace.header = trace.records.front().record;
    add(FeedRecord::Registration("Register", "Business_Platform", "127.0.0.1:1"));
    add(FeedRecord::Registration("Register", "Business_MeetingApp", "127.0.0.1:2"));
    // The same address as the line before, which makes the two names one connection with two names
    // in the plan.
    add(FeedRecord::Registration("Register", "MeetingApp", "127.0.0.1:2"));
    add(FeedRecord::Registration("Register", "Business_RUrazeApp", "127.0.0.1:3"));
    auto message = [&](const char* from, std::vector<std::string> to, const std::string& package) {
        add(FeedRecord::Message(from, to, true, "", Parse(package)));
    };
    // The SEQ1 event stays open while the plug-in asks and gets its answer under SEQ2; its own
    // answer comes last of these four messages. Each answer repeats the Sequence and SessionId of
    // its request.
    message(
        "Business_Platform", {"Business_RUrazeApp"},
        R"({"MsgType":"Request","ReqType":"Event","Sender":"Business_Platform","Receiver":"Business_RUrazeApp","Sequence":"SEQ1","SessionId":"a1","NeedResponse":true,"Timeout":5,"Parameter":{"Action":"InitQuery"}})");
    message(
        "Business_RUrazeApp", {"Business_Platform"},
        R"({"MsgType":"Request","ReqType":"Query","Sender":"Business_RUrazeApp","Receiver":"Business_Platform","Sequence":"SEQ2","SessionId":"b2","NeedResponse":true,"Parameter":{"PrimaryScreen":""}})");
    message(
        "Business_Platform", {"Business_RUrazeApp"},
        R"({"MsgType":"Response","ReqType":"Query","Sender":"Business_Platform","Receiver":"Business_RUrazeApp","Sequence":"SEQ2","SessionId":"b2","Result":"Success","Parameter":{"PrimaryScreen":"1"}})");
    message(
        "Business_RUrazeApp", {"Business_Platform"},
        R"({"MsgType":"Response","ReqType":"Event","Sender":"Business_RUrazeApp","Receiver":"Business_Platform","Sequence":"SEQ1","SessionId":"a1","Result":"Success","Parameter":{"PrimaryScreen":"1"}})");
    // Asks for no response and has none in the trace, so it yields a planned request without a
    // recorded answer.
    message(
        "Business_MeetingApp", {"Business_RUrazeApp"},
        R"({"MsgType":"Request","ReqType":"Event","Sender":"Business_MeetingApp","Receiver":"Business_RUrazeApp","Sequence":"SEQ3","NeedResponse":false,"Parameter":{"Action":"Hello"}})");
    return trace;
}

TEST(ReplayPlan, PlaysEverySenderButThePluginWithTheRecordedAnswers)
{
    std::string error;
    // An empty list of senders means all of them. The trace's header names the plug-in, so the
    // name given here has no effect.
    auto plan = ReplayPlan::Make(Day(), {}, "ignored", &error);
    ASSERT_TRUE(plan) << error;
    EXPECT_EQ(plan->Plugin(), "Business_RUrazeApp");
    // Four registrations give two connections: the plug-in's own is left out, and the two names at
    // port 2 share one.
    ASSERT_EQ(plan->Connections().size(), 2u);
    EXPECT_EQ(plan->Connections()[0].firstName, "Business_MeetingApp");
    EXPECT_EQ(plan->Connections()[0].names, (std::vector<std::string>{"Business_MeetingApp", "MeetingApp"}));
    EXPECT_EQ(plan->Connections()[1].names, (std::vector<std::string>{"Business_Platform"}));
    ASSERT_EQ(plan->Requests().size(), 2u);
    EXPECT_EQ(plan->Requests()[0].package["Sequence"], "SEQ1");
    EXPECT_EQ(plan->Requests()[0].line, 6u);
    ASSERT_TRUE(plan->Requests()[0].recordedAnswer);
    EXPECT_EQ((*plan->Requests()[0].recordedAnswer)["Parameter"]["PrimaryScreen"], "1");
    EXPECT_FALSE(plan->Requests()[1].wantsAnswer);
    EXPECT_FALSE(plan->Requests()[1].recordedAnswer);

    // The plug-in's query to the platform is answered as it was, once.
    Json::Value query = Parse(
        R"({"MsgType":"Request","ReqType":"Query","Sender":"Business_RUrazeApp","Receiver":"Business_Platform","Sequence":"SEQ77","SessionId":"new","Parameter":{"PrimaryScreen":""}})");
    // The query repeats the recorded one under new numbers. The answer takes over SEQ77 and "new"
    // in place of SEQ2 and b2, so that the asker can match it, while its Parameter stays as
    // recorded.
    auto answer = plan->TakeAnswer("Business_Platform", query);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["Sequence"], "SEQ77");
    EXPECT_EQ((*answer)["SessionId"], "new");
    EXPECT_EQ((*answer)["Receiver"], "Business_RUrazeApp");
    EXPECT_EQ((*answer)["Parameter"]["PrimaryScreen"], "1");
    // The trace holds one answer to this query and the first call used it up, so the same query
    // now gets nothing.
    EXPECT_FALSE(plan->TakeAnswer("Business_Platform", query));
}

TEST(ReplayPlan, SendersAreChosenByNameAndAnUnknownOneIsNamed)
{
    std::string error;
    auto plan = ReplayPlan::Make(Day(), {"ProjectorApp"}, "", &error);
    ASSERT_FALSE(plan);
    EXPECT_NE(error.find("no request of 'ProjectorApp'"), std::string::npos) << error;
    // A sender by its business name, its application name (as `send --as`
    // takes it) or another name of its connection.
    struct Case
    {
        const char* given;
        const char* plays;
        const char* sequence;
    };
    // "MeetingApp" is a registered name in Day(), but "Platform" is not: it is found only as
    // "Business_Platform" without its prefix. Both forms lead to the same connection, reported
    // under its business name.
    const Case cases[] = {{"Business_MeetingApp", "Business_MeetingApp", "SEQ3"},
                          {"MeetingApp", "Business_MeetingApp", "SEQ3"},
                          {"Business_Platform", "Business_Platform", "SEQ1"},
                          {"Platform", "Business_Platform", "SEQ1"}};
    for (const auto& c : cases) {
        plan = ReplayPlan::Make(Day(), {c.given}, "", &error);
        ASSERT_TRUE(plan) << c.given << ": " << error;
        ASSERT_EQ(plan->Requests().size(), 1u) << c.given;
        EXPECT_EQ(plan->Requests()[0].connection, c.plays) << c.given;
        EXPECT_EQ(plan->Requests()[0].package["Sequence"], c.sequence) << c.given;
    }
    // The suggestion keeps the form that was typed: a misspelt business name gets a business name
    // back, and a misspelt short name a short one.
    EXPECT_FALSE(ReplayPlan::Make(Day(), {"Business_Platfrom"}, "", &error));
    EXPECT_NE(error.find("did you mean 'Business_Platform'?"), std::string::npos) << error;
    EXPECT_FALSE(ReplayPlan::Make(Day(), {"Platfrom"}, "", &error));
    EXPECT_NE(error.find("did you mean 'Platform'?"), std::string::npos) << error;
}

// Whom the plug-in addressed in the trace, so that a replay can say which
// of them nobody will take this time.
TEST(ReplayPlan, NamesWhomThePluginAddressed)
{
    TraceFile::Contents trace = Day();
    // The platform's connection took this message, but the package names ProjectorApp as its
    // Receiver. The name in the package is the one that counts.
    trace.records.push_back({99, FeedRecord::Message("Business_RUrazeApp", {"Business_Platform"}, true, "",
                                                     Parse(R"({"MsgType":"Request","ReqType":"Ability",
        "Sender":"Business_RUrazeApp","Receiver":"ProjectorApp","Parameter":{}})"))});
    trace.records.push_back({100, FeedRecord::Message("Business_RUrazeApp", {"Business_Platform"}, true, "",
                                                      Parse(R"({"MsgType":"Request","ReqType":"Ability",
        "Sender":"Business_RUrazeApp","Receiver":"All","Parameter":{}})"))});
    std::string error;
    auto plan = ReplayPlan::Make(trace, {"Business_MeetingApp"}, "", &error);
    ASSERT_TRUE(plan) << error;
    EXPECT_EQ(plan->Addressed(),
              (std::map<std::string, std::size_t>{{"Business_Platform", 1}, {"ProjectorApp", 1}}))
        << "by the names it gave, a broadcast left out";
}

TEST(ReplayPlan, DifferencesLeaveOutTheNumbersOfTheRun)
{
    Json::Value recorded =
        Parse(R"({"Sequence":"SEQ1","SessionId":"a","Result":"Success","Parameter":{"V":"1","Same":2}})");
    Json::Value got = Parse(
        R"({"Sequence":"SEQ9","SessionId":"b","Result":"Success","Parameter":{"V":"2","Same":2,"New":true}})");
    // Sequence and SessionId differ as well but are not reported, and "Same" is equal, which
    // leaves two differences, here in the order of their paths.
    auto differences = ReplayPlan::Differences(recorded, got);
    ASSERT_EQ(differences.size(), 2u);
    EXPECT_EQ(differences[0].path, "Parameter/New");
    // A member missing on one side is shown as "(none)". Present values are shown as JSON, so the
    // string "1" keeps its quotes and cannot be taken for the number 1.
    EXPECT_EQ(differences[0].recorded, "(none)");
    EXPECT_EQ(differences[1].path, "Parameter/V");
    EXPECT_EQ(differences[1].recorded, "\"1\"");
    EXPECT_EQ(differences[1].got, "\"2\"");
    EXPECT_TRUE(ReplayPlan::Differences(recorded, recorded).empty());
}

TEST(ReplayPlan, KeepsWhatThePluginSentToEachConnectionWhenEverySenderPlays)
{
    std::string error;
    auto plan = ReplayPlan::Make(Day(), {}, "", &error);
    ASSERT_TRUE(plan) << error;
    EXPECT_TRUE(plan->ComparesSent());
    ASSERT_EQ(plan->Sent().count("Business_Platform"), 1u);
    const auto& sent = plan->Sent().at("Business_Platform");
    ASSERT_EQ(sent.size(), 1u) << "its query, not its answer";
    EXPECT_EQ(sent[0].line, 7u);
    EXPECT_EQ(sent[0].package["Sequence"], "SEQ2");
    // A connection that the plug-in sent nothing to has no entry at all, rather than an empty
    // list.
    EXPECT_EQ(plan->Sent().count("Business_MeetingApp"), 0u);

    // One sender plays: the plug-in's messages for the others would not come.
    plan = ReplayPlan::Make(Day(), {"Business_MeetingApp"}, "", &error);
    ASSERT_TRUE(plan) << error;
    EXPECT_FALSE(plan->ComparesSent());
    EXPECT_TRUE(plan->Sent().empty());
}

TEST(MemberDiff, LeavesOutTheNumbersOfTheRunAndWhatItIsToldTo)
{
    // Besides the numbers of the run, three members differ, each at another depth: State 2 and 1,
    // Time 30 and 31, Stamp 1 and 2.
    const Json::Value recorded = Parse(
        R"({"Sequence":"SEQ1","SessionId":"a","Parameter":{"State":2,"Actions":{"S":{"Time":30}},"Deep":{"Stamp":1}}})");
    const Json::Value got = Parse(
        R"({"Sequence":"SEQ2","SessionId":"b","Parameter":{"State":1,"Actions":{"S":{"Time":31}},"Deep":{"Stamp":2}}})");
    struct Case
    {
        std::vector<std::string> ignored;
        // The paths that must remain, in the order Compare gives them, since the vectors are
        // compared element by element.
        std::vector<std::string> paths;
    };
    // An entry with a slash counts as a full path from the root: "S/Time" is only the tail of
    // "Parameter/Actions/S/Time" and so leaves out nothing. An entry that names an object, such as
    // "Parameter", leaves out all that lies under it.
    const Case cases[] = {
        {{}, {"Parameter/Actions/S/Time", "Parameter/Deep/Stamp", "Parameter/State"}},
        {{"Parameter/State"}, {"Parameter/Actions/S/Time", "Parameter/Deep/Stamp"}},
        {{"Stamp", "Time"}, {"Parameter/State"}}, // a bare name, at any depth
        {{"State/Parameter", "S/Time"},
         {"Parameter/Actions/S/Time", "Parameter/Deep/Stamp", "Parameter/State"}},
        {{"Parameter"}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> paths;
        for (const auto& d : MemberDiff(c.ignored).Compare(recorded, got))
            paths.push_back(d.path);
        EXPECT_EQ(paths, c.paths) << ::testing::PrintToString(c.ignored);
    }
}

// What each --ignore left out, so that one that leaves out nothing (a
// misspelt path) is said, with the member it was likely meant to be.
TEST(MemberDiff, CountsWhatEachIgnoreLeftOut)
{
    const Json::Value recorded =
        Parse(R"({"Sequence":"SEQ1","Parameter":{"State":2,"Actions":{"S":{"Time":30}}}})");
    const Json::Value got =
        Parse(R"({"Sequence":"SEQ2","Parameter":{"State":1,"Actions":{"S":{"Time":31}}}})");
    // Two entries that match, one that is a letter short of a real path, and one that resembles no
    // member.
    const MemberDiff diff({"Parameter/State", "Time", "Parameter/Stat", "Nowhere"});
    MemberDiff::Tally tally;
    EXPECT_TRUE(diff.Compare(recorded, got, &tally).empty());
    // The tally adds up over calls, and an ignored member counts even where both sides are equal.
    // Hence "Time" reaches 2: one from the differing pair and one from the recorded package
    // compared with itself.
    EXPECT_TRUE(diff.Compare(recorded, recorded, &tally).empty());
    EXPECT_EQ(tally.leftOut,
              (std::map<std::string, std::size_t>{
                  {"Parameter/State", 2}, {"Time", 2}, {"Parameter/Stat", 0}, {"Nowhere", 0}}));
    const std::vector<std::string> unmatched = diff.Unmatched(tally);
    // The two entries with a count of 0, in the order in which they were given to MemberDiff; the
    // order of the tally's map would put "Nowhere" first.
    ASSERT_EQ(unmatched.size(), 2u);
    EXPECT_NE(unmatched[0].find("'Parameter/Stat' left out nothing"), std::string::npos) << unmatched[0];
    EXPECT_NE(unmatched[0].find("did you mean 'Parameter/State'?"), std::string::npos) << unmatched[0];
    EXPECT_NE(unmatched[1].find("'Nowhere' left out nothing"), std::string::npos) << unmatched[1];
}

// One change in a broadcast is one difference, however many received it.
TEST(SentComparison, GroupsOneChangeSeenByEveryReceiver)
{
    Json::Value broadcast = Parse(R"({"MsgType":"Request","ReqType":"Ability","Receiver":"All",
        "Parameter":{"Actions":{"ScreensaverApp":{"Time":30}}}})");
    // Copying a Json::Value copies its whole tree, so the change below leaves `broadcast` as it
    // was.
    Json::Value changed = broadcast;
    changed["Parameter"]["Actions"]["ScreensaverApp"]["Time"] = 31;
    Json::Value other =
        Parse(R"({"MsgType":"Request","ReqType":"Event","Parameter":{"Action":"A","State":1}})");
    Json::Value otherChanged = other;
    otherChanged["Parameter"]["State"] = 2;
    std::vector<std::pair<std::string, SentComparison::Result>> byReceiver;
    for (const char* receiver : {"MeetingApp", "ProjectorApp", "ToolbarApp"})
        byReceiver.emplace_back(receiver,
                                SentComparison::Compare({{40, broadcast}}, {changed}, MemberDiff()));
    byReceiver.emplace_back("Business_MeetingApp",
                            SentComparison::Compare({{41, other}}, {otherChanged}, MemberDiff()));
    const auto groups = SentComparison::Grouped(byReceiver);
    // Four results with one finding each fold into two groups; the receivers of a group keep the
    // order in which they were added.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].receivers, (std::vector<std::string>{"MeetingApp", "ProjectorApp", "ToolbarApp"}));
    EXPECT_EQ(groups[0].finding.line, 40u);
    ASSERT_EQ(groups[0].finding.differences.size(), 1u);
    EXPECT_EQ(groups[0].finding.differences[0].path, "Parameter/Actions/ScreensaverApp/Time");
    EXPECT_EQ(groups[1].receivers, (std::vector<std::string>{"Business_MeetingApp"}));
    EXPECT_EQ(groups[1].finding.line, 41u);
}

// The plug-in's messages to one receiver, recorded and sent, paired by kind
// and word in order: a change, a gap and one too many are each named once.
TEST(SentComparison, PairsInOrderAndNamesEachDifference)
{
    // `action` is the word by which messages are paired, and `state` is the member that may differ
    // within a pair.
    auto event = [](const char* action, int state) {
        Json::Value package = Parse(R"({"MsgType":"Request","ReqType":"Event","Parameter":{}})");
        package["Parameter"]["Action"] = action;
        package["Parameter"]["State"] = state;
        return package;
    };
    using Kind = SentComparison::Finding::Kind;
    const std::vector<SentComparison::Recorded> recorded = {
        {10, event("A", 1)}, {11, event("Camera", 2)}, {12, event("B", 1)}, {13, event("C", 1)}};
    struct Case
    {
        const char* what;
        std::vector<Json::Value> got;
        // How many pairs have no difference; a changed pair counts as a finding instead.
        std::size_t same;
        std::vector<std::pair<Kind, std::size_t>> findings; // kind, trace line
    };
    const Case cases[] = {
        {"as recorded", {event("A", 1), event("Camera", 2), event("B", 1), event("C", 1)}, 4, {}},
        {"a member changed",
         {event("A", 1), event("Camera", 1), event("B", 1), event("C", 1)},
         3,
         {{Kind::Changed, 11}}},
        {"one left out", {event("A", 1), event("B", 1), event("C", 1)}, 3, {{Kind::Missing, 11}}},
        {"one more",
         {event("A", 1), event("Camera", 2), event("New", 1), event("B", 1), event("C", 1)},
         4,
         {{Kind::Extra, 0}}},
        {"the end missing",
         {event("A", 1), event("Camera", 2)},
         2,
         {{Kind::Missing, 12}, {Kind::Missing, 13}}},
        {"nothing sent",
         {},
         0,
         {{Kind::Missing, 10}, {Kind::Missing, 11}, {Kind::Missing, 12}, {Kind::Missing, 13}}},
    };
    for (const auto& c : cases) {
        auto result = SentComparison::Compare(recorded, c.got, MemberDiff());
        EXPECT_EQ(result.same, c.same) << c.what;
        // Only kind and line are compared here, which keeps the table short; the member
        // differences inside a finding are checked after the loop.
        std::vector<std::pair<Kind, std::size_t>> findings;
        for (const auto& f : result.findings)
            findings.emplace_back(f.kind, f.line);
        EXPECT_EQ(findings, c.findings) << c.what;
    }
    // The "a member changed" case again, now for what the finding holds: State was recorded as 2
    // and sent as 1, shown without quotes because they are numbers.
    auto changed = SentComparison::Compare(
        recorded, {event("A", 1), event("Camera", 1), event("B", 1), event("C", 1)}, MemberDiff());
    ASSERT_EQ(changed.findings.size(), 1u);
    ASSERT_EQ(changed.findings[0].differences.size(), 1u);
    EXPECT_EQ(changed.findings[0].differences[0].path, "Parameter/State");
    EXPECT_EQ(changed.findings[0].differences[0].recorded, "2");
    EXPECT_EQ(changed.findings[0].differences[0].got, "1");
    // State is the only member that differs, so ignoring it leaves the pair equal and no finding
    // remains.
    EXPECT_TRUE(SentComparison::Compare(recorded,
                                        {event("A", 1), event("Camera", 1), event("B", 1), event("C", 1)},
                                        MemberDiff({"State"}))
                    .findings.empty());
}

} // namespace
