/*
 * Checks which feed records a TrafficFilter lets through, and which combinations of options it
 * refuses. Five records are built once, then every case makes a new filter from its options and
 * feeds it all five in the same order. Both matter, since a filter searching for a word also
 * passes the later answer to a request that matched, and so depends on what it saw before. The
 * last checks cover the error texts and the description of a filter.
 */
#include "devkit/client/RequestBuilder.h"
#include "devkit/router/FeedRecord.h"
#include "devkit/trace/TrafficFilter.h"

#include <gtest/gtest.h>

namespace {

using RurazeDevkit::FeedRecord;
using RurazeDevkit::TrafficFilter;

// The sender and receiver around the package are the same for every message, even for answers
// travelling the other way, so the messages differ only in their packages. The parse result is
// dereferenced directly, so the text passed in must be valid JSON.
Json::Value Message(const char* package)
{
    return FeedRecord::Message("Business_Platform", {"Business_RUrazeApp"}, true, "",
                               *RurazeDevkit::RequestBuilder::ParseJson(package, nullptr));
}

// The defaults stand for "no restriction", so a case spells out just the arguments up to the one
// it is about. The two flags are neighbours of the same type: requests comes first, then
// responses.
TrafficFilter::Options Options(std::string app, std::string kind = "", bool requests = false,
                               bool responses = false, std::string word = "", std::string sequence = "")
{
    TrafficFilter::Options options;
    options.app = std::move(app);
    options.kind = std::move(kind);
    options.requests = requests;
    options.responses = responses;
    options.word = std::move(word);
    options.sequence = std::move(sequence);
    return options;
}

TEST(TrafficFilter, PassesWhatTheOptionsAskFor)
{
    const Json::Value event = Message(
        R"({"Sender":"Business_Platform","Receiver":"Business_RUrazeApp","MsgType":"Request","ReqType":"Event","Sequence":"SEQ111111","Parameter":{"Action":"InitQuery"}})");
    const Json::Value answer = Message(
        R"({"Sender":"Business_RUrazeApp","Receiver":"Business_Platform","MsgType":"Response","ReqType":"Event","Sequence":"SEQ111111","Result":"Success"})");
    const Json::Value ability = Message(
        R"({"Sender":"Business_RUrazeApp","Receiver":"RUrazeApp","MsgType":"Request","ReqType":"Ability","Sequence":"SEQ222222","Parameter":{"Actions":{"RUrazeApp":{"State":"Show"}}}})");
    // Same shape as the answer above, but its sequence belongs to no request here. It shows that a
    // word search follows the sequence and doesn't let every response through.
    const Json::Value other = Message(
        R"({"Sender":"Business_RUrazeApp","Receiver":"Business_Platform","MsgType":"Response","ReqType":"Event","Sequence":"SEQ999999","Result":"Success"})");
    // A registration has no package, so the cases for kind, direction, word and sequence all
    // reject it; with no options or with its own application name it passes.
    const Json::Value registration = FeedRecord::Registration("Register", "MeetingApp", "127.0.0.1:1");
    struct Case
    {
        const char* what;
        TrafficFilter::Options options;
        std::vector<bool> passes; // event, answer, ability, other, registration
    };
    // In the word case "InitQuery" occurs only in the event. The answer passes because it shares
    // SEQ111111 with it, while the one with SEQ999999 does not. In the sequence case "222222"
    // finds SEQ222222.
    const Case cases[] = {
        {"nothing", Options(""), {true, true, true, true, true}},
        {"kind, any case", Options("", "ABILITY"), {false, false, true, false, false}},
        {"requests", Options("", "", true), {true, false, true, false, false}},
        {"responses", Options("", "", false, true), {false, true, false, true, false}},
        {"a word and the answers to it",
         Options("", "", false, false, "InitQuery"),
         {true, true, false, false, false}},
        {"a sequence without its prefix",
         Options("", "", false, false, "", "222222"),
         {false, false, true, false, false}},
        {"an application", Options("MeetingApp"), {false, false, false, false, true}},
    };
    for (const Case& c : cases) {
        std::string error;
        auto filter = TrafficFilter::Make(c.options, &error);
        ASSERT_TRUE(filter) << c.what << ": " << error;
        std::vector<bool> passes;
        // This order must match the columns of the expected results, and the event has to come
        // before its answer for the word case to hold.
        for (const Json::Value* record : {&event, &answer, &ability, &other, &registration})
            passes.push_back(filter->Passes(*record));
        EXPECT_EQ(passes, c.passes) << c.what;
    }
    std::string error;
    // A near miss such as the plural is refused, and the message quotes the value as it was given.
    EXPECT_FALSE(TrafficFilter::Make(Options("", "events"), &error));
    EXPECT_NE(error.find("--kind is event, query or ability, not 'events'"), std::string::npos) << error;
    // Each flag narrows the output to one direction, so both together are an error and not a way
    // to ask for everything.
    EXPECT_FALSE(TrafficFilter::Make(Options("", "", true, true), &error));
    EXPECT_NE(error.find("show nothing"), std::string::npos) << error;
    // The kind was given in lower case but is described as "Query", so the description uses the
    // spelling of the records.
    EXPECT_EQ(TrafficFilter::Make(Options("MeetingApp", "query", true), &error)->Describe(),
              "for MeetingApp, Query requests");
}

} // namespace
