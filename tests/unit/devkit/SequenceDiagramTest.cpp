/*
 * Feeds hand-written trace records to a SequenceDiagram and checks the SVG it draws by searching
 * its text for tags, attributes and labels. Parse and Message build the records from JSON
 * literals, and Timed stamps a time on them. They go in through Add in trace order, which matters:
 * lanes, step numbers, days and elapsed times follow from it. Lanes, Steps, MessageCount, Render
 * and Pages then give the result, for the whole trace or for a Part of it. The SVG is read as
 * plain text, so the order in which a tag writes its attributes is part of what is checked.
 */
#include "devkit/client/RequestBuilder.h"
#include "devkit/router/FeedRecord.h"
#include "devkit/trace/SequenceDiagram.h"
#include "devkit/trace/TextMetrics.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using RurazeDevkit::FeedRecord;
using RurazeDevkit::SequenceDiagram;

// The parse result is dereferenced without a check, so each literal passed in must be valid JSON;
// the diagram is given records, not text.
Json::Value Parse(const char* text)
{
    return *RurazeDevkit::RequestBuilder::ParseJson(text, nullptr);
}

// Builds the feed record of one routed package. The `to` list, not the package's own Receiver,
// says who got it: a broadcast names "All" in the package and lists its real receivers here.
Json::Value Message(const char* from, std::vector<std::string> to, const char* packageText,
                    bool delivered = true)
{
    // The reason is filled in for an undelivered record alone; it comes back in the drawing as
    // "(dropped: nobody)".
    return FeedRecord::Message(from, to, delivered, delivered ? "" : "nobody", Parse(packageText));
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // The search resumes one character after the start of the last match, so overlapping matches
    // count too: "aa" occurs twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The text of every element <tag ...> whose opening tag holds `attribute`.
std::vector<std::string> Elements(const std::string& svg, const std::string& start)
{
    std::vector<std::string> out;
    // Each piece runs from `start` up to, not including, the next '>', so it holds the opening
    // tag's attributes and none of the element's children.
    for (auto at = svg.find(start); at != std::string::npos; at = svg.find(start, at + 1))
        out.push_back(svg.substr(at, svg.find('>', at) - at));
    return out;
}

// Reads a numeric attribute out of a piece cut by Elements. When it is absent the result is -1e9,
// far below a real coordinate, so a missing x or lane width fails the lower-bound checks.
double Attribute(const std::string& element, const char* name)
{
    std::smatch match;
    // The leading space anchors the whole attribute name: "width" does not match inside
    // "stroke-width". The closing quote right after the digits refuses values with a unit.
    std::regex pattern(std::string(" ") + name + "=\"([-0-9.]+)\"");
    return std::regex_search(element, match, pattern) ? std::stod(match[1]) : -1e9;
}

TEST(SequenceDiagram, OneLanePerApplicationAndOneGroupPerMessage)
{
    // The title holds all three characters that must be escaped in XML text, so an unescaped one
    // would show in the output.
    SequenceDiagram diagram("Day <&> night");
    diagram.AddHeading("1. Start");
    diagram.Add(Message(
        "Business_Platform", {"Business_RUrazeApp"},
        R"({"MsgType":"Request","ReqType":"Event","Sequence":"SEQ100001","Parameter":{"Action":"InitQuery"}})"));
    // The label's last word is dug out of the package: Parameter, Actions, ProjectorApp, State
    // gives "PinShow", and the three receivers give the "(3)".
    diagram.Add(Message(
        "Business_RUrazeApp", {"Business_Platform", "MeetingApp", "ProjectorApp"},
        R"({"MsgType":"Request","ReqType":"Ability","Receiver":"All","Parameter":{"Actions":{"ProjectorApp":{"State":"PinShow"}}}})"));
    // Dropped: with an empty `to` list it still counts as a message and gets its own group, but
    // "Nobody" gets no lane and no arrow head is drawn.
    diagram.Add(Message("Business_RUrazeApp", {},
                        R"({"MsgType":"Request","ReqType":"Event","Receiver":"Nobody"})", false));
    diagram.Add(FeedRecord::Registration("Register", "X", "127.0.0.1:1")); // no arrow
    // Lanes stand in order of first appearance, a message's sender before its receivers. "X"
    // registered but never took part in a message, so it has no lane.
    EXPECT_EQ(diagram.Lanes(), (std::vector<std::string>{"Business_Platform", "Business_RUrazeApp",
                                                         "MeetingApp", "ProjectorApp"}));
    // A broadcast is one message however many receivers it has: event, broadcast and dropped
    // request make 3.
    EXPECT_EQ(diagram.MessageCount(), 3u);
    std::string svg = diagram.Render();
    EXPECT_EQ(Count(svg, "<g class=\"lane\""), 4u);
    EXPECT_EQ(Count(svg, "<g class=\"message\""), 3u);
    EXPECT_EQ(Count(svg, "<g class=\"heading\""), 1u);
    // 1 head for the event, one on each of the broadcast's 3 receivers, none for the dropped one.
    EXPECT_EQ(Count(svg, "marker-end"), 4u);
    EXPECT_EQ(Count(svg, "data-kind=\"broadcast\""), 1u);
    EXPECT_NE(svg.find("All (3): Ability PinShow"), std::string::npos);
    EXPECT_NE(svg.find("Day &lt;&amp;&gt; night"), std::string::npos);
    EXPECT_NE(svg.find("Event InitQuery"), std::string::npos);
    EXPECT_NE(svg.find(">SEQ100001</tspan>"), std::string::npos) << "the arrow carries its sequence number";
    EXPECT_NE(svg.find("(dropped: nobody)"), std::string::npos);
    EXPECT_EQ(Count(svg, "<title>"), 3u) << "each message has its package as a tooltip";
}

TEST(SequenceDiagram, AFailedStepIsRedAndDrawsWhatItMissed)
{
    SequenceDiagram diagram("t");
    // Both names register from the same address, which makes them two names of one connection; the
    // lane check at the end depends on it.
    diagram.Add(FeedRecord::Registration("Register", "Business_MeetingApp", "127.0.0.1:5"));
    diagram.Add(FeedRecord::Registration("Register", "MeetingApp", "127.0.0.1:5"));
    // The result record further down carries the same Index 8, which is how it finds this step's
    // heading.
    diagram.Add(Parse(R"({"Event":"Step","Index":8,"Title":"Camera"})"));
    diagram.Add(Message(
        "Business_RUrazeApp", {"Business_MeetingApp"},
        R"({"MsgType":"Request","ReqType":"Event","Sender":"Business_RUrazeApp","Receiver":"Business_MeetingApp","Parameter":{"Action":"BoardCameraBtnClick","State":1}})"));
    // One entry in Missing makes "1 missing". Its label is put together from the Expectation's
    // reqType and word and from the Field named in Differs: "Ability", "StartShare" and
    // "Receiver".
    diagram.Add(Parse(R"({"Event":"StepResult","Index":8,"Title":"Camera","Verdict":"failed","Missing":[
        {"Text":"Business_RUrazeApp -> MeetingApp","Expectation":{"from":"Business_RUrazeApp","to":"MeetingApp","reqType":"Ability","word":"StartShare"},
         "Nearest":{"Package":{"Sender":"Business_RUrazeApp","Receiver":"Business_MeetingApp"},"Differs":[{"Field":"Receiver","Wanted":"MeetingApp","Seen":"Business_MeetingApp"}]}}]})"));
    diagram.Add(Parse(R"({"Event":"End","Outcome":"interrupted","Note":"interrupted at step 8"})"));
    std::string svg = diagram.Render();
    EXPECT_NE(svg.find("data-verdict=\"failed\""), std::string::npos);
    EXPECT_NE(svg.find("FAILED, 1 missing"), std::string::npos);
    // Must stop the test on failure: without a match, the substr on the next line would start at
    // npos and throw.
    ASSERT_EQ(Count(svg, "<g class=\"missing\""), 1u);
    const std::string missing = svg.substr(svg.find("<g class=\"missing\""));
    EXPECT_NE(missing.find("stroke-dasharray=\"6,4\""), std::string::npos) << "dashed";
    EXPECT_NE(missing.find("#c62828"), std::string::npos) << "red";
    EXPECT_NE(missing.find("missing: Ability StartShare (nearest differs in Receiver)"), std::string::npos);
    // "MeetingApp" is a name of the connection whose lane is Business_MeetingApp.
    EXPECT_EQ(diagram.Lanes(), (std::vector<std::string>{"Business_RUrazeApp", "Business_MeetingApp"}));
    EXPECT_NE(svg.find("interrupted at step 8"), std::string::npos);
}

