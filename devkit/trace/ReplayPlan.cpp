/*
 * Turns a recorded trace into what a replay needs: the requests to send again, the connections
 * that take part and the answers they give the plug-in. Make indexes the trace, chooses the
 * connections and feeds the messages to Take in trace order, which fills the request list, the
 * answer queues and, when no senders were named, the plug-in's messages to compare. During the
 * replay TakeAnswer uses up those queues, so its result depends on earlier calls. Requests and
 * answers are copied out of the trace; the index only points into it and lives no longer than
 * Make.
 */
#include "devkit/trace/ReplayPlan.h"

#include "devkit/client/RequestBuilder.h"
#include "devkit/common/Suggestion.h"
#include "devkit/router/FeedRecord.h"

#include <algorithm>
#include <set>

namespace RurazeDevkit {

// The trace's messages in order, and the names of each connection, told
// apart by its address.
struct ReplayIndex
{
    // In registration order without repeats; the front name is the one that identifies the
    // connection elsewhere.
    std::map<std::string, std::vector<std::string>> namesAt;
    std::map<std::string, std::string> addressOf; // of a connection's first name
    // Points into the trace's records, as do the keys of lineOf, so the trace must outlive the
    // index and stay unchanged.
    std::vector<const Json::Value*> messages;
    std::map<const Json::Value*, std::size_t> lineOf;
};

namespace {

// Sequence is not part of the key, so a live request with a new number still finds the recorded
// answers. Requests alike in all three parts share one queue.
std::string AnswerKey(const Json::Value& request)
{
    return FeedRecord::Text(request, "Sender") + "|" + FeedRecord::Text(request, "ReqType") + "|" +
           FeedRecord::Word(request);
}

bool IsTool(const std::string& name)
{
    return name.rfind("ruraze.", 0) == 0;
}

ReplayIndex IndexTrace(const TraceFile::Contents& trace)
{
    ReplayIndex index;
    for (const auto& line : trace.records) {
        const Json::Value& record = line.record;
        index.lineOf[&record] = line.number;
        const std::string event = FeedRecord::Text(record, "Event");
        if (event == "Register") {
            const std::string name = FeedRecord::Text(record, "Name");
            const std::string address = FeedRecord::Text(record, "Address");
            auto& names = index.namesAt[address];
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
            // A name keeps its first address: if it registers at port 5001 and later at 5002,
            // addressOf stays at 5001 while namesAt has an entry for each.
            if (!index.addressOf.count(names.front()))
                index.addressOf[names.front()] = address;
        } else if (event == "Message") {
            index.messages.push_back(&record);
        }
    }
    return index;
}

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Either mark is enough: the name of the sending connection or the Sender written in the package.
bool FromPlugin(const Json::Value& record, const std::string& plugin)
{
    return FeedRecord::Text(record, "From") == plugin ||
           FeedRecord::Text(record["Package"], "Sender") == plugin;
}

// The connections the plug-in sent a request or broadcast to, by first name.
std::set<std::string> ReceiversOf(const ReplayIndex& index, const std::string& plugin)
{
    std::set<std::string> receivers;
    for (const Json::Value* record : index.messages) {
        if (!FromPlugin(*record, plugin) || FeedRecord::Text((*record)["Package"], "MsgType") != "Request")
            continue;
        for (const auto& to : (*record)["To"])
            if (to.isString() && to.asString() != plugin && !IsTool(to.asString()))
                receivers.insert(to.asString());
    }
    return receivers;
}

// Every name the connection of `first` registered; `first` alone when the
// trace holds no registration of it.
std::vector<std::string> NamesOf(const ReplayIndex& index, const std::string& first)
{
    auto address = index.addressOf.find(first);
    if (address == index.addressOf.end())
        return {first};
    std::vector<std::string> names = index.namesAt.at(address->second);
    if (!Contains(names, first))
        names.push_back(first);
    return names;
}

// Which connections play, by first name; nothing, with the reason, when a
// sender asked for sent no request.
std::optional<std::set<std::string>> ChooseConnections(const ReplayIndex& index,
                                                       const std::vector<std::string>& senders,
                                                       const std::string& plugin, std::string* error)
{
    std::vector<std::string> known;
    std::set<std::string> chosen;
    std::set<std::string> matched;
    for (const Json::Value* record : index.messages) {
        const Json::Value& package = (*record)["Package"];
        const std::string from = FeedRecord::Text(*record, "From");
        const std::string sender = FeedRecord::Text(package, "Sender");
        if (FeedRecord::Text(package, "MsgType") != "Request" || sender == plugin || from == plugin ||
            IsTool(sender))
            continue;
        for (const auto& name : {from, sender})
            if (!Contains(known, name))
                known.push_back(name);
        // A sender by any name of its connection, or by its application's
        // name as `send --as` takes it (Platform: Business_Platform).
        std::vector<std::string> names = NamesOf(index, from);
        names.push_back(sender);
        bool plays = senders.empty();
        for (const auto& given : senders)
            if (Contains(names, given) || Contains(names, RequestBuilder::BusinessName(given))) {
                matched.insert(given);
                plays = true;
            }
        if (plays)
            chosen.insert(from);
    }
    // Connections that only received from the plug-in sent no request, so the loop above missed
    // them. They join when everyone plays, so that Take collects their answers.
    if (senders.empty())
        for (const auto& name : ReceiversOf(index, plugin))
            chosen.insert(name);
    // Each sender given must have matched; the first that did not fails the whole choice, and
    // error must then point to a string.
    for (const auto& sender : senders)
        if (!matched.count(sender)) {
            std::string list;
            std::vector<std::string> candidates = known;
            // Application names join the candidates, so a misspelt short name is also measured
            // against short ones; the printed list keeps the names as the trace has them.
            for (const auto& name : known) {
                list += (list.empty() ? "" : ", ") + name;
                candidates.push_back(RequestBuilder::ApplicationName(name));
            }
            *error = "the trace holds no request of '" + sender + "'" +
                     Suggestion::DidYouMean(sender, candidates) +
                     (list.empty() ? std::string() : " (its senders: " + list + ")");
            return std::nullopt;
        }
    return chosen;
}

// The chosen connections with every name each registered, by first name.
std::vector<ReplayPlan::Connection> ConnectionsOf(const ReplayIndex& index,
                                                  const std::set<std::string>& chosen)
{
    std::vector<ReplayPlan::Connection> connections;
    for (const auto& firstName : chosen) {
        ReplayPlan::Connection connection{firstName, {}};
        auto address = index.addressOf.find(firstName);
        if (address != index.addressOf.end())
            connection.names = index.namesAt.at(address->second);
        // Without a registration in the trace the first name stands in, so no connection leaves
        // here nameless.
        if (connection.names.empty())
            connection.names.push_back(firstName);
        connections.push_back(connection);
    }
    std::sort(connections.begin(), connections.end(),
              [](const ReplayPlan::Connection& a, const ReplayPlan::Connection& b) {
                  return a.firstName < b.firstName;
              });
    return connections;
}

// The first answer after message `at` to `request` (from `responder`, unless
// empty).
std::optional<Json::Value> AnswerTo(const ReplayIndex& index, std::size_t at, const Json::Value& request,
                                    const std::string& responder)
{
    const std::string sequence = FeedRecord::Text(request, "Sequence");
    // Starts behind the request, so an earlier response with the same Sequence is not taken.
    // Matching the responder on From tells apart the several answers one broadcast can get.
    for (std::size_t i = at + 1; i < index.messages.size(); ++i) {
        const Json::Value& package = (*index.messages[i])["Package"];
        if (FeedRecord::Text(package, "MsgType") == "Response" &&
            FeedRecord::Text(package, "Sequence") == sequence &&
            (responder.empty() || FeedRecord::Text(*index.messages[i], "From") == responder))
            return package;
    }
    return std::nullopt;
}

} // namespace

std::optional<ReplayPlan> ReplayPlan::Make(const TraceFile::Contents& trace,
                                           const std::vector<std::string>& senders, const std::string& plugin,
                                           std::string* error)
{
    ReplayPlan plan;
    // The header's name wins; the plugin argument serves only when the header gives none.
    plan.m_plugin = FeedRecord::Text(trace.header, "PluginName");
    if (plan.m_plugin.empty())
        plan.m_plugin = plugin;
    const ReplayIndex index = IndexTrace(trace);
    auto chosen = ChooseConnections(index, senders, plan.m_plugin, error);
    if (!chosen)
        return std::nullopt;
    plan.m_connections = ConnectionsOf(index, *chosen);
    // Set before the loop because Take reads it; with senders named, m_sent stays empty.
    plan.m_comparesSent = senders.empty();
    for (std::size_t i = 0; i < index.messages.size(); ++i) {
        plan.Take(index, i, *chosen);
        const Json::Value& package = (*index.messages[i])["Package"];
        const std::string receiver = FeedRecord::Text(package, "Receiver");
        // Counted by Receiver whether or not that connection plays; broadcasts to "All" are not
        // counted.
        if (FromPlugin(*index.messages[i], plan.m_plugin) &&
            FeedRecord::Text(package, "MsgType") == "Request" &&
            FeedRecord::Text(package, "ReqType") != "RegTrace" && receiver != "All" && !receiver.empty() &&
            receiver != plan.m_plugin && !IsTool(receiver))
            ++plan.m_addressed[receiver];
    }
    // Answers alone make no plan: with no request to send, Make fails even if Take queued some.
    if (plan.m_requests.empty()) {
        *error = "the trace holds no request to play" +
                 std::string(senders.empty() ? " (none but the plug-in's own)" : " of the senders given");
        return std::nullopt;
    }
    return plan;
}

// A request of a connection that plays is sent again; the plug-in's own
// request to one is answered again with what that connection answered then.
void ReplayPlan::Take(const ReplayIndex& index, std::size_t at, const std::set<std::string>& chosen)
{
    const Json::Value& record = *index.messages[at];
    const Json::Value& package = record["Package"];
    if (FeedRecord::Text(package, "MsgType") != "Request" ||
        FeedRecord::Text(package, "ReqType") == "RegTrace")
        return;
    const std::string from = FeedRecord::Text(record, "From");
    if (chosen.count(from)) {
        Request request;
        request.line = index.lineOf.at(&record);
        request.connection = from;
        request.package = package;
        // The type is tested first, so a missing member or the text "true" counts as no answer
        // wanted.
        request.wantsAnswer = package["NeedResponse"].isBool() && package["NeedResponse"].asBool();
        // The empty responder accepts whoever answered first; no value means the trace holds no
        // answer.
        request.recordedAnswer = AnswerTo(index, at, package, "");
        m_requests.push_back(std::move(request));
    } else if (FromPlugin(record, m_plugin)) {
        // One request can reach several connections: with three receivers of which two play, it is
        // filed once for each of those two.
        for (const auto& to : record["To"]) {
            if (!to.isString() || !chosen.count(to.asString()))
                continue;
            if (m_comparesSent)
                m_sent[to.asString()].push_back({index.lineOf.at(&record), package});
            // Asks for this connection's own answer and queues nothing when it gave none.
            if (auto answer = AnswerTo(index, at, package, to.asString()))
                m_answers[to.asString()][AnswerKey(package)].push_back(*answer);
        }
    }
}

// Hands out each recorded answer once, oldest first: if the trace holds two answers for a key, the
// third live request with that key gets nothing.
std::optional<Json::Value> ReplayPlan::TakeAnswer(const std::string& connection, const Json::Value& request)
{
    auto byConnection = m_answers.find(connection);
    if (byConnection == m_answers.end())
        return std::nullopt;
    auto queue = byConnection->second.find(AnswerKey(request));
    if (queue == byConnection->second.end() || queue->second.empty())
        return std::nullopt;
    Json::Value answer = queue->second.front();
    queue->second.pop_front();
    // These three come from the live request, so that the answer fits it: one recorded under
    // Sequence 12 goes out as 87 when the request now carries 87. A member the request lacks
    // becomes empty text.
    answer["Sequence"] = request.get("Sequence", "");
    answer["SessionId"] = request.get("SessionId", "");
    answer["Receiver"] = request.get("Sender", "");
    return answer;
}

// Compares with no ignore list, so only the top-level Sequence and SessionId are passed over.
std::vector<ReplayPlan::Difference> ReplayPlan::Differences(const Json::Value& recorded,
                                                            const Json::Value& got)
{
    return MemberDiff().Compare(recorded, got);
}

} // namespace RurazeDevkit
