/*
 * Turns the JSON text of a scenario into a checked Scenario and answers the lookups made on it
 * afterwards. Load reads a file and hands the text to Parse, which reads the peers before the
 * steps because each step's sender is looked up among them. The first fault ends the parsing: the
 * caller gets nullopt and a message in *error, so error must not be null. In answers and
 * expectations an empty text fits anything, a rule that AnswerFor and Matches share through Fits.
 */
#include "devkit/ruraze/Scenario.h"

#include "devkit/ruraze/FeedRecord.h"
#include "devkit/ruraze/RequestBuilder.h"
#include "framework/log/Log.h"

#include <fstream>
#include <sstream>

namespace RurazeDevkit {

ZZ_LOG_UNIT("Scenario");

namespace {

// Follows "A/B/C" through nested objects; nothing when a part is missing.
const Json::Value* Follow(const Json::Value& root, const std::string& path)
{
    const Json::Value* node = &root;
    std::size_t start = 0;
    // Start may equal the length, so a trailing slash counts as one more, empty part. For "A/B"
    // the first round takes "A" and moves start to 2, and the second finds no slash, takes "B" and
    // leaves the loop.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // The isObject test has to come first, because JsonCpp throws when isMember is asked of a
        // text, number or array. Arrays therefore cannot be entered by a path.
        if (!node->isObject() || !node->isMember(part))
            return nullptr;
        // Points into root without copying, so the result lives only as long as the caller's
        // value.
        node = &(*node)[part];
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return node;
}

// An empty wanted text is a wildcard, so a field cannot be required to be empty this way.
bool Fits(const std::string& wanted, const std::string& actual)
{
    return wanted.empty() || wanted == actual;
}

// Gives any JSON value one text form. The scenario's "has" values and the package's fields both
// pass through here, so they are compared alike; null becomes the empty text.
std::string TextOf(const Json::Value& value)
{
    if (value.isString())
        return value.asString();
    if (value.isNull())
        return {};
    return FeedRecord::Compact(value);
}

// On false, out may be partly filled, and Parse throws it away.
bool ReadExpectation(const Json::Value& node, ScenarioExpectation& out, std::string* error)
{
    if (!node.isObject()) {
        *error = "an expectation must be an object";
        return false;
    }
    out.from = FeedRecord::Text(node, "from");
    out.to = FeedRecord::Text(node, "to");
    out.msgType = FeedRecord::Text(node, "msgType");
    out.reqType = FeedRecord::Text(node, "reqType");
    out.word = FeedRecord::Text(node, "word");
    out.result = FeedRecord::Text(node, "result");
    if (node.isMember("has")) {
        if (!node["has"].isObject()) {
            *error = "\"has\" must be an object of paths and texts";
            return false;
        }
        for (const auto& key : node["has"].getMemberNames())
            out.has[key] = TextOf(node["has"][key]);
    }
    return true;
}

} // namespace

// Answers are tried in their listed order and the first fit wins, so an answer with both fields
// empty hides those after it. The pointer refers into answers; nullptr means that none fits.
const ScenarioAnswer* ScenarioPeer::AnswerFor(const Json::Value& request) const
{
    for (const auto& answer : answers)
        if (Fits(answer.reqType, FeedRecord::Text(request, "ReqType")) &&
            Fits(answer.word, FeedRecord::Word(request)))
            return &answer;
    return nullptr;
}

// Each condition must hold. The plain fields use the wildcard rule, while "has" entries are
// compared exactly.
bool ScenarioExpectation::Matches(const Json::Value& package) const
{
    if (!Fits(from, FeedRecord::Text(package, "Sender")) ||
        !Fits(to, FeedRecord::Text(package, "Receiver")) ||
        !Fits(msgType, FeedRecord::Text(package, "MsgType")) ||
        !Fits(reqType, FeedRecord::Text(package, "ReqType")) || !Fits(word, FeedRecord::Word(package)) ||
        !Fits(result, FeedRecord::Text(package, "Result")))
        return false;
    for (const auto& [path, text] : has) {
        const Json::Value* node = Follow(package, path);
        // A missing path fails even when the expected text is empty; a present null would match
        // it.
        if (!node || TextOf(*node) != text)
            return false;
    }
    return true;
}

// Unset address and type fields show as "*", while an unset word or result is left out: with only
// from "A" and msgType "Response" set, the text is "A -> * Response *".
std::string ScenarioExpectation::Describe() const
{
    auto any = [](const std::string& text) { return text.empty() ? std::string("*") : text; };
    std::string text = any(from) + " -> " + any(to) + " " + any(msgType) + " " + any(reqType);
    if (!word.empty())
        text += " " + word;
    if (!result.empty())
        text += " " + result;
    for (const auto& [path, value] : has)
        text += " " + path + "=" + value;
    return text;
}

std::optional<Scenario> Scenario::Load(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the scenario '" + path + "'";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto scenario = Parse(text.str(), error);
    // Parse knows nothing of the file, so its message gets the path put in front here.
    if (!scenario)
        *error = path + ": " + *error;
    return scenario;
}

std::optional<Scenario> Scenario::Parse(const std::string& text, std::string* error)
{
    ZZ_FUNCTION("RurazeDevkit::Scenario::Parse");
    auto root = RequestBuilder::ParseJson(text, error);
    if (!root)
        return std::nullopt;
    // The isObject test guards the lookups after it. A missing array reads as null and fails
    // isArray.
    if (!root->isObject() || !(*root)["peers"].isArray() || !(*root)["steps"].isArray()) {
        *error = "a scenario is an object with \"peers\" and \"steps\" arrays";
        return std::nullopt;
    }
    Scenario scenario;
    scenario.name = FeedRecord::Text(*root, "name");
    // Assigned only when present, so that the member's own default survives; the timeout below is
    // treated the same way, and one that is no integer is ignored.
    if (root->isMember("plugin"))
        scenario.plugin = FeedRecord::Text(*root, "plugin");
    if ((*root)["stepTimeoutMs"].isInt())
        scenario.stepTimeoutMs = (*root)["stepTimeoutMs"].asInt();
    for (const auto& node : (*root)["peers"]) {
        ScenarioPeer peer;
        peer.app = FeedRecord::Text(node, "app");
        for (const auto& name : node["names"])
            if (name.isString() && !name.asString().empty())
                peer.names.push_back(name.asString());
        // FindPeer calls names.front(), so no peer may be stored without a name. Entries that are
        // empty or not texts were skipped above and do not count.
        if (peer.names.empty()) {
            *error = "peer '" + peer.app + "' registers no name";
            return std::nullopt;
        }
        if (peer.app.empty())
            peer.app = peer.names.front();
        for (const auto& a : node["answers"]) {
            ScenarioAnswer answer;
            answer.reqType = FeedRecord::Text(a, "reqType");
            answer.word = FeedRecord::Text(a, "word");
            std::string result = FeedRecord::Text(a, "result");
            if (!result.empty() && result != "Success" && result != "Failure") {
                *error = "an answer's result is \"Success\" or \"Failure\", not '" + result + "'";
                return std::nullopt;
            }
            // A missing result counts as success; only "Failure" turns it off.
            answer.success = result != "Failure";
            if (a.isMember("parameter"))
                answer.parameter = a["parameter"];
            answer.errCode = FeedRecord::Text(a, "errCode");
            answer.errMsg = FeedRecord::Text(a, "errMsg");
            peer.answers.push_back(answer);
        }
        scenario.peers.push_back(peer);
    }
    for (const auto& node : (*root)["steps"]) {
        ScenarioStep step;
        step.title = FeedRecord::Text(node, "title");
        step.from = FeedRecord::Text(node, "from");
        step.kind = FeedRecord::Text(node, "kind");
        step.to = FeedRecord::Text(node, "to");
        if (node.isMember("parameter"))
            step.parameter = node["parameter"];
        // Only first names are accepted: for a peer with the names "A" and "B", a step from "A"
        // passes and one from "B" is refused.
        if (!scenario.FindPeer(step.from)) {
            *error =
                "step '" + step.title + "' is sent by '" + step.from + "', which is no peer's first name";
            return std::nullopt;
        }
        if (step.kind != "event" && step.kind != "query" && step.kind != "ability") {
            *error = "step '" + step.title + "': kind must be event, query or ability";
            return std::nullopt;
        }
        // A step without "expect" yields null here, which iterates as empty, so the step has no
        // expectations.
        for (const auto& e : node["expect"]) {
            ScenarioExpectation expectation;
            if (!ReadExpectation(e, expectation, error)) {
                *error = "step '" + step.title + "': " + *error;
                return std::nullopt;
            }
            step.expect.push_back(expectation);
        }
        scenario.steps.push_back(step);
    }
    return scenario;
}

// Relies on each peer having at least one name, which Parse ensures. The pointer refers into peers
// and is invalid once that vector grows.
const ScenarioPeer* Scenario::FindPeer(const std::string& firstName) const
{
    for (const auto& peer : peers)
        if (peer.names.front() == firstName)
            return &peer;
    return nullptr;
}

std::size_t Scenario::ExpectationCount() const
{
    std::size_t count = 0;
    for (const auto& step : steps)
        count += step.expect.size();
    return count;
}

} // namespace RurazeDevkit