// Each arrow's label stands beside its sender, between the two lifelines of
// its own arrow, however long the names and labels are.
TEST(SequenceDiagram, LabelsFitBetweenTheirOwnLifelines)
{
    // The lanes come out as A, the long name, B. The third message therefore spans two gaps and
    // passes the middle lane, while the first two share one gap in opposite directions.
    SequenceDiagram diagram("t");
    const std::string longName = "Business_AVeryLongApplicationNameThatGoesOnAndOn";
    diagram.Add(Message(
        "A", {longName.c_str()},
        R"({"MsgType":"Request","ReqType":"Query","Sequence":"SEQ1","Parameter":{"CurrentApp":"","MeetingStatus":"","MeetingType":"","PrimaryScreen":""}})"));
    diagram.Add(Message(longName.c_str(), {"A"},
                        R"({"MsgType":"Response","ReqType":"Query","Sequence":"SEQ1","Result":"Success"})"));
    diagram.Add(Message(
        "A", {"B"},
        R"({"MsgType":"Request","ReqType":"Ability","Sequence":"SEQ2","Parameter":{"Actions":{"B":{"State":"StartShare_Projector_With_A_Long_Word"}}}})"));
    std::string svg = diagram.Render();
    std::vector<double> lifelines;
    for (const auto& line : Elements(svg, "<line class=\"lifeline\""))
        lifelines.push_back(Attribute(line, "x1"));
    // Asserted because the spans below index all three lifelines.
    ASSERT_EQ(lifelines.size(), 3u);
    // The lane boxes hold their names.
    auto boxes = Elements(svg, "<rect class=\"lane-box\"");
    ASSERT_EQ(boxes.size(), 3u);
    // Lane 1 is the long name's. The text is measured with the project's own TextMetrics, so the
    // check follows its idea of the width and needs no fixed pixel count.
    EXPECT_GE(Attribute(boxes[1], "width"), RurazeDevkit::TextMetrics::Width(longName, 12, true));
    // Each label's box lies between the lifelines of its arrow.
    auto labels = Elements(svg, "<g class=\"message\"");
    auto labelBoxes = Elements(svg, "<rect class=\"box\"");
    ASSERT_EQ(labelBoxes.size(), 3u);
    // One pair of lifelines per message, in the order the messages were added. The second arrow
    // runs from lane 1 to lane 0, but the min and max below make the direction irrelevant.
    const std::pair<double, double> spans[] = {
        {lifelines[0], lifelines[1]}, {lifelines[0], lifelines[1]}, {lifelines[0], lifelines[2]}};
    for (std::size_t i = 0; i < 3; ++i) {
        const double left = Attribute(labelBoxes[i], "x");
        const double right = left + Attribute(labelBoxes[i], "width");
        // Strict on both sides: a label box that merely touches a lifeline fails.
        EXPECT_GT(left, std::min(spans[i].first, spans[i].second)) << i;
        EXPECT_LT(right, std::max(spans[i].first, spans[i].second)) << i;
    }
}

