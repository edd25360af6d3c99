/*
 * Checks how a feed record becomes one line of text, and how a record is matched to an application
 * name. The records are written as JSON text and parsed by Record, so each case shows the input as
 * it would stand in a feed next to the exact line expected. Comparisons are on the whole line,
 * which makes column order and the double spaces between columns part of what is tested.
 */
#include "devkit/client/RequestBuilder.h"
#include "devkit/router/FeedRecord.h"
#include "devkit/trace/TrafficLine.h"

#include <gtest/gtest.h>

namespace {

using RurazeDevkit::TrafficLine;

// The result is dereferenced unchecked and no error text is collected, so the literals must be
// valid JSON. Line breaks inside them are plain JSON whitespace.
Json::Value Record(const char* feedText)
{
    return *RurazeDevkit::RequestBuilder::ParseJson(feedText, nullptr);
}

TEST(TrafficLine, FormatsEachKindOfRecord)
{
    struct Case
    {
        const char* record;
        const char* line;
    };
    // The time column is what follows the "T", and columns without a value vanish instead of
    // leaving a gap. The third case has two recipients, so its receiver "All" becomes "All (2)",
    // and its action comes from the State inside Actions. The fourth has no Action, so the
    // parameter's key CurrentApp is shown; it has no sequence either, and its Note explains the
    // drop. The arrow is given as escaped bytes, so the expectation doesn't depend on the encoding
    // of the source file.
    const Case cases[] = {
        {R"({"Time":"2026-12-22T18:30:01.123Z","Event":"Message","From":"Business_Platform","To":["Business_RUrazeApp"],
            "Delivered":true,"Package":{"Sender":"Business_Platform","Receiver":"Business_RUrazeApp","MsgType":"Request",
            "ReqType":"Event","Sequence":"SEQ123456","Parameter":{"Action":"InitQuery"}}})",
         "18:30:01.123Z  Business_Platform \xE2\x86\x92 Business_RUrazeApp  Request Event  InitQuery  "
         "SEQ123456"},
        {R"({"Time":"2026-12-22T18:30:01.200Z","Event":"Message","From":"RUrazeApp","To":["Business_RUrazeApp"],
            "Delivered":true,"Package":{"Sender":"RUrazeApp","Receiver":"Business_RUrazeApp","MsgType":"Response",
            "ReqType":"Ability","Sequence":"SEQ1","Result":"Failure","ErrCode":"999","ErrMsg":"no"}})",
         "18:30:01.200Z  RUrazeApp \xE2\x86\x92 Business_RUrazeApp  Response Ability  SEQ1  Failure 999 no"},
        {R"({"Time":"2026-12-22T18:30:02.000Z","Event":"Message","From":"Business_RUrazeApp","To":["A","B"],
            "Delivered":true,"Package":{"Sender":"Business_RUrazeApp","Receiver":"All","MsgType":"Request",
            "ReqType":"Ability","Sequence":"SEQ2","Parameter":{"Actions":{"ProjectorApp":{"State":"PinShow"}}}}})",
         "18:30:02.000Z  Business_RUrazeApp \xE2\x86\x92 All (2)  Request Ability  PinShow  SEQ2"},
        {R"({"Time":"2026-12-22T18:30:03.000Z","Event":"Message","From":"Business_A","To":[],"Delivered":false,
            "Note":"no application registered as 'X'","Package":{"Sender":"Business_A","Receiver":"X",
            "MsgType":"Request","ReqType":"Query","Parameter":{"CurrentApp":""}}})",
         "18:30:03.000Z  Business_A \xE2\x86\x92 X  Request Query  CurrentApp  [dropped: no application "
         "registered as 'X']"},
        {R"({"Time":"2026-12-22T18:30:04.000Z","Event":"Register","Name":"Business_A","Address":"127.0.0.1:5"})",
         "18:30:04.000Z  + Business_A (127.0.0.1:5)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrafficLine::Format(Record(c.record)), c.line);
}

TEST(TrafficLine, ConcernsMatchesApplicationAndBusinessNames)
{
    // Both ends carry the "Business_" prefix, so a match on a bare name shows that the prefix is
    // optional in the question.
    Json::Value record =
        Record(R"({"Event":"Message","From":"Business_RUrazeApp","To":["Business_MeetingApp"],
        "Package":{"Sender":"Business_RUrazeApp","Receiver":"Business_MeetingApp"}})");
    EXPECT_TRUE(TrafficLine::Concerns(record, "MeetingApp"));
    EXPECT_TRUE(TrafficLine::Concerns(record, "Business_MeetingApp"));
    EXPECT_TRUE(TrafficLine::Concerns(record, "RUrazeApp"));
    EXPECT_FALSE(TrafficLine::Concerns(record, "ProjectorApp"));
    // Part of a name is not enough: "Meeting" occurs inside "Business_MeetingApp" but must not
    // match.
    EXPECT_FALSE(TrafficLine::Concerns(record, "Meeting"));
}

} // namespace
