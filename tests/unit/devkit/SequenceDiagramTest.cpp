#include "devkit/ruraze/FeedRecord.h"
#include "devkit/ruraze/RequestBuilder.h"
#include "devkit/ruraze/SequenceDiagram.h"

#include <gtest/gtest.h>

namespace {

Json::Value Message(const char* from, std::vector<std::string> to, const char* packageText,
                    bool delivered = true)
{
    return RurazeDevkit::FeedRecord::Message(from, to, delivered, delivered ? "" : "nobody",
                                             *RurazeDevkit::RequestBuilder::ParseJson(packageText, nullptr));
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(SequenceDiagram, OneLanePerApplicationAndOneGroupPerMessage)
{
    RurazeDevkit::SequenceDiagram diagram("Day <&> night");
    diagram.AddHeading("1. Start");
    diagram.Add(Message("Business_Platform", {"Business_RUrazeApp"},
                        R"({"MsgType":"Request","ReqType":"Event","Parameter":{"Action":"InitQuery"}})"));
    diagram.Add(Message(
        "Business_RUrazeApp", {"Business_Platform", "MeetingApp", "ProjectorApp"},
        R"({"MsgType":"Request","ReqType":"Ability","Receiver":"All","Parameter":{"Actions":{"ProjectorApp":{"State":"PinShow"}}}})"));
    diagram.Add(Message("Business_RUrazeApp", {},
                        R"({"MsgType":"Request","ReqType":"Event","Receiver":"Nobody"})", false));
    diagram.Add(RurazeDevkit::FeedRecord::Registration("Register", "X", "127.0.0.1:1")); // no arrow
    EXPECT_EQ(diagram.Lanes(), (std::vector<std::string>{"Business_Platform", "Business_RUrazeApp",
                                                         "MeetingApp", "ProjectorApp"}));
    EXPECT_EQ(diagram.MessageCount(), 3u);
    std::string svg = diagram.Render();
    EXPECT_EQ(Count(svg, "<g class=\"lane\""), 4u);
    EXPECT_EQ(Count(svg, "<g class=\"message\""), 3u);
    EXPECT_EQ(Count(svg, "<g class=\"heading\""), 1u);
    EXPECT_EQ(Count(svg, "marker-end"), 4u); // 1 + 3 heads of the broadcast, none for the dropped one
    EXPECT_NE(svg.find("Day &lt;&amp;&gt; night"), std::string::npos);
    EXPECT_NE(svg.find("Event InitQuery"), std::string::npos);
    EXPECT_NE(svg.find("(dropped)"), std::string::npos);
}

} // namespace
