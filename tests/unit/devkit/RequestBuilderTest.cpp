/*
 * Checks how a JSON package is built from a short draft, by comparing its members with expected
 * values. A draft is filled by position: sender, receiver, kind, content, parameter text and
 * timeout. One parameterised test runs the same body over a table of kinds and receivers; the
 * others cover the parameter's shape, the timeout, refusals, and registrations and responses. A
 * refusal is seen as an empty result with its reason in the error string. The last test turns a
 * built request into responses, so it needs that build to succeed first.
 */
#include "devkit/client/RequestBuilder.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using RurazeDevkit::RequestBuilder;
using RurazeDevkit::RequestDraft;

// Falls back to a null value when the build fails, so the caller's checks still run and no empty
// result is dereferenced. The check is an EXPECT because gtest's ASSERT macros need a function
// that returns void.
Json::Value Build(const RequestDraft& draft)
{
    std::string error;
    auto package = RequestBuilder::Build(draft, &error);
    EXPECT_TRUE(package) << error;
    return package ? package->Value() : Json::Value();
}

// A table row: the kind and receiver that go in, then the "Receiver" and "ReqType" that must come
// out.
struct ReceiverCase
{
    const char* kind;
    const char* to;
    const char* receiver;
    const char* reqType;
};

class ReceiverRules : public ::testing::TestWithParam<ReceiverCase>
{
};

// The kinds' own receiver rules decide the "Receiver", as for a real peer.
TEST_P(ReceiverRules, FollowTheSessionKinds)
{
    const ReceiverCase& c = GetParam();
    Json::Value value = Build({"Business_Platform", c.to, c.kind, "Ping", "", 5});
    EXPECT_EQ(value["Receiver"], c.receiver);
    EXPECT_EQ(value["ReqType"], c.reqType);
    EXPECT_EQ(value["MsgType"], "Request");
    EXPECT_EQ(value["Sender"], "Business_Platform");
    EXPECT_EQ(value["NeedResponse"], true);
    EXPECT_EQ(value["Timeout"].asInt(), 5);
    // regex_match must cover the whole text, so five or seven digits would fail.
    EXPECT_TRUE(std::regex_match(value["Sequence"].asString(), std::regex("SEQ[0-9]{6}")));
    EXPECT_TRUE(std::regex_match(value["SessionId"].asString(), std::regex("Business_Platform[0-9]{6}")));
}

// Events and queries to RUrazeApp go to Business_RUrazeApp, while an ability keeps the bare name.
// "All" stays as it is for the three kinds.
INSTANTIATE_TEST_SUITE_P(Table, ReceiverRules,
                         ::testing::Values(ReceiverCase{"event", "RUrazeApp", "Business_RUrazeApp", "Event"},
                                           ReceiverCase{"event", "All", "All", "Event"},
                                           ReceiverCase{"query", "RUrazeApp", "Business_RUrazeApp", "Query"},
                                           ReceiverCase{"query", "All", "All", "Query"},
                                           ReceiverCase{"ability", "RUrazeApp", "RUrazeApp", "Ability"},
                                           ReceiverCase{"ability", "All", "All", "Ability"}));

TEST(RequestBuilder, ActionWordsBecomeTheKindsParameter)
{
    EXPECT_EQ(Build({"S", "RUrazeApp", "event", "Activate", "{\"imageFile\":\"a.png\"}", 5})["Parameter"],
              *RequestBuilder::ParseJson("{\"Action\":\"Activate\",\"Parameter\":{\"imageFile\":\"a.png\"}}",
                                         nullptr));
    // An ability nests the word as "State" under the receiver's name, so the receiver shapes the
    // parameter as well as the address.
    EXPECT_EQ(
        Build({"S", "RUrazeApp", "ability", "GetVersion", "", 5})["Parameter"],
        *RequestBuilder::ParseJson("{\"Actions\":{\"RUrazeApp\":{\"State\":\"GetVersion\"}}}", nullptr));
    // A query's word becomes a member name, and the members of the parameter text are merged in
    // beside it.
    EXPECT_EQ(Build({"S", "RUrazeApp", "query", "RUrazeVersion", "{\"X\":1}", 5})["Parameter"],
              *RequestBuilder::ParseJson("{\"RUrazeVersion\":\"\",\"X\":1}", nullptr));
    // Content that is itself a JSON object is taken as the whole parameter, without wrapping it in
    // another "Action".
    EXPECT_EQ(Build({"S", "RUrazeApp", "event", "{\"Action\":\"Reset\",\"savaFlag\":1}", "", 5})["Parameter"],
              *RequestBuilder::ParseJson("{\"Action\":\"Reset\",\"savaFlag\":1}", nullptr));
}

