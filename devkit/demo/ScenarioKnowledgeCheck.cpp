/*
 * Looks for things in a scenario that are well formed but that the plug-in or the registry would
 * not know, such as an event without an "Action" or a misspelt word. Run first collects the known
 * words, then takes each step through CheckStep, which rebuilds the request the step sends, and
 * CheckWords, which compares the expected words. Both report through the callbacks, handing over
 * the JSON node concerned. PathProblem stands apart from that pass: it judges one "has" path and
 * returns its text.
 */
#include "devkit/demo/ScenarioKnowledgeCheck.h"

#include "devkit/client/RequestBuilder.h"
#include "devkit/client/RequestCheck.h"
#include "devkit/common/Suggestion.h"
#include "devkit/router/FeedRecord.h"
#include "dictionary/AppRegistry.h"

#include <algorithm>
#include <optional>

namespace RurazeDevkit {

namespace {

bool Contains(const std::vector<std::string>& words, const std::string& word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    // Empty parts are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part.
    // The result therefore has at least one element, which PathProblem relies on when it takes the
    // front.
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, begin)) {
        parts.push_back(text.substr(begin, at - begin));
        begin = at + 1;
    }
    parts.push_back(text.substr(begin));
    return parts;
}

// The members a request or an answer carries, as the tools build them.
const std::vector<std::string>& PackageMembers()
{
    // Built once, on first use, by making a sample event and a failed answer to it and joining
    // their member names without duplicates. Taking the names from RequestBuilder keeps this list
    // in step with what it builds. The failed answer carries a code and a message, so members that
    // only such an answer has are included too.
    static const std::vector<std::string> members = [] {
        std::vector<std::string> names;
        RequestDraft draft;
        draft.as = "Platform";
        draft.to = "RUrazeApp";
        draft.kind = "event";
        draft.content = "InitQuery";
        std::string ignored;
        if (auto request = RequestBuilder::Build(draft, &ignored)) {
            for (const auto& name : request->Value().getMemberNames())
                names.push_back(name);
            for (const auto& name :
                 RequestBuilder::Response(*request, false, Json::Value(Json::objectValue), "1", "failed")
                     .Value()
                     .getMemberNames())
                if (!Contains(names, name))
                    names.push_back(name);
        }
        return names;
    }();
    return members;
}

std::vector<std::string> ApplicationNames()
{
    std::vector<std::string> names;
    for (const AppDict::AppEntry* entry : AppDict::AppRegistry::Instance().InRegistrationOrder())
        names.push_back(entry->name);
    return names;
}

// The step's request as the demo sends it; nothing when it cannot be built
// (the reader has said why).
std::optional<ZivovaZeruz::Package> StepRequest(const Json::Value& node)
{
    if (!node["from"].isString() || !node["to"].isString() || !node["kind"].isString())
        return std::nullopt;
    RequestDraft draft;
    draft.as = node["from"].asString();
    draft.to = node["to"].asString();
    draft.kind = node["kind"].asString();
    // Only these three kinds are built; another text gives no request, and the callers then pass
    // over the step.
    if (draft.kind != "event" && draft.kind != "query" && draft.kind != "ability")
        return std::nullopt;
    // The draft takes its content as text. A parameter that is missing or no object is sent as an
    // empty object.
    draft.content = FeedRecord::Compact(node["parameter"].isObject() ? node["parameter"]
                                                                     : Json::Value(Json::objectValue));
    std::string ignored; // the reader has said why
    return RequestBuilder::Build(draft, &ignored);
}

} // namespace

ScenarioKnowledgeCheck::ScenarioKnowledgeCheck(const Json::Value& root, const Scenario& scenario,
                                               ProblemAt problemAt, ProblemAt problemAtKey)
    : m_root(root), m_scenario(scenario), m_problemAt(std::move(problemAt)),
      m_problemAtKey(std::move(problemAtKey))
{
}

void ScenarioKnowledgeCheck::Run()
{
    // The list must be complete before the first step is checked, because an expectation in step 1
    // may use a word that only a later step or a peer's answer brings in.
    std::vector<std::string> known = RequestCheck::KnownWords();
    for (const auto& word : ScenarioWords())
        if (!Contains(known, word))
            known.push_back(word);
    const Json::Value& steps = m_root["steps"];
    for (Json::ArrayIndex s = 0; steps.isArray() && s < steps.size(); ++s) {
        // Looking up a member by name in a value that is neither an object nor null is an error in
        // JsonCpp, so other entries are passed over.
        if (!steps[s].isObject())
            continue;
        const std::string where = "step " + std::to_string(s + 1);
        CheckStep(steps[s], where);
        CheckWords(steps[s]["expect"], where, known);
    }
}

