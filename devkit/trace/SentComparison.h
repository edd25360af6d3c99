// What the plug-in sent to one receiver during a replay against what the
// trace recorded it sending there, in order. Messages are paired by kind and
// word ("Event BoardCameraBtnClick") in their order, so that one message
// missing or one too many is named as such instead of shifting every later
// pair; each pair is then compared member by member (MemberDiff). The
// findings of all receivers are then grouped, so that one change in a
// broadcast is named once with the receivers that saw it.
//
// Thread safe: a function of its input.
#pragma once

#include "devkit/trace/MemberDiff.h"

#include <json/value.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace RurazeDevkit {

class SentComparison
{
public:
    struct Recorded
    {
        std::size_t line = 0; // in the trace
        Json::Value package;
    };
    struct Finding
    {
        enum class Kind
        {
            Changed, // recorded and sent, but members differ
            Missing, // recorded, not sent
            Extra    // sent, not recorded
        };
        Kind kind = Kind::Changed;
        std::size_t line = 0; // of the recorded message; 0 for an extra one
        Json::Value package;  // the recorded one; the sent one when extra
        std::vector<MemberDiff::Difference> differences;
    };
    struct Result
    {
        std::size_t same = 0;
        std::vector<Finding> findings; // in the order of the messages
    };

    // One finding and every receiver it was found for: a broadcast that
    // differs in one member is one difference, however many received it.
    struct Group
    {
        Finding finding;
        std::vector<std::string> receivers; // in the order given
    };

    // `tally`, when given, counts what the comparisons met (MemberDiff).
    static Result Compare(const std::vector<Recorded>& recorded, const std::vector<Json::Value>& got,
                          const MemberDiff& diff, MemberDiff::Tally* tally = nullptr);
    // The findings of every receiver, the same ones (kind, recorded line,
    // package and differences) once, in the order they first come.
    static std::vector<Group> Grouped(const std::vector<std::pair<std::string, Result>>& byReceiver);
};

} // namespace RurazeDevkit
