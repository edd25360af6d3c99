/*
 * Finds the connection behind an answer by reading the router's feed until a record holds an equal
 * package. Responses to the same request that are passed on the way are kept in m_seen, which From
 * searches before it reads on, because feed and answers need not come in the same order.
 */
#include "devkit/client/AnswerOrigin.h"

#include "devkit/client/RequestBuilder.h"
#include "devkit/router/FeedRecord.h"
#include "devkit/router/Switchboard.h"

namespace RurazeDevkit {

bool AnswerOrigin::Attach(const RouterAddress& address, std::string* error)
{
    return m_feed.Connect(address, std::chrono::milliseconds(2000), error) &&
           m_feed.Send(RequestBuilder::Registration(Switchboard::kMonitorSender).ToString(), error);
}

bool AnswerOrigin::TakeSeen(const Json::Value& answer, std::string& from)
{
    for (auto it = m_seen.begin(); it != m_seen.end(); ++it) {
        // Compares whole JSON values. Removing the match leaves a further equal record for the
        // next equal answer.
        if (it->package == answer) {
            from = it->from;
            m_seen.erase(it);
            return true;
        }
    }
    return false;
}

std::string AnswerOrigin::From(const Json::Value& answer, std::chrono::steady_clock::time_point deadline)
{
    std::string from;
    if (TakeSeen(answer, from))
        return from;
    const std::string sequence = FeedRecord::Text(answer, "Sequence");
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        std::string payload;
        if (left.count() <= 0 || m_feed.Receive(payload, left) != ToolClient::Received::Record)
            return {};
        auto record = RequestBuilder::ParseJson(payload, nullptr);
        if (!record || FeedRecord::Text(*record, "Event") != "Message")
            continue;
        const Json::Value& package = (*record)["Package"];
        // Other traffic is dropped here, so that m_seen collects responses with the wanted
        // sequence alone.
        if (FeedRecord::Text(package, "MsgType") != "Response" ||
            FeedRecord::Text(package, "Sequence") != sequence)
            continue;
        if (package == answer)
            return FeedRecord::Text(*record, "From");
        // If B's answer is read while A's is sought, it is kept here, and the later call for B
        // finds it without reading.
        m_seen.push_back({FeedRecord::Text(*record, "From"), package});
    }
}

} // namespace RurazeDevkit