// Takes the record by value, so the caller's record stays unstamped.
Json::Value Timed(Json::Value record, const char* time)
{
    record["Time"] = time;
    return record;
}

// Two demo traces written one after the other: the second header starts day
// 2, its steps go on from the first day's, a line marks where it begins, and
// a step's result marks its own day's step.
TEST(SequenceDiagram, StepsAreNumberedAcrossTheDaysOfAConcatenatedTrace)
{
    SequenceDiagram diagram("days.jsonl");
    const char* event = R"({"MsgType":"Request","ReqType":"Event","Parameter":{"Action":"Tick"}})";
    for (int day = 1; day <= 2; ++day) {
        diagram.Add(Parse(R"({"Event":"Header","Command":"demo","ScenarioName":"A day"})"));
        for (int index = 1; index <= 2; ++index) {
            Json::Value step = Parse(R"({"Event":"Step","Title":"Tick"})");
            // The index starts again at 1 on each day, as in two traces joined end to end. The
            // diagram has to number on: day 2's steps 1 and 2 become 3 and 4.
            step["Index"] = index;
            diagram.Add(step);
            diagram.Add(Message("Business_Platform", {"Business_RUrazeApp"}, event));
        }
    }
    // Index 1 exists on both days. Coming after the second header, it means day 2's step 1, which
    // is number 3 in the running count.
    diagram.Add(Parse(R"({"Event":"StepResult","Index":1,"Title":"Tick","Verdict":"failed","Missing":[]})"));
    EXPECT_EQ(diagram.Steps(), (std::vector<int>{1, 2, 3, 4}));
    const std::string svg = diagram.Render();
    // Two headers but one line: the first day opens the drawing and gets no boundary.
    EXPECT_EQ(Count(svg, "<g class=\"day\""), 1u) << "one boundary, where day 2 begins";
    EXPECT_NE(svg.find("3. Tick (day 2, step 1)"), std::string::npos);
    EXPECT_NE(svg.find("data-step=\"3\" data-verdict=\"failed\""), std::string::npos)
        << "the result belongs to day 2's step 1";
    EXPECT_EQ(Count(svg, "data-verdict=\"failed\""), 1u);
    EXPECT_NE(svg.find("4 steps over 2 days"), std::string::npos);
    // A Part gives first step, last step and application. Its bounds use the running numbers, so 3
    // to 3 is day 2's first step with its single message.
    const SequenceDiagram::Part third{3, 3, ""};
    EXPECT_EQ(diagram.MessageCount(third), 1u);
}

