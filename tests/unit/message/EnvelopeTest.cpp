// The turn-round of a request and the failure members, which the dispatch's
// answers and the local time-out answer share.
#include "framework/message/Envelope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using ZivovaZeruz::Envelope;
using ZivovaZeruz::Package;

namespace {

Package Request(const std::optional<std::string>& sender, const std::string& receiver)
{
    Package request;
    request.SetValue("MsgType", "Request");
    request.SetValue("Sequence", "SEQ100001");
    request.SetValue("Receiver", receiver);
    // An absent sender stays an absent member, unlike an empty text, so the table can check both
    // ways of having nobody to answer.
    if (sender)
        request.SetValue("Sender", *sender);
    return request;
}

struct TurnRoundCase
{
    const char* name;
    std::optional<std::string> sender;
    const char* receiver;
    const char* answeredTo;
};

// The old receiver becomes the sender as it stands, even when it is All. The old sender becomes
// the receiver, and All takes its place when it is empty or absent.
const TurnRoundCase kTurnRounds[] = {
    {"named sender", "Business_MeetingApp", "Business_RUrazeApp", "Business_MeetingApp"},
    {"empty sender", "", "Business_RUrazeApp", "All"},
    {"no sender", std::nullopt, "Business_RUrazeApp", "All"},
    {"to everybody", "Business_Platform", "All", "Business_Platform"},
};

} // namespace

TEST(Envelope, TurnRoundSwapsTheEndsIntoANewResponse)
{
    for (const TurnRoundCase& c : kTurnRounds) {
        Package request = Request(c.sender, c.receiver);
        Package response;
        Envelope::TurnRound(request, response);
        EXPECT_EQ(response.GetMsgType(), "Response") << c.name;
        EXPECT_EQ(response.GetSender(), c.receiver) << c.name;
        EXPECT_EQ(response.GetReceiver(), c.answeredTo) << c.name;
        // The request keeps its own ends.
        EXPECT_EQ(request.GetMsgType(), "Request") << c.name;
        EXPECT_EQ(request.GetReceiver(), c.receiver) << c.name;
        // An absent sender reads as empty text too, hence value_or.
        EXPECT_EQ(request.GetSender(), c.sender.value_or("")) << c.name;
    }
}

// The local time-out answer turns a copy of the request round in place: both
// ends must be read before either is written.
TEST(Envelope, TurnRoundInPlaceSwapsTheEnds)
{
    for (const TurnRoundCase& c : kTurnRounds) {
        Package package = Request(c.sender, c.receiver);
        // With the first row, writing Sender too early would lose Business_MeetingApp and address
        // the answer to Business_RUrazeApp itself.
        Envelope::TurnRound(package, package);
        EXPECT_EQ(package.GetMsgType(), "Response") << c.name;
        EXPECT_EQ(package.GetSender(), c.receiver) << c.name;
        EXPECT_EQ(package.GetReceiver(), c.answeredTo) << c.name;
        // Source and target are one package here, so the sequence must still be there after the
        // swap.
        EXPECT_EQ(package.GetSequence(), "SEQ100001") << c.name;
    }
}

TEST(Envelope, FailureSetsItsThreeMembersAndLeavesTheRest)
{
    Package response = Request("Business_MeetingApp", "Business_RUrazeApp");
    // Starts as a success so that the test shows the old result being overwritten.
    response.SetValue("Result", "Success");
    Envelope::SetFailure(response, "998", "Response timeout.");
    EXPECT_EQ(response.GetResult(), "Failure");
    EXPECT_EQ(response.GetErrCode(), "998");
    EXPECT_EQ(response.GetErrMsg(), "Response timeout.");
    // Four members from Request plus Result, ErrCode and ErrMsg; Result was replaced, not added
    // twice.
    EXPECT_EQ(response.Value().size(), 7u);
    EXPECT_EQ(response.GetSequence(), "SEQ100001");
    EXPECT_EQ(response.GetSender(), "Business_MeetingApp");
}
