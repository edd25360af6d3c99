#include "devkit/ruraze/RequestBuilder.h"
#include "devkit/ruraze/Scenario.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using RurazeDevkit::Scenario;

Json::Value Json(const char* text)
{
    return *RurazeDevkit::RequestBuilder::ParseJson(text, nullptr);
}

TEST(Scenario, ShippedMeetingRoomLoads)
{
    std::string error;
    auto scenario = Scenario::Load(DEVKIT_TEST_SCENARIO, &error);
    ASSERT_TRUE(scenario) << error;
    EXPECT_EQ(scenario->plugin, "Business_RUrazeApp");
    std::set<std::string> names;
    for (const auto& peer : scenario->peers)
        names.insert(peer.names.begin(), peer.names.end());
    for (const char* needed :
         {"Business_Platform", "RUrazeApp", "MeetingApp", "Business_MeetingApp", "ProjectorApp",
          "Business_ProjectorApp", "ScreensaverApp", "ToolbarApp", "PromptApp"})
        EXPECT_TRUE(names.count(needed)) << needed;
    std::set<std::string> actions;
    for (const auto& step : scenario->steps) {
        EXPECT_FALSE(step.expect.empty()) << step.title;
        actions.insert(step.parameter.get("Action", "").asString());
    }
    for (const char* action :
         {"InitQuery", "AppInitialize", "Activate", "MeetingStateChanged", "ShareToMeeting",
          "ShareToProjector", "BoardCameraBtnClick", "AvDeiceStateNotify", "Reset", "QuitRivivUdave"})
        EXPECT_TRUE(actions.count(action)) << action;
    const auto* platform = scenario->FindPeer("Business_Platform");
    ASSERT_NE(platform, nullptr);
    const auto* answer =
        platform->AnswerFor(Json("{\"ReqType\":\"Query\",\"Parameter\":{\"CurrentApp\":\"\"}}"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->parameter["CurrentApp"], "RUrazeApp");
}

TEST(Scenario, ExpectationsMatchByMembersAndPaths)
{
    RurazeDevkit::ScenarioExpectation e;
    e.from = "Business_RUrazeApp";
    e.to = "RUrazeApp";
    e.reqType = "Ability";
    e.word = "Show";
    e.has["Parameter/Actions/RUrazeApp/imageFile"] = "a.png";
    const char* show =
        R"({"Sender":"Business_RUrazeApp","Receiver":"RUrazeApp","MsgType":"Request","ReqType":"Ability",
        "Parameter":{"Actions":{"RUrazeApp":{"State":"Show","imageFile":"a.png"}}}})";
    EXPECT_TRUE(e.Matches(Json(show)));
    struct Miss
    {
        const char* why;
        const char* package;
    };
    const Miss misses[] = {
        {"other receiver", R"({"Sender":"Business_RUrazeApp","Receiver":"MeetingApp","ReqType":"Ability",
            "Parameter":{"Actions":{"RUrazeApp":{"State":"Show","imageFile":"a.png"}}}})"},
        {"other word", R"({"Sender":"Business_RUrazeApp","Receiver":"RUrazeApp","ReqType":"Ability",
            "Parameter":{"Actions":{"RUrazeApp":{"State":"Hide","imageFile":"a.png"}}}})"},
        {"other image", R"({"Sender":"Business_RUrazeApp","Receiver":"RUrazeApp","ReqType":"Ability",
            "Parameter":{"Actions":{"RUrazeApp":{"State":"Show","imageFile":"b.png"}}}})"},
        {"path missing", R"({"Sender":"Business_RUrazeApp","Receiver":"RUrazeApp","ReqType":"Ability",
            "Parameter":{"Actions":{"RUrazeApp":{"State":"Show"}}}})"},
    };
    for (const Miss& miss : misses)
        EXPECT_FALSE(e.Matches(Json(miss.package))) << miss.why;
    RurazeDevkit::ScenarioExpectation number;
    number.has["Parameter/State"] = "1";
    EXPECT_TRUE(number.Matches(Json(R"({"Parameter":{"State":1}})")));
}

TEST(Scenario, BadFilesAreRefusedWithAReason)
{
    struct Bad
    {
        const char* text;
        const char* reason;
    };
    const Bad cases[] = {
        {"{", "not valid JSON"},
        {"{\"peers\":[]}", "\"peers\" and \"steps\""},
        {R"({"peers":[{"app":"X","names":[]}],"steps":[]})", "registers no name"},
        {R"({"peers":[{"names":["A"]}],"steps":[{"title":"t","from":"B","kind":"event"}]})",
         "no peer's first name"},
        {R"({"peers":[{"names":["A"]}],"steps":[{"title":"t","from":"A","kind":"shout"}]})", "kind must be"},
        {R"({"peers":[{"names":["A"],"answers":[{"result":"Maybe"}]}],"steps":[]})",
         "\"Success\" or \"Failure\""},
    };
    for (const Bad& bad : cases) {
        std::string error;
        EXPECT_FALSE(Scenario::Parse(bad.text, &error)) << bad.text;
        EXPECT_NE(error.find(bad.reason), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(Scenario::Load("/nonexistent/scenario.json", &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

} // namespace
