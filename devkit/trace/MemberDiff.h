// Where a package differs from the recorded one, member by member
// ("Parameter/State"). The members that differ in every run are never
// compared: "Sequence" and "SessionId" (the record's "Time" is no part of a
// package). More can be left out by path ("Parameter/Actions/ScreensaverApp/Time")
// or by a bare member name, which leaves that member out at any depth.
//
// Thread safe: Compare changes nothing but the tally it is given.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace RurazeDevkit {

class MemberDiff
{
public:
    struct Difference
    {
        std::string path; // "Parameter/RUrazeVersion", or "" for the whole package
        std::string recorded;
        std::string got;
    };

    // What the comparisons of one run met, so that an ignored member that
    // left out nothing (a misspelt path) can be said.
    struct Tally
    {
        // By ignored member as given: the packages it left something out of.
        std::map<std::string, std::size_t> leftOut;
        // Every member path compared, and every member name: what an ignored
        // member that matched nothing was likely meant to be.
        std::set<std::string> members;
    };

    explicit MemberDiff(std::vector<std::string> ignored = {});

    // In the order of the member paths; empty when the packages agree.
    // `tally`, when given, counts what was met.
    std::vector<Difference> Compare(const Json::Value& recorded, const Json::Value& got,
                                    Tally* tally = nullptr) const;
    const std::vector<std::string>& IgnoredMembers() const { return m_ignored; }
    // One line for each ignored member that left out nothing in `tally`,
    // with the closest member it met.
    std::vector<std::string> Unmatched(const Tally& tally) const;

private:
    // The ignored member as given that leaves out `key` under `path`;
    // nullptr when none does. "Sequence" and "SessionId" give "".
    const std::string* Ignored(const std::string& path, const std::string& key) const;
    void Walk(const std::string& path, const Json::Value& recorded, const Json::Value& got,
              std::vector<Difference>& out, std::set<std::string>* met, Tally* tally) const;

    std::vector<std::string> m_ignored;
};

} // namespace RurazeDevkit
