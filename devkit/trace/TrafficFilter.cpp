/*
 * Checks the monitor's options once, then decides record by record what is shown. Make turns the
 * kind and the sequence into the exact text the packages carry, so Passes needs plain comparisons
 * only. Passes must see the records in feed order: with a word filter, a request that passes
 * leaves its sequence behind, and the later response is looked up there.
 */
#include "devkit/trace/TrafficFilter.h"

#include "devkit/router/FeedRecord.h"
#include "devkit/trace/TrafficLine.h"

#include <algorithm>
#include <cctype>

namespace RurazeDevkit {

// `error` must not be null: it is written when the options are refused and left as it was on
// success.
std::optional<TrafficFilter> TrafficFilter::Make(const Options& options, std::string* error)
{
    TrafficFilter filter(options);
    if (!options.kind.empty()) {
        std::string lower = options.kind;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower == "event")
            filter.m_reqType = "Event";
        else if (lower == "query")
            filter.m_reqType = "Query";
        else if (lower == "ability")
            filter.m_reqType = "Ability";
        else {
            *error = "--kind is event, query or ability, not '" + options.kind + "'";
            return std::nullopt;
        }
    }
    if (options.requests && options.responses) {
        *error = "--requests and --responses together show nothing; leave both out to see both";
        return std::nullopt;
    }
    // "123456" becomes "SEQ123456"; text that already starts with SEQ stays as typed, since Passes
    // compares the whole sequence.
    if (!options.sequence.empty() && options.sequence.rfind("SEQ", 0) != 0)
        filter.m_options.sequence = "SEQ" + options.sequence;
    return filter;
}

bool TrafficFilter::FiltersMessages() const
{
    // An application filter does not count here, so with `app` alone Passes still shows that
    // application's registrations and garbage.
    return !m_reqType.empty() || m_options.requests || m_options.responses || !m_options.word.empty() ||
           !m_options.sequence.empty();
}

bool TrafficFilter::Passes(const Json::Value& record)
{
    if (!m_options.app.empty() && !TrafficLine::Concerns(record, m_options.app))
        return false;
    if (FeedRecord::Text(record, "Event") != "Message")
        return !FiltersMessages();
    const Json::Value& package = record["Package"];
    const std::string msgType = FeedRecord::Text(package, "MsgType");
    const std::string sequence = FeedRecord::Text(package, "Sequence");
    if (!m_reqType.empty() && FeedRecord::Text(package, "ReqType") != m_reqType)
        return false;
    if (m_options.requests && msgType != "Request")
        return false;
    if (m_options.responses && msgType != "Response")
        return false;
    if (!m_options.sequence.empty() && sequence != m_options.sequence)
        return false;
    if (!m_options.word.empty()) {
        // A response is judged by its sequence, before the word comparison that would reject it.
        if (msgType == "Response")
            return m_shownRequests.count(sequence) != 0;
        if (FeedRecord::Word(package) != m_options.word)
            return false;
        m_shownRequests.insert(sequence);
    }
    return true;
}

std::string TrafficFilter::Describe() const
{
    std::string text;
    auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (!m_options.app.empty())
        add("for " + m_options.app);
    std::string what = m_reqType.empty() ? "" : m_reqType + " ";
    // With kind "Ability" and `requests` this gives "Ability requests"; with no such option it
    // stays "messages" and is not added.
    what += m_options.requests ? "requests" : m_options.responses ? "responses" : "messages";
    if (!m_reqType.empty() || m_options.requests || m_options.responses)
        add(what);
    if (!m_options.word.empty())
        add("word " + m_options.word);
    if (!m_options.sequence.empty())
        add("sequence " + m_options.sequence);
    return text;
}

} // namespace RurazeDevkit
