/*
 * Checks how StepJudge compares the messages seen during a scenario step with the ones expected.
 * Unmet() gives the indexes of the expectations that no message met in order, while Missing()
 * pairs each of those with the message that came closest and the fields that differ. Its entries
 * then go into ResultRecord(), which makes the feed record, and into Explain(), which makes the
 * text for a reader. The three package constants below are the whole traffic; the tests vary only
 * their order and what is expected.
 */
#include "devkit/client/RequestBuilder.h"
#include "devkit/demo/StepJudge.h"
#include "devkit/router/FeedRecord.h"

#include <gtest/gtest.h>

namespace {

using RurazeDevkit::FeedRecord;
using RurazeDevkit::ScenarioExpectation;
using RurazeDevkit::StepJudge;

Json::Value Message(const char* package)
{
    return FeedRecord::Message("Business_RUrazeApp", {"Business_MeetingApp"}, true, "",
                               *RurazeDevkit::RequestBuilder::ParseJson(package, nullptr));
}

ScenarioExpectation Expect(const char* to, const char* word, const char* state = nullptr)
{
    // Only the receiver, the word and, if given, the state are set. A field left empty matches
    // anything, as `from` does in every case here, and Explain() prints it as a star.
    ScenarioExpectation e;
    e.to = to;
    e.word = word;
    if (state)
        e.has["Parameter/State"] = state;
    return e;
}

const char* const kCamera =
    R"({"Sender":"Business_RUrazeApp","Receiver":"Business_MeetingApp","MsgType":"Request","ReqType":"Event","Sequence":"SEQ1","Parameter":{"Action":"BoardCameraBtnClick","State":1}})";
const char* const kInvite =
    R"({"Sender":"Business_RUrazeApp","Receiver":"Business_MeetingApp","MsgType":"Request","ReqType":"Event","Sequence":"SEQ2","Parameter":{"Action":"BoardInviteBtnClick"}})";
const char* const kAnswer =
    R"({"Sender":"Business_RUrazeApp","Receiver":"RUrazeApp","MsgType":"Response","ReqType":"Event","Sequence":"SEQ3","Result":"Success"})";

TEST(StepJudge, ExpectationsAreMetInTheirOrder)
{
    // The positions matter to the cases: the answer is at 0, the camera click at 1 and the invite
    // click at 2.
    const std::vector<Json::Value> messages = {Message(kAnswer), Message(kCamera), Message(kInvite)};
    struct Case
    {
        const char* what;
        std::vector<ScenarioExpectation> expect;
        // `from` is the index of the first message that counts, and `unmet` holds indexes into
        // `expect`, not into the messages.
        std::size_t from;
        std::vector<std::size_t> unmet;
    };
    const Case cases[] = {
        {"both in order",
         {Expect("Business_MeetingApp", "BoardCameraBtnClick"),
          Expect("Business_MeetingApp", "BoardInviteBtnClick")},
         0,
         {}},
        {"out of order: the second comes before the first",
         {Expect("Business_MeetingApp", "BoardInviteBtnClick"),
          Expect("Business_MeetingApp", "BoardCameraBtnClick")},
         0,
         {1}},
        {"after an unmet one the search starts again",
         {Expect("Business_MeetingApp", "Nothing"), Expect("Business_MeetingApp", "BoardCameraBtnClick")},
         0,
         {0}},
        {"messages before the step do not count",
         {Expect("Business_MeetingApp", "BoardCameraBtnClick")},
         2,
         {0}},
        {"a has path that differs", {Expect("Business_MeetingApp", "BoardCameraBtnClick", "2")}, 0, {0}},
    };
    // In the second case the invite is met at message 2, and the camera click at 1 lies before it,
    // so expectation 1 is unmet. In the third "Nothing" matches no message and uses none up, so
    // the camera click is still found at 1.
    for (const Case& c : cases)
        EXPECT_EQ(StepJudge::Unmet(c.expect, messages, c.from), c.unmet) << c.what;
}

TEST(StepJudge, TheNearestMessageIsTheOneWithTheFewestDifferences)
{
    // The camera click comes last here, so a judge that settled for the first message would not
    // pass. It differs in State alone, whereas the invite has another word and no State at all.
    const std::vector<Json::Value> messages = {Message(kAnswer), Message(kInvite), Message(kCamera)};
    auto missing = StepJudge::Missing({Expect("Business_MeetingApp", "BoardCameraBtnClick", "2")}, messages);
    ASSERT_EQ(missing.size(), 1u);
    ASSERT_TRUE(missing[0].nearest);
    EXPECT_EQ((*missing[0].nearest)["Package"]["Sequence"], "SEQ1");
    ASSERT_EQ(missing[0].differs.size(), 1u);
    EXPECT_EQ(missing[0].differs[0].field, "Parameter/State");
    EXPECT_EQ(missing[0].differs[0].wanted, "2");
    // The package holds the number 1, yet it is compared and reported as text, like the wanted
    // "2".
    EXPECT_EQ(missing[0].differs[0].seen, "1");

    Json::Value record =
        StepJudge::ResultRecord(8, "Camera", "failed", std::chrono::milliseconds(12), missing);
    EXPECT_EQ(record["Event"], "StepResult");
    EXPECT_EQ(record["Verdict"], "failed");
    EXPECT_EQ(record["Index"].asInt(), 8);
    EXPECT_EQ(record["Missing"][0]["Expectation"]["has"]["Parameter/State"], "2");
    EXPECT_EQ(record["Missing"][0]["Nearest"]["Package"]["Sequence"], "SEQ1");
    EXPECT_EQ(record["Missing"][0]["Nearest"]["Differs"][0]["Field"], "Parameter/State");

    std::string text = StepJudge::Explain(missing[0], "  ");
    EXPECT_NE(text.find("  MISSING: * -> Business_MeetingApp * * BoardCameraBtnClick Parameter/State=2"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("nearest: "), std::string::npos) << text;
    EXPECT_NE(text.find("differs: Parameter/State wanted \"2\", saw \"1\""), std::string::npos) << text;

    // With no messages there is nothing to be nearest to. The expectation is still reported, with
    // `nearest` empty, and the explanation has to cope with that.
    auto nothing = StepJudge::Missing({Expect("X", "Y")}, {});
    ASSERT_EQ(nothing.size(), 1u);
    EXPECT_FALSE(nothing[0].nearest);
    EXPECT_NE(StepJudge::Explain(nothing[0], "").find("no message at all"), std::string::npos);
}

} // namespace
