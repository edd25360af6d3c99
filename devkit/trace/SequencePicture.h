// The drawing of a sequence diagram (SequenceDiagram) as an SVG document:
// lanes spaced so that every label fits beside its sender, the rows top to
// bottom (headings, day lines, arrows, fans, crosses, hooks), every text on a
// background box, the lanes' lifelines and boxes, the title and subtitle.
// A function of its input alone.
#pragma once

#include "devkit/trace/DiagramRow.h"
#include "devkit/trace/TextBox.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace RurazeDevkit {

class SequencePicture
{
public:
    // The SVG documents of `rows` on `lanes` (in their order), under
    // `title`: one page, or as many as keep each within `pageHeight` pixels
    // (0: no limit), every page with the lanes at the same places and its
    // number under the title; a page that starts inside a step repeats its
    // heading. `status` says how the run ended when not as planned;
    // `messages` counts the message rows for the subtitle without steps.
    static std::vector<std::string> Draw(const std::vector<DiagramRow>& rows, std::vector<std::string> lanes,
                                         const std::string& title, const std::string& status,
                                         std::size_t messages, double pageHeight);

private:
    std::size_t Index(const std::string& name) const;
    // The lifeline of a lane; the margin for a name with no lane.
    double LaneX(const std::string& name) const;

    void Place(std::vector<std::string> laneNames, const std::vector<DiagramRow>& allRows);
    void Count(const std::vector<DiagramRow>& allRows);
    std::string DrawPage(const std::vector<DiagramRow>& allRows, std::pair<std::size_t, std::size_t> page,
                         const std::string& title, const std::string& status, std::size_t messages);
    void DrawReasons(const DiagramRow& row, double left);
    void FitLabels(const std::vector<DiagramRow>& allRows);
    void PlaceLifelines(const std::vector<DiagramRow>& allRows);
    void DrawHeading(const DiagramRow& row, const std::string& text);
    void DrawDay(const DiagramRow& row, const std::string& text);
    void DrawMessage(const DiagramRow& row, const std::string& text);
    void DrawBroadcast(const DiagramRow& row, const char* ink, const char* head, TextBox& label);
    void DrawDropped(const char* ink, const std::string& dash, TextBox& label);
    void DrawSelf(const char* ink, const std::string& dash, const char* head, TextBox& label);
    void DrawArrow(const DiagramRow& row, const char* ink, const std::string& dash, const char* head,
                   TextBox& label);
    std::string Subtitle(std::size_t messages) const;
    std::string Document(const std::string& title, const std::string& status, std::size_t messages) const;
    std::string Defs() const;
    std::string LaneSvg(std::size_t lane, double height) const;

    // The drawing's state, from Place to Document: one picture per Draw.
    std::vector<std::string> lanes;
    std::vector<double> x;     // lifeline of each lane
    std::vector<double> width; // lane box of each lane
    std::vector<std::string> labels;

    std::ostringstream rows;
    double y = 0; // the next row's top
    double right = 0;
    double placedRight = 0; // the lanes' right edge, where each page starts
    std::size_t page = 0;   // from 1
    std::size_t pages = 0;
    std::size_t steps = 0;
    std::size_t failed = 0;
    std::size_t passed = 0;
    std::size_t stopped = 0;
    std::size_t days = 0;
};

} // namespace RurazeDevkit