// One application's part: the lanes it talks to, a broadcast it received
// drawn to it alone, and only the steps it takes part in.
TEST(SequenceDiagram, AnApplicationsPartKeepsItsLanesAndItsSteps)
{
    SequenceDiagram diagram("t");
    diagram.Add(Parse(R"({"Event":"Step","Index":1,"Title":"Broadcast"})"));
    diagram.Add(Message(
        "Business_RUrazeApp", {"Business_Platform", "MeetingApp", "ProjectorApp", "ToolbarApp"},
        R"({"MsgType":"Request","ReqType":"Ability","Receiver":"All","Parameter":{"Actions":{"ProjectorApp":{"State":"PinShow"}}}})"));
    diagram.Add(Parse(R"({"Event":"Step","Index":2,"Title":"Without the projector"})"));
    diagram.Add(Message("Business_Platform", {"Business_RUrazeApp"},
                        R"({"MsgType":"Request","ReqType":"Event","Parameter":{"Action":"Tick"}})"));
    // Bounds of 0 and 0 set no limit on the steps; only the application narrows this part.
    const SequenceDiagram::Part projector{0, 0, "ProjectorApp"};
    EXPECT_EQ(diagram.Lanes(projector), (std::vector<std::string>{"Business_RUrazeApp", "ProjectorApp"}));
    // With a page height of 0 the drawing is not split, so one page comes back.
    const std::vector<std::string> pages = diagram.Pages(projector, 0);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(Count(pages[0], "<g class=\"heading\""), 1u) << "step 2 has nothing of it";
    EXPECT_EQ(Count(pages[0], "<line class=\"head\""), 1u) << "the fan ends at its lane alone";
    EXPECT_NE(pages[0].find("All (4): Ability PinShow"), std::string::npos) << "and says it went to 4";
    // Step 2 exists and ProjectorApp exists, but not together, so the part is empty and both
    // queries answer with nothing.
    const SequenceDiagram::Part nothing{2, 2, "ProjectorApp"};
    EXPECT_TRUE(diagram.Lanes(nothing).empty());
    EXPECT_EQ(diagram.MessageCount(nothing), 0u);
    // The sender of a broadcast keeps every receiver.
    const SequenceDiagram::Part plugin{0, 0, "Business_RUrazeApp"};
    // The broadcast's four receivers and the sender itself make 5 lanes.
    EXPECT_EQ(diagram.Lanes(plugin).size(), 5u);
}

