/*
 * Checks how a demo scenario is read from JSON, how its expectations are matched against packages,
 * and how mistakes in the file are reported. Many tests start from the shipped scenario, change
 * one piece of its text and parse the result, so they depend on its exact wording and spacing. The
 * place of a mistake is worked out separately from that changed text and compared with the one in
 * the message. Other tests match hand-written packages, and one compares the JSON Schema with the
 * reader's layout.
 */
#include "devkit/client/RequestBuilder.h"
#include "devkit/demo/Scenario.h"
#include "devkit/demo/ScenarioReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

using RurazeDevkit::Scenario;
using RurazeDevkit::ScenarioReader;

// Dereferences the parsed result unchecked, so the text must be valid JSON. Sharing the library
// namespace's name is legal: before "::" the compiler looks only for namespaces, types and
// templates, so Json::Value keeps its meaning.
Json::Value Json(const char* text)
{
    return *RurazeDevkit::RequestBuilder::ParseJson(text, nullptr);
}

TEST(Scenario, ShippedMeetingRoomLoads)
{
    std::string error;
    auto scenario = ScenarioReader::Load(DEVKIT_TEST_SCENARIO, &error);
    ASSERT_TRUE(scenario) << error;
    EXPECT_EQ(scenario->plugin, "Business_RUrazeApp");
    // Names are pooled over the peers, so the check below holds whichever peer registers a name.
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
        // A step without an "Action", such as a query, adds only the default text here, which the
        // list below does not look for.
        actions.insert(step.parameter.get("Action", "").asString());
    }
    // These must be present, but more are allowed. The words are compared exactly as spelt in the
    // scenario.
    for (const char* action :
         {"InitQuery", "AppInitialize", "Activate", "MeetingStateChanged", "ShareToMeeting",
          "ShareToProjector", "BoardCameraBtnClick", "AvDeiceStateNotify", "Reset", "QuitRivivUdave"})
        EXPECT_TRUE(actions.count(action)) << action;
    const auto* platform = scenario->FindPeer("Business_Platform");
    ASSERT_NE(platform, nullptr);
    // The query carries its word as a member name of "Parameter", the same shape RequestBuilder
    // gives a query.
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
    // The key is a path with "/" between member names, walked down from the top of the package.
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
    // Each package changes one thing the expectation asks for: the receiver, the word, the image
    // or the presence of the path. A miss can therefore be traced to that comparison.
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
    // Only a path is set here, and a package with neither sender nor receiver still matches, so
    // fields left unset do not restrict. The number 1 matches the text "1", because values are
    // compared as text.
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
    // The fourth text fails because "from" must be the first name of a peer, and B is registered
    // by none. Steps are counted from 1 in messages.
    const Bad cases[] = {
        {"{", "not valid JSON"},
        {"{\"peers\":[]}", "has no 'steps'"},
        {R"({"peers":[{"app":"X","names":[]}],"steps":[]})", "registers no name"},
        {R"({"peers":[{"names":["A"]}],"steps":[{"title":"t","from":"B","kind":"event","to":"A"}]})",
         "no peer's first name"},
        {R"({"peers":[{"names":["A"]}],"steps":[{"title":"t","from":"A","kind":"shout","to":"A"}]})",
         "'kind' of step 1 ('t') is \"event\", \"query\" or \"ability\", not the text \"shout\""},
        {R"({"peers":[{"names":["A"],"answers":[{"result":"Maybe"}]}],"steps":[]})",
         "\"Success\" or \"Failure\""},
    };
    for (const Bad& bad : cases) {
        std::string error;
        EXPECT_FALSE(ScenarioReader::Parse(bad.text, &error)) << bad.text;
        EXPECT_NE(error.find(bad.reason), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(ScenarioReader::Load("/nonexistent/scenario.json", &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

// Reads in binary mode so that offsets and line breaks are those on disk; one search text below
// spans two lines and expects a bare line feed between them.
std::string ShippedText()
{
    std::ifstream in(DEVKIT_TEST_SCENARIO, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The shipped file with `from` replaced once by `to`.
std::string Shipped(const std::string& from, const std::string& to)
{
    std::string text = ShippedText();
    auto at = text.find(from);
    // Reports wording that is no longer in the scenario, which would otherwise leave the text
    // unchanged and the test without its mistake.
    EXPECT_NE(at, std::string::npos) << from;
    // Guards the replacement, since std::string::replace throws when the position is npos.
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// "LINE:COLUMN" of the first `needle` in `text`.
std::string PlaceOf(const std::string& text, const std::string& needle)
{
    // The needle must occur in the text: the iterator arithmetic below is invalid for npos.
    auto at = text.find(needle);
    std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n'));
    // The column is counted in bytes from 1, starting after the last line feed before the needle.
    // For "d" in "ab", line feed, "cd": the offset is 4, the line starts at 3, and the result is
    // 2:2.
    std::size_t column = at - (text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1) + 1;
    return std::to_string(line) + ":" + std::to_string(column);
}

TEST(Scenario, EveryProblemIsNamedWhereItIs)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::string at;     // what the caret points at, first in the changed file
        const char* reason; // part of the message
    };
    // The event row shows the receiver rule applied to a name that already has the prefix, giving
    // 'Business_Business_RUrazeApp'. Its search text runs on to the next line to pick out that
    // step among other uses of the name. The doubled-name row quotes peer 6, so reordering the
    // scenario's peers means changing the message here.
    const Case cases[] = {
        {"a misspelt member", Shipped("\"expect\"", "\"expcet\""), "\"expcet\"",
         "unknown member 'expcet' in step 1; did you mean 'expect'?"},
        {"a time-out that is text", Shipped("\"stepTimeoutMs\": 6000", "\"stepTimeoutMs\": \"6s\""), "\"6s\"",
         "'stepTimeoutMs' is a whole number of milliseconds"},
        {"a misspelt message type",
         Shipped("\"msgType\": \"Response\", \"reqType\": \"Query\"",
                 "\"msgType\": \"Reponse\", \"reqType\": \"Query\""),
         "\"Reponse\"", "did you mean 'Response'?"},
        {"a receiver nobody registers", Shipped("\"to\": \"ProjectorApp\"", "\"to\": \"ProjectorAp\""),
         "\"ProjectorAp\"", "no peer registers 'ProjectorAp'"},
        {"an event to a business name",
         Shipped("\"kind\": \"event\", \"to\": \"RUrazeApp\"",
                 "\"kind\": \"event\", \"to\": \"Business_RUrazeApp\""),
         "\"Business_RUrazeApp\",\n      \"parameter\"", "goes to 'Business_Business_RUrazeApp'"},
        {"a peer under two names",
         Shipped("[\"Business_ToolbarApp\", \"ToolbarApp\"]", "[\"Business_ToolbarApp\", \"PromptApp\"]"),
         "\"Business_PromptApp\", \"PromptApp\"", "'PromptApp' is registered by peer 6 already"},
        {"a word on a response",
         Shipped("\"msgType\": \"Response\", \"reqType\": \"Event\", \"result\"",
                 "\"msgType\": \"Response\", \"reqType\": \"Event\", \"word\": \"X\", \"result\""),
         "\"word\": \"X\"", "a response has no command word"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ScenarioReader::Parse(c.text, &error, "room.json")) << c.what;
        std::string spot = c.at;
        // The caret of a doubled name points at its second use.
        auto at = std::string(c.what) == "a peer under two names"
                      ? c.text.find("\"PromptApp\"", c.text.find(spot))
                      : c.text.find(spot);
        ASSERT_NE(at, std::string::npos) << c.what;
        // PlaceOf finds a first occurrence, which may not be the one wanted. Cutting the text at
        // the known offset and appending a marker byte makes it report exactly that offset.
        std::string place = PlaceOf(c.text.substr(0, at) + "\x01", "\x01");
        EXPECT_NE(error.find("room.json:" + place + ": "), std::string::npos) << c.what << "\n" << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << "\n" << error;
        EXPECT_NE(error.find("\n  "), std::string::npos) << "the line is shown: " << error;
        EXPECT_NE(error.find("^"), std::string::npos) << "with a caret: " << error;
    }
}

TEST(Scenario, AllProblemsAreReportedInTheFilesOrder)
{
    // Three mistakes are put in different parts of one text to show that reading goes on after the
    // first. Only the first match of each wording is changed.
    std::string text = Shipped("\"stepTimeoutMs\": 6000", "\"stepTimeoutMs\": -1");
    const std::string query = "\"kind\": \"query\"";
    text.replace(text.find(query), query.size(), "\"kind\": \"quest\"");
    const std::string reset = "\"title\": \"Reset\"";
    text.replace(text.find(reset), reset.size(), "\"titel\": \"Reset\"");
    std::string error;
    EXPECT_FALSE(ScenarioReader::Parse(text, &error, "room.json"));
    auto timeout = error.find("'stepTimeoutMs'");
    // The number is the position of the scenario's first query step, so inserting a step before it
    // changes this text.
    auto kind = error.find("'kind' of step 12");
    auto title = error.find("unknown member 'titel'");
    // These must stop the test, because npos is the largest value and a missing message could
    // otherwise pass as coming last.
    ASSERT_NE(timeout, std::string::npos) << error;
    ASSERT_NE(kind, std::string::npos) << error;
    ASSERT_NE(title, std::string::npos) << error;
    EXPECT_LT(timeout, kind);
    EXPECT_LT(kind, title);
}

// A misspelt plug-in name leaves every expectation of the plug-in naming
// nobody: the one mistake is named at its line, not at each of them.
TEST(Scenario, AMisspeltPluginNameIsOneProblemAtItsLine)
{
    const std::string text =
        Shipped("\"plugin\": \"Business_RUrazeApp\"", "\"plugin\": \"Business_RUrazeAp\"");
    // Problems returns the messages as a list, so they can be counted; Parse gives a single error
    // text.
    const auto problems = ScenarioReader::Problems(RurazeDevkit::JsonSource("room.json", text));
    ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "" : problems.front() + "\n" + problems.back());
    // rfind with position 0 can match only at the start, so the result 0 means the message begins
    // with this file name and place.
    EXPECT_EQ(problems.front().rfind("room.json:" + PlaceOf(text, "\"Business_RUrazeAp\"") + ": ", 0), 0u)
        << problems.front();
    EXPECT_NE(problems.front().find("did you mean 'Business_RUrazeApp'?"), std::string::npos)
        << problems.front();
    // A name nobody registers is still named where it is, beside it.
    const std::string both = Shipped("\"to\": \"ProjectorApp\"", "\"to\": \"ProjectorAp\"");
    const std::string plugin = "\"plugin\": \"Business_RUrazeApp\"";
    std::string text2 = both;
    text2.replace(text2.find(plugin), plugin.size(), "\"plugin\": \"Business_RUrazeAp\"");
    const auto two = ScenarioReader::Problems(RurazeDevkit::JsonSource("room.json", text2));
    // The plug-in's name and the receiver count once each; the expectations that use the correct
    // plug-in name still add nothing.
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NE(two.back().find("no peer registers 'ProjectorAp'"), std::string::npos) << two.back();
}

TEST(Scenario, ASyntaxErrorIsOneLocatedLineNotTheWholeFile)
{
    // Dropping the comma after the title breaks the syntax itself, so there are no members to
    // check one by one.
    std::string text = Shipped("\"title\": \"Reset\",", "\"title\": \"Reset\"");
    std::string error;
    EXPECT_FALSE(ScenarioReader::Parse(text, &error, "room.json"));
    EXPECT_EQ(error.rfind("room.json:", 0), 0u) << error;
    EXPECT_NE(error.find("not valid JSON"), std::string::npos) << error;
    EXPECT_LT(error.size(), 400u) << error;
    // Two line breaks mean three lines: the message, the quoted source line and the caret. The
    // size limit above keeps a long stretch of the file out of the message.
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 2) << error;
}

// The JSON Schema beside the shipped scenario and the reader's layout name
// the same members for every kind of object, and the same required ones.
TEST(Scenario, TheSchemaNamesTheMembersTheReaderTakes)
{
    std::ifstream in(DEVKIT_TEST_SCENARIO_SCHEMA, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The temporary string lives until the end of this statement, so the pointer stays valid while
    // it is parsed.
    Json::Value schema = Json(text.str().c_str());
    ASSERT_TRUE(schema.isObject());
    // The map points into schema, which must therefore stay alive and unchanged during the loop. A
    // definition absent from the schema becomes a null value here and fails the
    // "additionalProperties" check.
    std::map<std::string, const Json::Value*> objects = {{"scenario", &schema},
                                                         {"peer", &schema["$defs"]["peer"]},
                                                         {"answer", &schema["$defs"]["answer"]},
                                                         {"step", &schema["$defs"]["step"]},
                                                         {"expectation", &schema["$defs"]["expectation"]}};
    // Catches an object described in the schema but not in the layout; the loop looks up names
    // only in the other direction.
    ASSERT_EQ(Scenario::Layout().size(), objects.size());
    for (const auto& layout : Scenario::Layout()) {
        // Without this stop, operator[] would insert a null pointer for an unknown name and the
        // next line would dereference it.
        ASSERT_TRUE(objects.count(layout.object)) << layout.object;
        const Json::Value& object = *objects[layout.object];
        // The schema has to reject unknown members, as the reader does with its "unknown member"
        // message.
        EXPECT_EQ(object["additionalProperties"], false) << layout.object;
        std::vector<std::string> inSchema = object["properties"].getMemberNames();
        std::vector<std::string> inReader = layout.members;
        std::sort(inSchema.begin(), inSchema.end());
        std::sort(inReader.begin(), inReader.end());
        EXPECT_EQ(inSchema, inReader) << layout.object;
        std::vector<std::string> required;
        // A missing "required" list yields no elements, which agrees with a layout that requires
        // nothing.
        for (const auto& name : object["required"])
            required.push_back(name.asString());
        std::vector<std::string> readerRequired = layout.required;
        std::sort(required.begin(), required.end());
        std::sort(readerRequired.begin(), readerRequired.end());
        EXPECT_EQ(required, readerRequired) << layout.object;
    }
}

TEST(Scenario, DifferencesNameEachMemberThatDoesNotFit)
{
    RurazeDevkit::ScenarioExpectation e;
    e.to = "MeetingApp";
    e.word = "StartShare";
    // The path names MeetingApp, but the package holds its value under ProjectorApp. The
    // difference is therefore "(missing)", not the 4661 found under the other name.
    e.has["Parameter/Actions/MeetingApp/shareHwnd"] = "4660";
    e.has["Parameter/Missing"] = "x";
    auto differs = e.Differences(Json(
        R"({"Receiver":"ProjectorApp","MsgType":"Request","Parameter":{"Actions":{"ProjectorApp":{"State":"StartShare","shareHwnd":4661}}}})"));
    std::vector<std::string> fields;
    for (const auto& d : differs)
        fields.push_back(d.field + "=" + d.wanted + "/" + d.seen);
    // The word is not listed, since StartShare is found although it sits under another
    // application. The parentheses around the vector keep the macro from splitting its arguments
    // at the commas inside the braces.
    EXPECT_EQ(fields, (std::vector<std::string>{"Receiver=MeetingApp/ProjectorApp",
                                                "Parameter/Actions/MeetingApp/shareHwnd=4660/(missing)",
                                                "Parameter/Missing=x/(missing)"}));
}

} // namespace
