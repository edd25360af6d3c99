// One row of a sequence diagram: a heading, a routed message or a missed
// one, with what its drawing needs (SequenceDiagram fills it in,
// SequencePicture draws it).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace RurazeDevkit {

struct DiagramRow
{
    enum class Kind
    {
        Heading,
        Message,
        Missing
    };

    Kind kind = Kind::Message;
    std::string text;    // heading text or arrow label
    std::string detail;  // grey tail of a label: the sequence number
    std::string tooltip; // the full package, or what was missed
    std::string time;    // "+12 ms": since its step began (since the first message without steps)
    std::vector<std::string> reasons; // a missed one: each member the nearest message had otherwise, in full
    std::string from;
    std::vector<std::string> to;
    int step = 0;        // the index of the step it is or belongs to (0: none)
    std::string verdict; // heading: "passed", "failed", "interrupted" or ""
    std::size_t missing = 0;
    bool dropped = false;
    bool response = false;
    bool broadcast = false;
};

} // namespace RurazeDevkit
