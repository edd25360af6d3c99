// One row of a sequence diagram: a heading, a routed message, a missed one
// or the line where a later day of a concatenated trace begins, with what its drawing needs (SequenceDiagram
// fills it in, SequencePicture draws it).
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
        Missing,
        Day
    };

    Kind kind = Kind::Message;
    std::string text;    // heading text (a step's: its title alone), arrow label or the day's line
    std::string detail;  // grey tail of a label: the sequence number
    std::string tooltip; // the full package, or what was missed
    std::string time;    // "+12 ms": since its step began; outside steps its clock time, "18:30:01.123Z"
    std::vector<std::string> reasons; // a missed one: each member the nearest message had otherwise, in full
    std::string from;
    std::vector<std::string> to;
    int step = 0;        // the number of the step it is or belongs to, counted across the days (0: none)
    int index = 0;       // a step's heading: its "Index" within its day
    int day = 1;         // from 1: the headers of a concatenated trace start the later ones
    std::string verdict; // heading: "passed", "failed", "interrupted" or ""
    std::size_t missing = 0;
    bool dropped = false;
    bool response = false;
    bool broadcast = false;
};

} // namespace RurazeDevkit