TEST(RequestBuilder, NoTimeoutAsksForNoAnswer)
{
    Json::Value value = Build({"S", "MeetingApp", "event", "Ping", "", 0});
    EXPECT_EQ(value["NeedResponse"], false);
    EXPECT_EQ(value["Timeout"].asInt(), 0);
}

TEST(RequestBuilder, BadInputIsRefusedWithAReason)
{
    struct Bad
    {
        RequestDraft draft;
        const char* reason;
    };
    // "[1" does not parse, while "[1]" parses but is no object, so the two get different reasons.
    const Bad cases[] = {
        {{"S", "X", "notify", "Ping", "", 5}, "the kind must be"},
        {{"S", "X", "event", "{\"Action\":", "", 5}, "not valid JSON"},
        {{"S", "X", "event", "Ping", "[1", 5}, "not valid JSON"},
        {{"S", "X", "query", "Ping", "[1]", 5}, "must be a JSON object"},
        {{"S", "X", "event", "", "", 5}, "give an action word"},
        {{"", "X", "event", "Ping", "", 5}, "--as and --to"},
    };
    for (const Bad& bad : cases) {
        std::string error;
        EXPECT_FALSE(RequestBuilder::Build(bad.draft, &error));
        EXPECT_NE(error.find(bad.reason), std::string::npos) << error;
    }
}

TEST(RequestBuilder, RegistrationAndResponseLookLikeThePluginsOwn)
{
    Json::Value reg = RequestBuilder::Registration("Business_Platform").Value();
    EXPECT_EQ(reg["ReqType"], "RegTrace");
    EXPECT_EQ(reg["Receiver"], "Platform");
    EXPECT_EQ(reg["Timeout"].asInt(), 5);
    EXPECT_EQ(RequestBuilder::BusinessName("Platform"), "Business_Platform");
    EXPECT_EQ(RequestBuilder::BusinessName("Business_Platform"), "Business_Platform");
    EXPECT_EQ(RequestBuilder::ApplicationName("Business_Platform"), "Platform");
    EXPECT_EQ(RequestBuilder::ApplicationName("Platform"), "Platform");
    // The bare prefix comes back whole, since stripping it would leave no name.
    EXPECT_EQ(RequestBuilder::ApplicationName("Business_"), "Business_");

    std::string error;
    auto request =
        RequestBuilder::Build({"Business_RUrazeApp", "RUrazeApp", "ability", "GetVersion", "", 5}, &error);
    ASSERT_TRUE(request);
    Json::Value version(Json::objectValue);
    version["RUrazeVersion"] = "1.0";
    // The response swaps the two names and copies the "Sequence", which ties it to its request.
    Json::Value ok = RequestBuilder::Response(*request, true, version).Value();
    EXPECT_EQ(ok["MsgType"], "Response");
    EXPECT_EQ(ok["Sender"], "RUrazeApp");
    EXPECT_EQ(ok["Receiver"], "Business_RUrazeApp");
    EXPECT_EQ(ok["Sequence"], request->Value()["Sequence"]);
    EXPECT_EQ(ok["Result"], "Success");
    EXPECT_EQ(ok["Parameter"], version);
    Json::Value failed = RequestBuilder::Response(*request, false, Json::Value(), "999", "no").Value();
    EXPECT_EQ(failed["Result"], "Failure");
    EXPECT_EQ(failed["ErrCode"], "999");
    EXPECT_EQ(request->Value()["MsgType"], "Request"); // the request itself is untouched
}

} // namespace
