// A sequence diagram of routed traffic as an SVG picture, drawn from trace
// records (TraceFile.h) in their order: one lane per application that took
// part (in the order they first appear), one arrow per message from the
// sender's lane to the receiver's, labelled with kind, word, result and
// sequence number, with the full package as the arrow's tooltip (<title>).
// A broadcast is one fan labelled "All" with a head at each receiver; a
// dropped message ends in a cross; a self-addressed one is a hook. Step
// records become headings that repeat the lane names; a failed step's heading
// is red and each message it missed is a dashed red arrow; an interrupted run
// says so under the title.
//
// Readable at any length: lanes are spaced so that every label fits between
// the lifelines of its own arrow, beside the sender; every text stands on a
// background box, so lifelines never cross it; lane boxes fit their names
// (TextMetrics); a label longer than the widest lane gap is cut with "…" and
// kept whole in the tooltip. The picture is a function of the records alone,
// so a trace drawn again gives the same picture.
//
// Not thread safe: feed it from one thread, or under the caller's lock.
#pragma once

#include "devkit/trace/DiagramRow.h"

#include <json/value.h>

#include <map>
#include <string>
#include <vector>

namespace RurazeDevkit {

class SequenceDiagram
{
public:
    // `title` stands when no header record names the scenario.
    explicit SequenceDiagram(std::string title);

    // Takes any trace record: "Message" becomes an arrow, "Step" a heading,
    // "StepResult" marks its step (and draws what it missed), "Header" names
    // the picture, "Register" tells which names share a lane, "End" says how
    // the run ended. Other records change nothing.
    void Add(const Json::Value& record);
    // A heading across all lanes before the next arrow.
    void AddHeading(const std::string& text);

    // The SVG document.
    std::string Render() const;
    bool WriteTo(const std::string& path, std::string* error) const;

    // The lanes in the order they first appear.
    std::vector<std::string> Lanes() const;
    std::size_t MessageCount() const;

private:
    std::string LaneName(const std::string& name) const;
    void AddMessage(const Json::Value& record);
    void AddResult(const Json::Value& record);

    std::string m_title;
    std::string m_status; // how the run ended, when not as planned
    std::vector<DiagramRow> m_rows;
    std::map<std::string, std::string> m_firstNameOfAddress;
    std::map<std::string, std::string> m_laneOfName;
};

} // namespace RurazeDevkit
