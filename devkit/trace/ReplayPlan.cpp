#include "devkit/trace/ReplayPlan.h"

#include "devkit/common/Suggestion.h"
#include "devkit/router/FeedRecord.h"

#include <algorithm>
#include <set>

namespace RurazeDevkit {

namespace {

std::string AnswerKey(const Json::Value& request)
{
    return FeedRecord::Text(request, "Sender") + "|" + FeedRecord::Text(request, "ReqType") + "|" +
           FeedRecord::Word(request);
}

bool IsTool(const std::string& name)
{
    return name.rfind("ruraze.", 0) == 0;
}

void Compare(const std::string& path, const Json::Value& recorded, const Json::Value& got,
             std::vector<ReplayPlan::Difference>& out)
{
    if (recorded.isObject() && got.isObject()) {
        std::set<std::string> keys;
        for (const auto& key : recorded.getMemberNames())
            keys.insert(key);
        for (const auto& key : got.getMemberNames())
            keys.insert(key);
        for (const auto& key : keys) {
            if (path.empty() && (key == "Sequence" || key == "SessionId"))
                continue;
            const std::string inner = path.empty() ? key : path + "/" + key;
            if (!recorded.isMember(key))
                out.push_back({inner, "(none)", FeedRecord::Compact(got[key])});
            else if (!got.isMember(key))
                out.push_back({inner, FeedRecord::Compact(recorded[key]), "(none)"});
            else
                Compare(inner, recorded[key], got[key], out);
        }
        return;
    }
    if (recorded != got)
        out.push_back({path, FeedRecord::Compact(recorded), FeedRecord::Compact(got)});
}

} // namespace

std::optional<ReplayPlan> ReplayPlan::Make(const TraceFile::Contents& trace,
                                           const std::vector<std::string>& senders, const std::string& plugin,
                                           std::string* error)
{
    ReplayPlan plan;
    plan.m_plugin = FeedRecord::Text(trace.header, "PluginName");
    if (plan.m_plugin.empty())
        plan.m_plugin = plugin;

    // The names of each connection, told apart by its address.
    std::map<std::string, std::vector<std::string>> namesAt;
    std::map<std::string, std::string> addressOf;
    std::vector<const Json::Value*> messages;
    for (const auto& line : trace.records) {
        const Json::Value& record = line.record;
        const std::string event = FeedRecord::Text(record, "Event");
        if (event == "Register") {
            const std::string name = FeedRecord::Text(record, "Name");
            const std::string address = FeedRecord::Text(record, "Address");
            auto& names = namesAt[address];
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
            if (!addressOf.count(names.front()))
                addressOf[names.front()] = address;
        } else if (event == "Message") {
            messages.push_back(&record);
        }
    }

    // Which connections play: by first name.
    std::vector<std::string> known;
    std::set<std::string> chosen;
    for (const Json::Value* record : messages) {
        const Json::Value& package = (*record)["Package"];
        const std::string from = FeedRecord::Text(*record, "From");
        const std::string sender = FeedRecord::Text(package, "Sender");
        if (FeedRecord::Text(package, "MsgType") != "Request" || sender == plan.m_plugin ||
            from == plan.m_plugin || IsTool(sender))
            continue;
        for (const auto& name : {from, sender})
            if (std::find(known.begin(), known.end(), name) == known.end())
                known.push_back(name);
        if (senders.empty() || std::find(senders.begin(), senders.end(), sender) != senders.end() ||
            std::find(senders.begin(), senders.end(), from) != senders.end())
            chosen.insert(from);
    }
    for (const auto& sender : senders)
        if (std::find(known.begin(), known.end(), sender) == known.end()) {
            std::string list;
            for (const auto& name : known)
                list += (list.empty() ? "" : ", ") + name;
            *error = "the trace holds no request of '" + sender + "'" +
                     Suggestion::DidYouMean(sender, known) +
                     (list.empty() ? std::string() : " (its senders: " + list + ")");
            return std::nullopt;
        }

    auto connectionOf = [&](const std::string& firstName) {
        Connection connection{firstName, {}};
        auto address = addressOf.find(firstName);
        if (address != addressOf.end())
            connection.names = namesAt[address->second];
        if (connection.names.empty())
            connection.names.push_back(firstName);
        return connection;
    };
    for (const auto& name : chosen) {
        Connection connection = connectionOf(name);
        plan.m_connections.push_back(connection);
    }
    std::sort(plan.m_connections.begin(), plan.m_connections.end(),
              [](const Connection& a, const Connection& b) { return a.firstName < b.firstName; });

    auto answerTo = [&](std::size_t at, const Json::Value& request,
                        const std::string& responder) -> std::optional<Json::Value> {
        const std::string sequence = FeedRecord::Text(request, "Sequence");
        for (std::size_t i = at + 1; i < messages.size(); ++i) {
            const Json::Value& package = (*messages[i])["Package"];
            if (FeedRecord::Text(package, "MsgType") == "Response" &&
                FeedRecord::Text(package, "Sequence") == sequence &&
                (responder.empty() || FeedRecord::Text(*messages[i], "From") == responder))
                return package;
        }
        return std::nullopt;
    };
    std::map<const Json::Value*, std::size_t> lineOf;
    for (const auto& line : trace.records)
        lineOf[&line.record] = line.number;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Json::Value& record = *messages[i];
        const Json::Value& package = record["Package"];
        if (FeedRecord::Text(package, "MsgType") != "Request" ||
            FeedRecord::Text(package, "ReqType") == "RegTrace")
            continue;
        const std::string from = FeedRecord::Text(record, "From");
        if (chosen.count(from)) {
            Request request;
            request.line = lineOf[&record];
            request.connection = from;
            request.package = package;
            request.wantsAnswer = package["NeedResponse"].isBool() && package["NeedResponse"].asBool();
            request.recordedAnswer = answerTo(i, package, "");
            plan.m_requests.push_back(std::move(request));
        } else if (from == plan.m_plugin || FeedRecord::Text(package, "Sender") == plan.m_plugin) {
            // The plug-in's own requests to a connection that plays: what it
            // answered then is answered again.
            for (const auto& to : record["To"]) {
                if (!to.isString() || !chosen.count(to.asString()))
                    continue;
                if (auto answer = answerTo(i, package, to.asString()))
                    plan.m_answers[to.asString()][AnswerKey(package)].push_back(*answer);
            }
        }
    }
    if (plan.m_requests.empty()) {
        *error = "the trace holds no request to play" +
                 std::string(senders.empty() ? " (none but the plug-in's own)" : " of the senders given");
        return std::nullopt;
    }
    return plan;
}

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
    answer["Sequence"] = request.get("Sequence", "");
    answer["SessionId"] = request.get("SessionId", "");
    answer["Receiver"] = request.get("Sender", "");
    return answer;
}

std::vector<ReplayPlan::Difference> ReplayPlan::Differences(const Json::Value& recorded,
                                                            const Json::Value& got)
{
    std::vector<Difference> out;
    Compare("", recorded, got, out);
    return out;
}

} // namespace RurazeDevkit
