/*
 * Walks two JSON packages side by side and lists the members whose values differ. Compare starts
 * Walk at the root with an empty path; Walk descends only where both sides are objects and asks
 * Ignored about a member before comparing it. What the ignore list caught is added to the caller's
 * tally, which can span many comparisons before Unmatched reads it to report entries that never
 * took effect.
 */
#include "devkit/trace/MemberDiff.h"

#include "devkit/common/Suggestion.h"
#include "devkit/router/FeedRecord.h"

#include <algorithm>
#include <set>

namespace RurazeDevkit {

MemberDiff::MemberDiff(std::vector<std::string> ignored) : m_ignored(std::move(ignored)) {}

std::vector<MemberDiff::Difference> MemberDiff::Compare(const Json::Value& recorded, const Json::Value& got,
                                                        Tally* tally) const
{
    std::vector<Difference> out;
    std::set<std::string> met;
    Walk("", recorded, got, out, &met, tally);
    // Adds 0 or 1 per comparison: met is a set, so a name that left out members at three depths
    // still counts one package. Copying m_ignored into a set keeps an entry given twice from
    // counting twice.
    if (tally)
        for (const auto& name : std::set<std::string>(m_ignored.begin(), m_ignored.end()))
            tally->leftOut[name] += met.count(name);
    return out;
}

std::vector<std::string> MemberDiff::Unmatched(const Tally& tally) const
{
    const std::vector<std::string> members(tally.members.begin(), tally.members.end());
    std::vector<std::string> lines;
    std::set<std::string> said; // a member given twice is said once
    for (const auto& name : m_ignored) {
        const auto found = tally.leftOut.find(name);
        if ((found != tally.leftOut.end() && found->second > 0) || !said.insert(name).second)
            continue;
        lines.push_back("--ignore '" + name +
                        "' left out nothing: no answer or message compared has that member" +
                        Suggestion::DidYouMean(name, members));
    }
    return lines;
}

const std::string* MemberDiff::Ignored(const std::string& path, const std::string& key) const
{
    // Static, so the returned pointer outlives the call. The two names match at the root only; a
    // nested "Sequence" is compared.
    static const std::string always;
    if (path.empty() && (key == "Sequence" || key == "SessionId"))
        return &always;
    const std::string inner = path.empty() ? key : path + "/" + key;
    const auto found = std::find_if(m_ignored.begin(), m_ignored.end(), [&](const std::string& name) {
        return name == inner || (name.find('/') == std::string::npos && name == key);
    });
    return found == m_ignored.end() ? nullptr : &*found;
}

void MemberDiff::Walk(const std::string& path, const Json::Value& recorded, const Json::Value& got,
                      std::vector<Difference>& out, std::set<std::string>* met, Tally* tally) const
{
    if (!recorded.isObject() || !got.isObject()) {
        // Arrays are compared as plain values: one changed element reports both arrays whole,
        // under the array's path.
        if (recorded != got)
            out.push_back({path, FeedRecord::Compact(recorded), FeedRecord::Compact(got)});
        return;
    }
    std::set<std::string> keys;
    for (const auto& key : recorded.getMemberNames())
        keys.insert(key);
    for (const auto& key : got.getMemberNames())
        keys.insert(key);
    for (const auto& key : keys) {
        const std::string inner = path.empty() ? key : path + "/" + key;
        // Noted before the ignore check, so names left out are known too; nothing below an ignored
        // member is visited.
        if (tally) {
            tally->members.insert(inner);
            tally->members.insert(key);
        }
        if (const std::string* ignored = Ignored(path, key)) {
            met->insert(*ignored);
            continue;
        }
        if (!recorded.isMember(key))
            out.push_back({inner, "(none)", FeedRecord::Compact(got[key])});
        else if (!got.isMember(key))
            out.push_back({inner, FeedRecord::Compact(recorded[key]), "(none)"});
        else
            Walk(inner, recorded[key], got[key], out, met, tally);
    }
}

} // namespace RurazeDevkit
