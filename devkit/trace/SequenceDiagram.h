// A sequence diagram of routed traffic as an SVG picture, drawn from trace
// records (TraceFile.h) in their order: one lane per application that took
// part (in the order they first appear), one arrow per message from the
// sender's lane to the receiver's, labelled with kind, word, result and
// sequence number, with the full package as the arrow's tooltip (<title>).
// A broadcast is one fan labelled "All" with a head at each receiver; a
// dropped message ends in a cross; a self-addressed one is a hook. Step
// records become headings that repeat the lane names; a failed step's heading
// is red and each message it missed is a dashed red arrow; an interrupted run
// says so under the title; each arrow shows the milliseconds since its step
// began (outside steps: its clock time), and a missed message the members
// its nearest one had otherwise, in full. Traces written one after the other
// are days: each later header (or a step index that starts again) draws a
// line where its day begins, and steps are numbered on across the days. A
// long trace is drawn as pages, and a part of it (some steps, one
// application's messages: the lanes it talks to, a broadcast it received
// drawn to it alone, and only the headings with something of it) alone.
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
#include <optional>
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

    // What to draw: steps `firstStep` to `lastStep`, numbered across the
    // days (0, 0: all, and the messages before the first step), the messages from or to `app`'s lane
    // (empty: all).
    struct Part
    {
        int firstStep = 0;
        int lastStep = 0;
        std::string app;
    };

    // The SVG document, on one page.
    std::string Render() const;
    // The SVG documents of `part`, each within `pageHeight` pixels (0: one).
    std::vector<std::string> Pages(const Part& part, double pageHeight) const;
    bool WriteTo(const std::string& path, std::string* error) const;

    // The numbers of the steps, counted across the days, in their order.
    std::vector<int> Steps() const;
    // Every name a lane is known by: the lanes and the other names of their
    // connections.
    std::vector<std::string> Names() const;
    // The lane of a name of a connection; the name itself when it has none.
    std::string LaneName(const std::string& name) const;

    // The lanes in the order they first appear.
    std::vector<std::string> Lanes() const;
    std::vector<std::string> Lanes(const Part& part) const;
    std::size_t MessageCount() const;
    std::size_t MessageCount(const Part& part) const;

private:
    std::vector<DiagramRow> RowsOf(const Part& part) const;
    static std::vector<std::string> LanesOf(const std::vector<DiagramRow>& rows);
    void StartDay(const std::string& name, const std::string& time);
    void AddStep(const Json::Value& record);
    void AddMessage(const Json::Value& record);
    void AddResult(const Json::Value& record);

    std::string m_title;
    std::string m_status; // how the run ended, when not as planned
    std::vector<DiagramRow> m_rows;
    std::map<std::string, std::string> m_firstNameOfAddress;
    std::map<std::string, std::string> m_laneOfName;
    bool m_named = false; // by the first header
    int m_day = 1;
    int m_steps = 0;                  // steps so far, across the days
    int m_step = 0;                   // the number of the step under way (0: none)
    int m_lastIndex = 0;              // its "Index" within its day
    std::optional<long long> m_since; // ms since the epoch: the step's start, or the first message's time
};

} // namespace RurazeDevkit
