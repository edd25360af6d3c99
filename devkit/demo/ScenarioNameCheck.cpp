/*
 * Checks that the names in a scenario file agree with each other. It walks the parsed JSON
 * wherever a problem needs a place in the file, and takes the Scenario for the plug-in's name and
 * for finding peers by first name. Run gathers the registered names, adds the plug-in's name and
 * then holds each step's sender, receiver and expectations against that list. Names that are not
 * texts are passed over, as ScenarioReader reports those itself. Problems leave through the
 * callback, and the check goes on after each one.
 */
#include "devkit/demo/ScenarioNameCheck.h"

#include "devkit/client/RequestBuilder.h"
#include "devkit/common/Suggestion.h"
#include "devkit/router/FeedRecord.h"

#include <algorithm>
#include <map>

namespace RurazeDevkit {

ScenarioNameCheck::ScenarioNameCheck(const Json::Value& root, const Scenario& scenario, ProblemAt problemAt)
    : m_root(root), m_scenario(scenario), m_problemAt(std::move(problemAt))
{
}

void ScenarioNameCheck::Run()
{
    std::vector<std::string> receivers = RegisteredNames();
    // A misspelt plug-in name is named once, at its line; the checks below
    // take the name the steps use, so that each of its uses is not reported
    // again.
    receivers.push_back(MeantPluginName(receivers));
    // The steps are counted in the file and not in m_scenario.steps, which lacks entries that are
    // no objects; so "step 3" is the third entry of the file's array.
    const Json::Value& steps = m_root["steps"];
    for (Json::ArrayIndex s = 0; steps.isArray() && s < steps.size(); ++s) {
        const Json::Value& node = steps[s];
        if (!node.isObject())
            continue;
        const std::string where = "step " + std::to_string(s + 1);
        // The receiver is worked out from a request built under the sender's name, so without a
        // known sender that check is left out. The expectations do not depend on the sender and
        // are checked either way.
        if (CheckSender(node, where))
            CheckReceiver(node, where, receivers);
        CheckExpectedNames(node["expect"], where, receivers, m_scenario.plugin);
    }
}

// The plug-in's name as the expectations use it: its "plugin" when they name
// it, else the name closest to it that they name and no peer registers (a
// problem at "plugin").
std::string ScenarioNameCheck::MeantPluginName(const std::vector<std::string>& registered)
{
    // Counts only names that could be the plug-in's right spelling: neither "All" nor anything a
    // peer registers.
    std::map<std::string, std::size_t> unknown; // name -> uses
    const Json::Value& steps = m_root["steps"];
    for (Json::ArrayIndex s = 0; steps.isArray() && s < steps.size(); ++s) {
        const Json::Value& expect = steps[s]["expect"];
        for (Json::ArrayIndex e = 0; steps[s].isObject() && expect.isArray() && e < expect.size(); ++e)
            for (const char* key : {"from", "to"}) {
                const Json::Value& name = expect[e].isObject() ? expect[e][key] : Json::Value();
                if (!name.isString())
                    continue;
                // One exact use settles that the plug-in's name is spelt as meant. Other unknown
                // names are then left for CheckExpectedNames to report one by one.
                if (name.asString() == m_scenario.plugin)
                    return m_scenario.plugin;
                if (name.asString() != "All" &&
                    std::find(registered.begin(), registered.end(), name.asString()) == registered.end())
                    ++unknown[name.asString()];
            }
    }
    std::vector<std::string> names;
    for (const auto& entry : unknown)
        names.push_back(entry.first);
    auto meant = Suggestion::Closest(m_scenario.plugin, names);
    // Without a close name there is nothing to take in its place. Without a "plugin" text in the
    // file the default name is in use and there is no line to point at, so the name stays as it
    // is.
    if (!meant || !m_root["plugin"].isString())
        return m_scenario.plugin;
    // If "plugin" lacks its last letter and three expectations use the full name, uses is 3 and
    // the message says "while 3 name"; the full name is then returned and those three uses pass.
    const std::size_t uses = unknown[*meant];
    m_problemAt(m_root["plugin"],
                "'plugin' is '" + m_scenario.plugin + "', which no expectation names, while " +
                    std::to_string(uses) + (uses == 1 ? " names '" : " name '") + *meant +
                    "', which no peer registers" + Suggestion::DidYouMean(m_scenario.plugin, names));
    return *meant;
}

// Every name the peers register, in order; a name registered twice or the
// plug-in's own is a problem.
std::vector<std::string> ScenarioNameCheck::RegisteredNames()
{
    std::map<std::string, std::string> owner; // the peer that registers a name first
    std::vector<std::string> known;
    const Json::Value& peers = m_root["peers"];
    for (Json::ArrayIndex p = 0; peers.isArray() && p < peers.size(); ++p) {
        const Json::Value& names = peers[p]["names"];
        for (Json::ArrayIndex n = 0; names.isArray() && n < names.size(); ++n) {
            if (!names[n].isString())
                continue;
            const std::string name = names[n].asString();
            // The first owner stays in the map, so a third registration is also reported against
            // the first. A peer that lists one name twice is caught here too.
            if (owner.count(name))
                m_problemAt(names[n], "'" + name + "' is registered by " + owner[name] +
                                          " already: two peers under one name take each other's messages");
            else if (name == m_scenario.plugin)
                m_problemAt(names[n], "'" + name + "' is the plug-in's name: a peer cannot register it");
            else {
                // Only accepted names become known. The plug-in's name is not added here even when
                // a peer lists it; Run appends it once.
                owner[name] = "peer " + std::to_string(p + 1);
                known.push_back(name);
            }
        }
    }
    return known;
}

// Whether the step names a peer to send it by that peer's first name.
bool ScenarioNameCheck::CheckSender(const Json::Value& node, const std::string& where)
{
    const Json::Value& from = node["from"];
    const std::string sender = from.isString() ? from.asString() : std::string();
    // A missing, empty or non-text "from" gives false without a message, since the reader has its
    // own for those.
    const bool senderKnown = !sender.empty() && m_scenario.FindPeer(sender);
    if (!sender.empty() && !senderKnown) {
        std::vector<std::string> firstNames;
        for (const auto& peer : m_scenario.peers)
            firstNames.push_back(peer.names.front());
        std::string hint = Suggestion::DidYouMean(sender, firstNames);
        // The sender may be a real name of a peer, only not its first. The spelling hint is then
        // replaced by the first name that the step has to use.
        for (const auto& peer : m_scenario.peers)
            if (std::find(peer.names.begin(), peer.names.end(), sender) != peer.names.end())
                hint = "; a step is sent under its peer's first name, '" + peer.names.front() + "'";
        m_problemAt(from,
                    "'from' of " + where + " is '" + sender + "', which is no peer's first name" + hint);
    }
    return senderKnown;
}

// The receiver as the kind's own rules make it of "to" must be registered.
void ScenarioNameCheck::CheckReceiver(const Json::Value& node, const std::string& where,
                                      const std::vector<std::string>& receivers)
{
    const Json::Value& to = node["to"];
    const Json::Value& kind = node["kind"];
    if (!to.isString() || to.asString().empty() || !kind.isString())
        return;
    // Building the real request lets RequestBuilder decide the receiver, so that its rules for
    // each kind are not repeated here. The caller has made sure that "from" is a known name.
    RequestDraft draft;
    draft.as = node["from"].asString();
    draft.to = to.asString();
    draft.kind = kind.asString();
    // A parameter that is missing or no object is replaced by an empty object, so that the
    // receiver can still be checked.
    draft.content = FeedRecord::Compact(node.isMember("parameter") && node["parameter"].isObject()
                                            ? node["parameter"]
                                            : Json::Value(Json::objectValue));
    std::string error;
    auto request = RequestBuilder::Build(draft, &error);
    if (!request) {
        // Another kind has already been refused by the reader, so a failed build is reported only
        // for the three known ones.
        if (draft.kind == "event" || draft.kind == "query" || draft.kind == "ability")
            m_problemAt(node.isMember("parameter") ? node["parameter"] : node,
                        "the request of " + where + " cannot be built: " + error);
        return;
    }
    const std::string receiver = FeedRecord::Text(request->Value(), "Receiver");
    if (receiver == "All" || std::find(receivers.begin(), receivers.end(), receiver) != receivers.end())
        return;
    std::string message = "'to' of " + where + " is '" + draft.to + "'";
    if (receiver != draft.to)
        message += ", so the " + draft.kind + " goes to '" + receiver + "'";
    message += ", which nobody registers";
    // rfind from position 0 tests for the prefix alone. An event or query written with "Business_"
    // gets the rule explained instead of a spelling hint.
    if (draft.to.rfind("Business_", 0) == 0 && draft.kind != "ability")
        message += " (an event's or a query's 'to' is the application without \"Business_\")";
    else
        message += Suggestion::DidYouMean(draft.to, receivers);
    m_problemAt(to, message);
}

// The names of the step's expectations must be registered ("to" may be "All").
void ScenarioNameCheck::CheckExpectedNames(const Json::Value& expect, const std::string& where,
                                           const std::vector<std::string>& receivers,
                                           const std::string& plugin)
{
    for (Json::ArrayIndex e = 0; expect.isArray() && e < expect.size(); ++e) {
        const Json::Value& expectation = expect[e];
        if (!expectation.isObject())
            continue;
        for (const char* key : {"from", "to"}) {
            const Json::Value& name = expectation[key];
            if (!name.isString() || name.asString().empty())
                continue;
            const std::string text = name.asString();
            // "All" is a receiver only; as "from" it goes through the lookup below like other
            // names.
            if (text == "All" && std::string(key) == "to")
                continue;
            // The list holds the plug-in's name as MeantPluginName took it, while the message
            // quotes `plugin` as the file or the default gives it.
            if (std::find(receivers.begin(), receivers.end(), text) == receivers.end())
                m_problemAt(name, "'" + std::string(key) + "' of expectation " + std::to_string(e + 1) +
                                      " of " + where + ": no peer registers '" + text +
                                      "', and it is not the plug-in's name '" + plugin + "'" +
                                      Suggestion::DidYouMean(text, receivers));
        }
    }
}

} // namespace RurazeDevkit
