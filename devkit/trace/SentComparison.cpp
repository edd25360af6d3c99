/*
 * Walks the sent messages once while `next` only moves forward through the recorded ones, so a
 * recorded message ends up in at most one pair or finding.
 */
#include "devkit/trace/SentComparison.h"

#include "devkit/router/FeedRecord.h"

#include <string>

namespace RurazeDevkit {

namespace {

std::string Kind(const Json::Value& package)
{
    return FeedRecord::Text(package, "ReqType") + "|" + FeedRecord::Word(package);
}

} // namespace

SentComparison::Result SentComparison::Compare(const std::vector<Recorded>& recorded,
                                               const std::vector<Json::Value>& got, const MemberDiff& diff)
{
    Result result;
    std::size_t next = 0;
    auto missingUpTo = [&](std::size_t end) {
        for (; next < end; ++next)
            result.findings.push_back(
                {Finding::Kind::Missing, recorded[next].line, recorded[next].package, {}});
    };
    for (const Json::Value& sent : got) {
        // Recorded A, B, C against sent A, X, C: A pairs; X is found nowhere, so it is extra and
        // `next` stays at B; C matches beyond B, which makes B missing.
        std::size_t match = next;
        while (match < recorded.size() && Kind(recorded[match].package) != Kind(sent))
            ++match;
        if (match == recorded.size()) {
            result.findings.push_back({Finding::Kind::Extra, 0, sent, {}});
            continue;
        }
        // Moves `next` up to `match`, so `recorded[next]` below is the paired message.
        missingUpTo(match);
        auto differences = diff.Compare(recorded[next].package, sent);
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

} // namespace RurazeDevkit
