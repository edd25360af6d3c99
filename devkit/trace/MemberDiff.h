// Where a package differs from the recorded one, member by member
// ("Parameter/State"). The members that differ in every run are never
// compared: "Sequence" and "SessionId" (the record's "Time" is no part of a
// package). More can be left out by path ("Parameter/Actions/ScreensaverApp/Time")
// or by a bare member name, which leaves that member out at any depth.
//
// Thread safe: Compare changes nothing.
#pragma once

#include <json/value.h>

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

    explicit MemberDiff(std::vector<std::string> ignored = {});

    // In the order of the member paths; empty when the packages agree.
    std::vector<Difference> Compare(const Json::Value& recorded, const Json::Value& got) const;

private:
    bool Ignored(const std::string& path, const std::string& key) const;
    void Walk(const std::string& path, const Json::Value& recorded, const Json::Value& got,
              std::vector<Difference>& out) const;

    std::vector<std::string> m_ignored;
};

} // namespace RurazeDevkit