std::vector<std::string> ScenarioKnowledgeCheck::ScenarioWords() const
{
    std::vector<std::string> words;
    const Json::Value& steps = m_root["steps"];
    // A query's word can join several names with ',', so it is split here just as CheckWords
    // splits the expected word; each name then counts as known by itself.
    for (Json::ArrayIndex s = 0; steps.isArray() && s < steps.size(); ++s)
        if (auto request = steps[s].isObject() ? StepRequest(steps[s]) : std::nullopt)
            for (const auto& word : Split(FeedRecord::Word(request->Value()), ','))
                words.push_back(word);
    for (const auto& peer : m_scenario.peers)
        for (const auto& answer : peer.answers)
            if (!answer.word.empty())
                words.push_back(answer.word);
    return words;
}

// The plug-in acts on an event by its "Action"; the rest of what it would
// not act on is what `ruraze send` warns about.
void ScenarioKnowledgeCheck::CheckStep(const Json::Value& node, const std::string& where)
{
    auto request = StepRequest(node);
    if (!request)
        return;
    const Json::Value& parameter = node["parameter"];
    const Json::Value& package = request->Value();
    // This changes only the wording below: an event to another receiver is still reported, but
    // without the remark about the plug-in.
    const bool toPlugin = FeedRecord::Text(package, "Receiver") == m_scenario.plugin;
    // An event whose "Action" is missing or not text gets exactly one report, and the return keeps
    // the general warnings from adding to it.
    if (node["kind"].asString() == "event" && !parameter["Action"].isString()) {
        std::string message = "the event of " + where + " has no \"Action\" in its 'parameter'";
        std::vector<std::string> members =
            parameter.isObject() ? parameter.getMemberNames() : std::vector<std::string>();
        for (const auto& member : members)
            if (Suggestion::Closest(member, {"Action"})) {
                // The first member that Suggestion finds close to "Action" ends the search. The
                // report goes through m_problemAtKey because the member's name is in question, not
                // its value.
                m_problemAtKey(parameter[member],
                               message + ": is '" + member + "' meant? did you mean 'Action'?");
                return;
            }
        // A missing member reads as JsonCpp's shared null value, which is not part of the
        // document, so the step itself is handed over instead.
        m_problemAt(node.isMember("parameter") ? parameter : node,
                    message + (toPlugin ? ", so the plug-in does nothing with it" : ""));
        return;
    }
    for (const auto& warning : RequestCheck::Warnings(package)) {
        // Picks the narrowest node that exists: the "Action" text, else the parameter, else the
        // whole step.
        const Json::Value& action = parameter["Action"];
        m_problemAt(action.isString()            ? action
                    : node.isMember("parameter") ? parameter
                                                 : node,
                    "the request of " + where + ": " + warning);
    }
}

void ScenarioKnowledgeCheck::CheckWords(const Json::Value& expect, const std::string& where,
                                        const std::vector<std::string>& known)
{
    for (Json::ArrayIndex e = 0; expect.isArray() && e < expect.size(); ++e) {
        // Both branches are references, so `word` remains the document's own node and not a copy
        // when it goes to m_problemAt.
        const Json::Value& word = expect[e].isObject() ? expect[e]["word"] : Json::Value::nullSingleton();
        // An omitted or empty word matches anything, so there is nothing to compare.
        if (!word.isString() || word.asString().empty())
            continue;
        // A query's word is the names it asks, joined by ','. A word close
        // to a known one is a slip; one like none may be a peer's own.
        for (const auto& part : Split(word.asString(), ',')) {
            if (Contains(known, part))
                continue;
            if (auto meant = Suggestion::Closest(part, known)) {
                m_problemAt(word, "'word' of expectation " + std::to_string(e + 1) + " of " + where +
                                      " is '" + part +
                                      "', which neither the plug-in, nor an application of the registry, nor "
                                      "a step of the scenario uses; did you mean '" +
                                      *meant + "'?");
                // One report per expectation is enough; later parts of the same word are not
                // looked at.
                break;
            }
        }
    }
}

// Returns an empty text when nothing is wrong. Only the first name is checked against the package
// members, and the third when the path starts with "Parameter/Actions"; other names pass
// unchecked.
std::string ScenarioKnowledgeCheck::PathProblem(const std::string& path)
{
    const std::vector<std::string> names = Split(path, '/');
    const auto& members = PackageMembers();
    if (!Contains(members, names.front()))
        return "'" + names.front() + "' is no member of a package" +
               Suggestion::DidYouMean(names.front(), members);
    // "Parameter/Actions/X/Y" has four names, so X is looked up in the registry and Y is not;
    // "Parameter/Actions" alone has two and names no application to check.
    if (names.size() > 2 && names[0] == "Parameter" && names[1] == "Actions") {
        const std::vector<std::string> applications = ApplicationNames();
        if (!Contains(applications, names[2]))
            return "'" + names[2] +
                   "' is no application of the registry (a command under \"Actions\" is "
                   "named by its application)" +
                   Suggestion::DidYouMean(names[2], applications);
    }
    return {};
}

} // namespace RurazeDevkit
