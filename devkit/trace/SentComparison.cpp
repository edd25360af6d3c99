/*
 * Pairs what was recorded for one receiver with what a replay sent it, and folds equal findings of
 * several receivers into one. Compare walks the sent messages with a cursor into the recorded ones
 * that only moves forward; Grouped then takes its results, one per receiver.
 */
#include "devkit/trace/SentComparison.h"

#include "devkit/router/FeedRecord.h"

#include <map>
#include <string>

namespace RurazeDevkit {

namespace {

std::string Kind(const Json::Value& package)
{
    return FeedRecord::Text(package, "ReqType") + "|" + FeedRecord::Word(package);
}

} // namespace

SentComparison::Result SentComparison::Compare(const std::vector<Recorded>& recorded,
                                               const std::vector<Json::Value>& got, const MemberDiff& diff,
                                               MemberDiff::Tally* tally)
{
    Result result;
    std::size_t next = 0;
    // Reports the recorded messages from the cursor up to `end` as missing and leaves the cursor
    // at `end`, so that recorded[next] is the match afterwards.
    auto missingUpTo = [&](std::size_t end) {
        for (; next < end; ++next)
            result.findings.push_back(
                {Finding::Kind::Missing, recorded[next].line, recorded[next].package, {}});
    };
    for (const Json::Value& sent : got) {
        // Recorded A, B, C against sent A, C: C is found at 2, B becomes Missing, and C is still
        // compared with C. Without a match the cursor stays, so an extra message uses up no
        // recorded one. Two swapped messages give one Missing and one Extra.
        std::size_t match = next;
        while (match < recorded.size() && Kind(recorded[match].package) != Kind(sent))
            ++match;
        if (match == recorded.size()) {
            result.findings.push_back({Finding::Kind::Extra, 0, sent, {}});
            continue;
        }
        missingUpTo(match);
        auto differences = diff.Compare(recorded[next].package, sent, tally);
        if (differences.empty())
            ++result.same;
        else
            result.findings.push_back({Finding::Kind::Changed, recorded[next].line, recorded[next].package,
                                       std::move(differences)});
        ++next;
    }
    missingUpTo(recorded.size());
    return result;
}

std::vector<SentComparison::Group>
SentComparison::Grouped(const std::vector<std::pair<std::string, Result>>& byReceiver)
{
    std::vector<Group> groups;
    std::map<std::string, std::size_t> groupOf; // by what the finding says
    for (const auto& [receiver, result] : byReceiver)
        for (const Finding& finding : result.findings) {
            std::string key = std::to_string(static_cast<int>(finding.kind)) + "|" +
                              std::to_string(finding.line) + "|" + FeedRecord::Compact(finding.package);
            for (const auto& d : finding.differences)
                key += "|" + d.path + "|" + d.recorded + "|" + d.got;
            // groups.size() is read before the push_back, so a new key maps to the place its group
            // is about to take.
            auto [at, added] = groupOf.emplace(key, groups.size());
            if (added)
                groups.push_back({finding, {}});
            groups[at->second].receivers.push_back(receiver);
        }
    return groups;
}

} // namespace RurazeDevkit
