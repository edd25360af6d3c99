/*
 * Turns the JSON of a scenario into a Scenario and gathers every problem on the way instead of
 * stopping at the first. Load and Parse lead to Read, and Read and Problems each make a reader for
 * one source, whose Run parses the text, walks peers and steps top down, then hands the result to
 * the name and knowledge checks. The walk passes down a phrase such as "answer 2 of peer 1" that
 * messages use to say where they are. All problems end in m_problems with their offset, and that
 * list alone decides whether the file is valid: the walk carries on with empty values after a
 * problem, so what Run returns may be incomplete.
 */
#include "devkit/demo/ScenarioReader.h"

#include "devkit/common/Suggestion.h"
#include "devkit/demo/ScenarioKnowledgeCheck.h"
#include "devkit/demo/ScenarioNameCheck.h"
#include "devkit/router/FeedRecord.h"
#include "framework/log/Log.h"

#include <algorithm>

namespace RurazeDevkit {

ZZ_LOG_UNIT("ScenarioReader");

namespace {

// One hour, 60 * 60 * 1000. It also keeps the cast to int in Run within range.
constexpr Json::Int64 kLongestStepMs = 3'600'000;

// Finds the layout by a linear search on its object name. The names come from the literals passed
// to CheckObject, so a new kind of object needs an entry in Scenario::Layout() under the same
// name.
const Scenario::ObjectLayout& LayoutOf(const char* object)
{
    for (const auto& layout : Scenario::Layout())
        if (std::string(layout.object) == object)
            return layout;
    // An unknown name gets the first layout, so a misspelt literal checks a node against the
    // members of another object instead of failing here.
    return Scenario::Layout().front();
}

// Joins words as in a sentence: "a", "b", "c" become "a, b and c", a single word stays as it is,
// and an empty list gives "".
std::string Joined(const std::vector<std::string>& words, const char* last = "and")
{
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The separator goes before the word, so the last word (i + 1 == size) is the one that
        // gets "and" or "or" in place of a comma.
        if (i > 0)
            out += i + 1 == words.size() ? std::string(" ") + last + " " : ", ";
        out += words[i];
    }
    return out;
}

// "the text "6s"", "the number 6", "an object", ... for "..., not X".
std::string KindOf(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        return "null";
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
        return "the number " + FeedRecord::Compact(value);
    case Json::stringValue:
        return "the text " + FeedRecord::Compact(value);
    case Json::booleanValue:
        return value.asBool() ? "true" : "false";
    case Json::arrayValue:
        return "an array";
    case Json::objectValue:
        return "an object";
    }
    // Reached only by a type the switch does not name; the cases return for all the kinds JSON
    // has.
    return "something else";
}

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

} // namespace

