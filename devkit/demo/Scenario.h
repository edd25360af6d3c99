// The demo's scenario, read from a JSON file (data, not code): the scripted
// peers with the names they register and the answers they give, and the steps
// of the day with the messages each step is expected to cause.
//
// File layout (devkit/demo/meeting-room.json is the shipped example, and
// devkit/demo/scenario.schema.json is its JSON Schema):
//   { "$schema": optional text, "name": text, "plugin": registered name of
//     the plug-in, "stepTimeoutMs": whole number from 1 to 3600000,
//     "peers": [ { "app": lane title, "names": [first name, more names...],
//                  "answers": [ { "reqType", "word", "result", "parameter",
//                                 "errCode", "errMsg" } ] } ],
//     "steps": [ { "title", "from": a peer's first name,
//                  "kind": "event" | "query" | "ability", "to": receiver as
//                  the kind takes it, "parameter": object,
//                  "expect": [ { "from", "to", "msgType", "reqType", "word",
//                                "result", "has": { "A/B/C": text } } ] } ] }
// A peer answers every request that asks for an answer: with the first
// answer whose "reqType" and "word" (when given) fit, else with "Success" and
// an empty parameter. Expectations are met in the listed order by messages
// routed after the step's request was sent; an omitted member matches
// anything; "has" paths name members inside the package ("Parameter/...").
//
// ScenarioReader loads a scenario and checks the whole file before anything
// runs:
// members that the layout does not name, wrong kinds of values, values
// outside their lists and names that no peer registers are all refused, each
// with the file, line and column.
#pragma once

#include <json/value.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace RurazeDevkit {

struct ScenarioAnswer
{
    std::string reqType; // empty: any
    std::string word;    // empty: any
    bool success = true;
    Json::Value parameter{Json::objectValue};
    std::string errCode;
    std::string errMsg;
};

struct ScenarioPeer
{
    std::string app;
    std::vector<std::string> names;
    std::vector<ScenarioAnswer> answers;

    // The answer for a request; nothing when none fits.
    const ScenarioAnswer* AnswerFor(const Json::Value& request) const;
};

struct ScenarioExpectation
{
    // One member of a package that is not what the expectation wants.
    struct Difference
    {
        std::string field; // "Sender", "Receiver", "MsgType", "ReqType", "word", "Result" or a "has" path
        std::string wanted;
        std::string seen; // "(missing)" for a "has" path the package lacks
    };

    std::string from, to, msgType, reqType, word, result;
    std::map<std::string, std::string> has;

    bool Matches(const Json::Value& package) const;
    // Every member that keeps `package` from matching; empty when it matches.
    std::vector<Difference> Differences(const Json::Value& package) const;
    std::string Describe() const;
    // The expectation as a JSON object of the scenario's own members.
    Json::Value ToJson() const;
};

struct ScenarioStep
{
    std::string title;
    std::string from;
    std::string kind;
    std::string to;
    Json::Value parameter{Json::objectValue};
    std::vector<ScenarioExpectation> expect;
};

struct Scenario
{
    // The members one kind of object of the file may have.
    struct ObjectLayout
    {
        const char* object; // "scenario", "peer", "answer", "step" or "expectation"
        std::vector<std::string> members;
        std::vector<std::string> required;
    };

    std::string name;
    std::string plugin = "Business_RUrazeApp";
    int stepTimeoutMs = 5000;
    std::vector<ScenarioPeer> peers;
    std::vector<ScenarioStep> steps;

    // The file's objects and their members, the one table the reader checks
    // against (the schema beside the shipped scenario lists the same).
    static const std::vector<ObjectLayout>& Layout();

    const ScenarioPeer* FindPeer(const std::string& firstName) const;
    std::size_t ExpectationCount() const;
};

} // namespace RurazeDevkit
