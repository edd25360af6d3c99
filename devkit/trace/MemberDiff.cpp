/*
 * Lists the members in which two JSON packages differ. Compare starts Walk at the root with an
 * empty path; Walk descends for as long as both sides are objects, asks Ignored about each member
 * first, and appends what differs to one shared list.
 */
#include "devkit/trace/MemberDiff.h"

#include "devkit/router/FeedRecord.h"

#include <algorithm>
#include <set>

namespace RurazeDevkit {

MemberDiff::MemberDiff(std::vector<std::string> ignored) : m_ignored(std::move(ignored)) {}

std::vector<MemberDiff::Difference> MemberDiff::Compare(const Json::Value& recorded,
                                                        const Json::Value& got) const
{
    std::vector<Difference> out;
    Walk("", recorded, got, out);
    return out;
}

// An ignored member takes everything below it along, because Walk skips it before descending.
// "Parameter/Time" matches at that path only, "Time" at any depth.
bool MemberDiff::Ignored(const std::string& path, const std::string& key) const
{
    // Only at the top level: a "Parameter/Sequence" is still compared.
    if (path.empty() && (key == "Sequence" || key == "SessionId"))
        return true;
    const std::string inner = path.empty() ? key : path + "/" + key;
    return std::any_of(m_ignored.begin(), m_ignored.end(), [&](const std::string& name) {
        return name == inner || (name.find('/') == std::string::npos && name == key);
    });
}

void MemberDiff::Walk(const std::string& path, const Json::Value& recorded, const Json::Value& got,
                      std::vector<Difference>& out) const
{
    // Arrays end up here too and are compared whole, so one changed element reports the entire
    // array under the array's path.
    if (!recorded.isObject() || !got.isObject()) {
        if (recorded != got)
            out.push_back({path, FeedRecord::Compact(recorded), FeedRecord::Compact(got)});
        return;
    }
    // The union of both sides, so members missing on either side are seen; the set visits each key
    // once and in sorted order.
    std::set<std::string> keys;
    for (const auto& key : recorded.getMemberNames())
        keys.insert(key);
    for (const auto& key : got.getMemberNames())
        keys.insert(key);
    for (const auto& key : keys) {
        if (Ignored(path, key))
            continue;
        const std::string inner = path.empty() ? key : path + "/" + key;
        // Asked before reading, because operator[] gives null for a missing member, which would
        // look the same as a recorded null.
        if (!recorded.isMember(key))
            out.push_back({inner, "(none)", FeedRecord::Compact(got[key])});
        else if (!got.isMember(key))
            out.push_back({inner, FeedRecord::Compact(recorded[key]), "(none)"});
        else
            Walk(inner, recorded[key], got[key], out);
    }
}

} // namespace RurazeDevkit