// On success `error` is left as it was. On failure its old content is replaced, and the partly
// read scenario is dropped.
std::optional<Scenario> ScenarioReader::Read(const JsonSource& source, std::string* error)
{
    ZZ_FUNCTION("RurazeDevkit::ScenarioReader::Read");
    ScenarioReader reader(source);
    auto scenario = reader.Run();
    if (reader.m_problems.empty())
        return scenario;
    // The name and knowledge checks run after the whole walk, so a problem they find in the first
    // peer is recorded behind one the walk found in the last step; sorting by offset puts it first
    // again. The sort is stable so that problems at the same offset, such as two missing members
    // of one object, stay in the order they were found.
    std::stable_sort(reader.m_problems.begin(), reader.m_problems.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (error) {
        error->clear();
        for (const auto& [offset, text] : reader.m_problems)
            *error += (error->empty() ? "" : "\n") + text;
    }
    return std::nullopt;
}

std::vector<std::string> ScenarioReader::Problems(const JsonSource& source)
{
    // The scenario itself is thrown away; only m_problems matters here.
    ScenarioReader reader(source);
    reader.Run();
    std::stable_sort(reader.m_problems.begin(), reader.m_problems.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& problem : reader.m_problems)
        out.push_back(std::move(problem.second));
    return out;
}

std::optional<Scenario> ScenarioReader::Run()
{
    // The two checks at the end keep a reference to this value, and diagnostics take their offsets
    // from its nodes, so it has to live through the whole of Run.
    Json::Value root;
    std::string syntax;
    // Without a parsed value there is nothing to walk. The parser's text is taken as it is,
    // without Problem, and the offset 0 has no effect because this is then the only entry.
    if (!m_source.Parse(root, &syntax)) {
        m_problems.emplace_back(0, syntax);
        return std::nullopt;
    }
    Scenario scenario;
    // False only when the root is no object. Unknown or missing members are recorded, and reading
    // goes on.
    if (!CheckObject(root, "scenario", "the scenario"))
        return std::nullopt;
    // Read only for the check that it is a text; the value is not kept.
    Text(root, "$schema", "the scenario");
    scenario.name = Text(root, "name", "the scenario");
    // The test keeps the default name of the plug-in when the member is absent, since Text would
    // give "" and overwrite it.
    if (root.isMember("plugin"))
        scenario.plugin = Text(root, "plugin", "the scenario", true);
    if (root.isMember("stepTimeoutMs")) {
        const Json::Value& timeout = root["stepTimeoutMs"];
        // A value that is refused leaves the default timeout in place. Both ends are allowed: 1
        // and 3600000 pass, 0 and 3600001 do not.
        if (!timeout.isIntegral() || timeout.asInt64() < 1 || timeout.asInt64() > kLongestStepMs)
            ProblemAt(timeout, "'stepTimeoutMs' is a whole number of milliseconds from 1 to " +
                                   std::to_string(kLongestStepMs) + ", not " + KindOf(timeout));
        else
            scenario.stepTimeoutMs = static_cast<int>(timeout.asInt64());
    }
    // A null pointer means absent or no array. In both cases there is nothing to walk, and Array
    // has already reported the wrong kind.
    if (const Json::Value* peers = Array(root, "peers", "the scenario")) {
        if (peers->empty())
            ProblemAt(*peers, "'peers' names no peer: a step is sent by one");
        for (Json::ArrayIndex i = 0; i < peers->size(); ++i)
            ReadPeer((*peers)[i], i, scenario);
    }
    if (const Json::Value* steps = Array(root, "steps", "the scenario"))
        for (Json::ArrayIndex i = 0; i < steps->size(); ++i)
            ReadStep((*steps)[i], i, scenario);
    // Must come after both loops, since a step may name any peer of the file. It runs even when
    // the walk found problems, so one pass reports spelling and names together.
    ScenarioNameCheck(root, scenario, [this](const Json::Value& value, const std::string& message) {
        ProblemAt(value, message);
    }).Run();
    // This check takes two callbacks because some of its problems are about a member's name, and
    // those are located at the key instead of the value.
    ScenarioKnowledgeCheck(
        root, scenario,
        [this](const Json::Value& value, const std::string& message) { ProblemAt(value, message); },
        [this](const Json::Value& value, const std::string& message) { ProblemAtKey(value, message); })
        .Run();
    return scenario;
}

// Reads one peer and adds it to the scenario only if it has a usable name. A peer left out shifts
// the ones after it, so an index into scenario.peers need not match the index in the file's array.
void ScenarioReader::ReadPeer(const Json::Value& node, std::size_t index, Scenario& scenario)
{
    // People count from 1, so index 0 is "peer 1". Once "app" is known the phrase becomes "peer 1
    // ('shop')"; a problem with "app" itself still uses the short form.
    std::string where = "peer " + std::to_string(index + 1);
    if (!CheckObject(node, "peer", where))
        return;
    ScenarioPeer peer;
    peer.app = Text(node, "app", where);
    if (!peer.app.empty())
        where += " ('" + peer.app + "')";
    if (const Json::Value* names = Array(node, "names", where)) {
        if (names->empty())
            ProblemAt(*names, where + " registers no name: 'names' needs at least one");
        // A bad name is reported and skipped, and the good ones around it are kept for the later
        // checks.
        for (const auto& name : *names) {
            if (!name.isString() || name.asString().empty())
                ProblemAt(name, "a name in 'names' of " + where + " is a text that is not empty, not " +
                                    KindOf(name));
            else
                peer.names.push_back(name.asString());
        }
    }
    if (const Json::Value* answers = Array(node, "answers", where))
        for (Json::ArrayIndex i = 0; i < answers->size(); ++i)
            ReadAnswer((*answers)[i], "answer " + std::to_string(i + 1) + " of " + where, peer);
    // Comes after the answers so that their problems are reported too. A peer without names cannot
    // go on: the default below and ScriptedPeer::Name take the first name without looking.
    if (peer.names.empty())
        return;
    if (peer.app.empty())
        peer.app = peer.names.front();
    scenario.peers.push_back(std::move(peer));
}

// Reads one answer into `peer`. It is added even when members were wrong, as the recorded problems
// already keep the scenario from being used.
void ScenarioReader::ReadAnswer(const Json::Value& node, const std::string& where, ScenarioPeer& peer)
{
    if (!CheckObject(node, "answer", where))
        return;
    ScenarioAnswer answer;
    answer.reqType = Choice(node, "reqType", {"Event", "Query", "Ability"}, where);
    answer.word = Text(node, "word", where);
    // Only "Failure" makes the answer a failure, so an absent "result" means success.
    answer.success = Choice(node, "result", {"Success", "Failure"}, where) != "Failure";
    if (node.isMember("parameter")) {
        if (!node["parameter"].isObject())
            ProblemAt(node["parameter"],
                      "'parameter' of " + where + " is an object, not " + KindOf(node["parameter"]));
        else
            answer.parameter = node["parameter"];
    }
    answer.errCode = Text(node, "errCode", where);
    answer.errMsg = Text(node, "errMsg", where);
    // Looks for the members in the node, not at the texts read from them, so an empty "errCode"
    // beside a successful result is reported as well.
    for (const char* key : {"errCode", "errMsg"})
        if (answer.success && node.isMember(key))
            ProblemAtKey(node[key],
                         Quoted(key) + " of " + where +
                             " is sent only with \"result\": \"Failure\"; a successful answer carries none");
    peer.answers.push_back(std::move(answer));
}

// Reads one step. Like an answer it is added despite problems in its members; only a node that is
// no object is left out.
void ScenarioReader::ReadStep(const Json::Value& node, std::size_t index, Scenario& scenario)
{
    std::string where = "step " + std::to_string(index + 1);
    if (!CheckObject(node, "step", where))
        return;
    ScenarioStep step;
    step.title = Text(node, "title", where, true);
    if (!step.title.empty())
        where += " ('" + step.title + "')";
    step.from = Text(node, "from", where, true);
    // The kinds of a step are lower case, while "reqType" elsewhere begins with a capital; Choice
    // compares exactly, so the two lists cannot be exchanged.
    step.kind = Choice(node, "kind", {"event", "query", "ability"}, where);
    step.to = Text(node, "to", where, true);
    if (node.isMember("parameter")) {
        if (!node["parameter"].isObject())
            ProblemAt(node["parameter"],
                      "'parameter' of " + where + " is an object, not " + KindOf(node["parameter"]));
        else
            step.parameter = node["parameter"];
    }
    const Json::Value* expect = Array(node, "expect", where);
    // An empty list is refused because it has nothing to miss, and a step that misses nothing
    // passes.
    if (expect && expect->empty())
        ProblemAt(*expect, "'expect' of " + where +
                               " is empty, so the step passes whatever the plug-in does: name the messages "
                               "it must cause, or leave the step out");
    if (expect)
        for (Json::ArrayIndex i = 0; i < expect->size(); ++i)
            ReadExpectation((*expect)[i], "expectation " + std::to_string(i + 1) + " of " + where, step);
    scenario.steps.push_back(std::move(step));
}

void ScenarioReader::ReadExpectation(const Json::Value& node, const std::string& where, ScenarioStep& step)
{
    if (!CheckObject(node, "expectation", where))
        return;
    ScenarioExpectation e;
    e.from = Text(node, "from", where, true);
    e.to = Text(node, "to", where, true);
    e.msgType = Choice(node, "msgType", {"Request", "Response"}, where);
    e.reqType = Choice(node, "reqType", {"Event", "Query", "Ability"}, where);
    e.word = Text(node, "word", where, true);
    e.result = Choice(node, "result", {"Success", "Failure"}, where);
    // Tests the msgType that was read, so an expectation without one may carry both "result" and
    // "word": it is not tied to a request or a response.
    if (e.msgType == "Request" && node.isMember("result"))
        ProblemAtKey(node["result"],
                     "'result' of " + where + " can never match: a request carries no result");
    if (e.msgType == "Response" && node.isMember("word"))
        ProblemAtKey(node["word"],
                     "'word' of " + where +
                         " can never match: a response has no command word (its parameter is the "
                         "handler's answer); match its members with 'has'");
    if (node.isMember("has")) {
        const Json::Value& has = node["has"];
        if (!has.isObject()) {
            ProblemAt(has, "'has' of " + where + " is an object of paths and texts, not " + KindOf(has));
        } else {
            for (const auto& path : has.getMemberNames()) {
                const Json::Value& value = has[path];
                // The test for an empty path comes first because front() and back() must not be
                // called on an empty string. "/State", "State/" and "Parameter//State" are refused
                // here. The three branches exclude each other, so a path gets at most one problem,
                // and PathProblem sees only paths of the right form.
                if (path.empty() || path.front() == '/' || path.back() == '/' ||
                    path.find("//") != std::string::npos)
                    ProblemAtKey(value, "the path '" + path + "' in 'has' of " + where +
                                            " is member names joined by '/', such as \"Parameter/State\"");
                else if (path.find('.') != std::string::npos) {
                    // Builds the path the message proposes: "Parameter.State" becomes
                    // "Parameter/State".
                    std::string slashed = path;
                    std::replace(slashed.begin(), slashed.end(), '.', '/');
                    ProblemAtKey(value, "the path '" + path + "' in 'has' of " + where +
                                            " joins member names by '/', not '.': \"" + slashed + "\"");
                } else if (std::string problem = ScenarioKnowledgeCheck::PathProblem(path); !problem.empty())
                    ProblemAtKey(value, "the path '" + path + "' in 'has' of " + where + ": " + problem);
                // Checked whatever the path was, so a bad path with a bad value gives two
                // problems. Numbers and booleans are kept as their JSON text, which makes 6 and
                // "6" the same expectation.
                if (value.isString())
                    e.has[path] = value.asString();
                else if (value.isNumeric() || value.isBool())
                    e.has[path] = FeedRecord::Compact(value);
                else
                    ProblemAt(value, "the value of '" + path + "' in 'has' of " + where +
                                         " is a text, a number or true or false, not " + KindOf(value));
            }
        }
    }
    step.expect.push_back(std::move(e));
}

// Compares a node with its layout. The result says only whether members can be read at all:
// unknown and missing ones are recorded and still give true, so the caller reads the rest and its
// problems show in the same run.
bool ScenarioReader::CheckObject(const Json::Value& node, const char* layoutName, const std::string& where)
{
    const Scenario::ObjectLayout& layout = LayoutOf(layoutName);
    if (!node.isObject()) {
        ProblemAt(node, where + " is an object, not " + KindOf(node));
        return false;
    }
    for (const auto& key : node.getMemberNames()) {
        if (std::find(layout.members.begin(), layout.members.end(), key) != layout.members.end())
            continue;
        ProblemAtKey(node[key], "unknown member '" + key + "' in " + where +
                                    Suggestion::DidYouMean(key, layout.members) + " (" +
                                    Joined(layout.members) + " are known)");
    }
    // A missing member has no place of its own, so the problem is located at the object that lacks
    // it.
    for (const auto& key : layout.required)
        if (!node.isMember(key))
            ProblemAt(node, where + " has no '" + key + "'");
    return true;
}

// Absent, empty and wrong kind all give "", so a caller that must tell them apart asks isMember
// itself.
std::string ScenarioReader::Text(const Json::Value& object, const char* key, const std::string& where,
                                 bool nonEmpty)
{
    if (!object.isMember(key))
        return {};
    const Json::Value& value = object[key];
    if (!value.isString()) {
        ProblemAt(value, Quoted(key) + " of " + where + " is a text, not " + KindOf(value));
        return {};
    }
    if (nonEmpty && value.asString().empty())
        ProblemAt(value, Quoted(key) + " of " + where + " is empty; leave it out or name something");
    return value.asString();
}

// Returns "" for a value outside the list too, after a problem, so callers only ever see one of
// `choices` or "".
std::string ScenarioReader::Choice(const Json::Value& object, const char* key,
                                   std::initializer_list<const char*> choices, const std::string& where)
{
    if (!object.isMember(key))
        return {};
    const Json::Value& value = object[key];
    std::vector<std::string> names(choices.begin(), choices.end());
    std::vector<std::string> quoted;
    for (const auto& name : names)
        quoted.push_back("\"" + name + "\"");
    if (value.isString() && std::find(names.begin(), names.end(), value.asString()) != names.end())
        return value.asString();
    // For example "'msgType' of expectation 1 of step 2 is "Request" or "Response", not the number
    // 6". Only a text can be a misspelling, so the closest choice is added for texts alone.
    std::string message =
        Quoted(key) + " of " + where + " is " + Joined(quoted, "or") + ", not " + KindOf(value);
    if (value.isString())
        message += Suggestion::DidYouMean(value.asString(), names);
    ProblemAt(value, message);
    return {};
}

// Null when the member is absent, without a problem, or when it is no array, with one. The pointer
// leads into `object` and lasts as long as the parsed root.
const Json::Value* ScenarioReader::Array(const Json::Value& object, const char* key, const std::string& where)
{
    if (!object.isMember(key))
        return nullptr;
    const Json::Value& value = object[key];
    if (!value.isArray()) {
        ProblemAt(value, Quoted(key) + " of " + where + " is an array, not " + KindOf(value));
        return nullptr;
    }
    return &value;
}

// The diagnostic is made at once; the offset is kept beside it only for the sort in Read and
// Problems.
void ScenarioReader::Problem(std::ptrdiff_t offset, const std::string& message)
{
    m_problems.emplace_back(offset, m_source.Diagnostic(offset, message));
}

// Needs a value that came out of the parsed root, since the offset is the one the parser stored in
// it. Callers test isMember first: the null that JsonCpp gives for a missing member has no
// position in the file.
void ScenarioReader::ProblemAt(const Json::Value& value, const std::string& message)
{
    Problem(value.getOffsetStart(), message);
}

// Takes the member's value because a JsonCpp key carries no offset; the source finds the key from
// the value.
void ScenarioReader::ProblemAtKey(const Json::Value& memberValue, const std::string& message)
{
    Problem(m_source.KeyOffset(memberValue), message);
}

std::optional<Scenario> ScenarioReader::Load(const std::string& path, std::string* error)
{
    ZZ_FUNCTION("RurazeDevkit::ScenarioReader::Load");
    // A file that cannot be read ends here, with the reason JsonSource::Read puts in `error`.
    auto source = JsonSource::Read(path, error);
    if (!source)
        return std::nullopt;
    return Read(*source, error);
}

std::optional<Scenario> ScenarioReader::Parse(const std::string& text, std::string* error,
                                              const std::string& name)
{
    // The temporary source lives until Read returns, which is long enough, as the reader that
    // refers to it is local to Read.
    return Read(JsonSource(name, text), error);
}

} // namespace RurazeDevkit