// Without steps there is nothing to count from: each arrow shows its clock
// time, as `ruraze monitor` prints it.
TEST(SequenceDiagram, MessagesOutsideStepsShowTheirClockTime)
{
    SequenceDiagram diagram("monitor.jsonl");
    const char* event = R"({"MsgType":"Request","ReqType":"Event","Parameter":{"Action":"Tick"}})";
    // Both messages come before the first step, so there is no start to count from and the clock
    // part of Time is shown as it stands.
    diagram.Add(Timed(Message("A", {"B"}, event), "2026-12-23T16:30:00.155Z"));
    diagram.Add(Timed(Message("B", {"A"}, event), "2026-12-23T18:30:01.123Z"));
    diagram.Add(Timed(Parse(R"({"Event":"Step","Index":1,"Title":"Later"})"), "2026-12-23T18:30:02.000Z"));
    // 12 ms after the step's own time of 18:30:02.000, hence "+12 ms".
    diagram.Add(Timed(Message("A", {"B"}, event), "2026-12-23T18:30:02.012Z"));
    const std::string svg = diagram.Render();
    EXPECT_NE(svg.find(">16:30:00.155Z</tspan>"), std::string::npos);
    EXPECT_NE(svg.find(">18:30:01.123Z</tspan>"), std::string::npos);
    EXPECT_NE(svg.find(">+12 ms</tspan>"), std::string::npos) << "within a step: since it began";
    // From 16:30:00.155 to 18:30:01.123 is 7200968 ms. Finding that number would mean the second
    // message was counted from the first.
    EXPECT_EQ(svg.find("7200968"), std::string::npos);
}

// A page that begins where a day begins opens with the day's line, not with
// the last step of the day before.
TEST(SequenceDiagram, APageThatBeginsADayRepeatsNoStepOfTheDayBefore)
{
    SequenceDiagram diagram("days.jsonl");
    const char* event = R"({"MsgType":"Request","ReqType":"Event","Parameter":{"Action":"Tick"}})";
    for (int day = 1; day <= 2; ++day) {
        diagram.Add(Parse(R"({"Event":"Header","Command":"demo","ScenarioName":"A day"})"));
        diagram.Add(Parse(R"({"Event":"Step","Index":1,"Title":"Tick"})"));
        diagram.Add(Message("A", {"B"}, event));
    }
    // 104 px above the rows and 24 under them: a heading and an arrow fit, the day's line does not.
    const std::vector<std::string> pages = diagram.Pages(SequenceDiagram::Part(), 104 + 24 + 100);
    // Page 0 holds day 1. Page 1 opens with the day's line and step 2's heading, which leaves no
    // room for the arrow. The arrow moves to page 2, under the same heading marked "(continued)".
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[1].find("(continued)"), std::string::npos);
    EXPECT_NE(pages[1].find("<g class=\"day\" data-day=\"2\">"), std::string::npos);
    EXPECT_NE(pages[2].find("2. Tick (day 2, step 1) (continued)"), std::string::npos);
}

} // namespace
