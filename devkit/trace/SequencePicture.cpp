/*
 * Lays out diagram rows on lanes and writes them as SVG text, one document per page. Draw places
 * the lanes and cuts the labels once for all pages, totals the steps, splits the rows into ranges
 * and then draws range after range. The row methods measure from y, the top of the next row, and
 * move it down by the height they used, while right grows with the widest text. Document comes
 * last for each page, because the page's size and the right end of the heading and day lines are
 * known only when its rows are drawn.
 */
#include "devkit/trace/SequencePicture.h"

#include "devkit/trace/PageBreaks.h"
#include "devkit/trace/TextBox.h"
#include "devkit/trace/TextMetrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

namespace RurazeDevkit {

namespace {

// Sizes in pixels.
constexpr double kMargin = 24;
constexpr double kLaneTop = 64;
constexpr double kLaneBoxHeight = 26;
// 64 + 26 + 14 = 104: the first row starts 14 pixels under the lane boxes.
constexpr double kFirstRow = kLaneTop + kLaneBoxHeight + 14;
constexpr double kLabelSize = 11;
constexpr double kLaneSize = 12;
constexpr double kChipSize = 10;
constexpr double kHeadingSize = 12;
constexpr double kPad = TextBox::kPad;
constexpr double kLaneGap = 24;      // between neighbouring lane boxes
constexpr double kArrowRoom = 34;    // an arrow beyond its label: the gap to the sender and the head
constexpr double kWidestLabel = 380; // longer labels are cut
// The row heights come from PageBreaks, which also splits the rows into pages. The drawing methods
// move y by these same constants, so a height has to be changed there and not here.
constexpr double kMessageRow = PageBreaks::kMessageRow;
constexpr double kBroadcastRow = PageBreaks::kBroadcastRow;
constexpr double kHeadingRow = PageBreaks::kHeadingRow;
constexpr double kReasonRow = PageBreaks::kReasonRow;
constexpr double kDayRow = PageBreaks::kDayRow;
constexpr double kBottom = 24; // under the last row
constexpr double kDetailGap = TextBox::kTailGap;

// The first three inks also colour arrows, and each of them has its own arrow head in Defs. A new
// arrow colour needs a marker there and a case in DrawMessage.
const char* const kInk = "#333333";
const char* const kAnswerInk = "#2e7d32";
const char* const kFailInk = "#c62828";
const char* const kStopInk = "#e65100";
const char* const kLaneInk = "#4a6fa5";
const char* const kDayInk = "#6a1b9a";

using Boxed = TextBox;

// The grey tails of a label: its sequence number and its time.
double TailsWidth(const DiagramRow& row)
{
    double width = 0;
    // An empty tail adds nothing, not even its gap. FitLabels takes this width off the text's
    // allowance and PlaceLifelines adds it back, so both must measure the tails in the same way.
    for (const std::string* tail : {&row.detail, &row.time})
        if (!tail->empty())
            width += kDetailGap + TextMetrics::Width(*tail, kLabelSize, false);
    return width;
}

double LaneBoxWidth(const std::string& name)
{
    // Names up to 76 pixels wide share the smallest box, since 76 + 2 * 4 + 12 = 96; a name of 100
    // pixels gets a box of 120.
    return std::max(96.0, TextMetrics::Width(name, kLaneSize, true) + 2 * kPad + 12);
}

} // namespace

// One local picture holds the state of the whole call. Place and Count must run before the first
// DrawPage, which reads the labels and lifelines and prints the totals.
std::vector<std::string> SequencePicture::Draw(const std::vector<DiagramRow>& rows,
                                               std::vector<std::string> lanes, const std::string& title,
                                               const std::string& status, std::size_t messages,
                                               double pageHeight)
{
    SequencePicture picture;
    picture.Place(std::move(lanes), rows);
    picture.Count(rows);
    // The lanes above and the margin below are not available to rows: a page of 1000 pixels leaves
    // 1000 - 104 - 24 = 872. A height of 0 or less is passed on as 0, for no limit.
    const auto split = PageBreaks::Split(rows, pageHeight > 0 ? pageHeight - kFirstRow - kBottom : 0);
    // Set before any page is drawn, because the first page's subtitle already says how many there
    // are.
    picture.pages = split.size();
    std::vector<std::string> documents;
    for (const auto& range : split)
        documents.push_back(picture.DrawPage(rows, range, title, status, messages));
    return documents;
}

// Totals over all rows and not over one page, so the subtitle gives the same numbers on every
// page. The counters are added to and not reset, which is right for one call per picture.
void SequencePicture::Count(const std::vector<DiagramRow>& allRows)
{
    std::set<int> dayNumbers;
    for (const DiagramRow& row : allRows)
        dayNumbers.insert(row.day);
    days = dayNumbers.size();
    for (const DiagramRow& row : allRows) {
        if (row.kind != DiagramRow::Kind::Heading)
            continue;
        // A heading without a step number is no step. A step whose verdict is empty counts here
        // but in none of the three below, so the verdicts may add up to less than the steps.
        steps += row.step > 0 ? 1 : 0;
        failed += row.verdict == "failed" ? 1 : 0;
        passed += row.verdict == "passed" ? 1 : 0;
        stopped += row.verdict == "interrupted" ? 1 : 0;
    }
}

// Draws the rows from range.first up to, but not including, range.second. The stream, y and right
// are reset first; the lanes, labels and totals are carried over from page to page.
std::string SequencePicture::DrawPage(const std::vector<DiagramRow>& allRows,
                                      std::pair<std::size_t, std::size_t> range, const std::string& title,
                                      const std::string& status, std::size_t messages)
{
    ++page;
    rows.str("");
    y = kFirstRow;
    // Back to the lanes' own edge, so that a long text on one page does not widen the next.
    right = placedRight;
    // A page that begins with an arrow looks back for the nearest numbered heading and repeats it.
    // Testing r before it is decremented starts the search at the row before the page and ends it
    // after row 0 without wrapping the unsigned index. A day line stops the search, so a step of
    // the day before is not repeated.
    if (range.first < allRows.size() && allRows[range.first].kind != DiagramRow::Kind::Heading &&
        allRows[range.first].kind != DiagramRow::Kind::Day)
        for (std::size_t r = range.first; r-- > 0 && allRows[r].kind != DiagramRow::Kind::Day;)
            if (allRows[r].kind == DiagramRow::Kind::Heading && allRows[r].step > 0) {
                DrawHeading(allRows[r], labels[r] + " (continued)");
                break;
            }
    for (std::size_t r = range.first; r < range.second; ++r) {
        if (allRows[r].kind == DiagramRow::Kind::Heading)
            DrawHeading(allRows[r], labels[r]);
        else if (allRows[r].kind == DiagramRow::Kind::Day)
            DrawDay(allRows[r], labels[r]);
        else
            DrawMessage(allRows[r], labels[r]);
    }
    return Document(title, status, messages);
}

std::size_t SequencePicture::Index(const std::string& name) const
{
    // A name without a lane gives lanes.size(), one past the last index; callers have to allow for
    // that.
    return static_cast<std::size_t>(std::find(lanes.begin(), lanes.end(), name) - lanes.begin());
}

double SequencePicture::LaneX(const std::string& name) const
{
    const std::size_t index = Index(name);
    return index < x.size() ? x[index] : kMargin;
}

// Runs once per picture, as the widths and labels are appended. The order matters: PlaceLifelines
// needs the box widths and the labels already cut.
void SequencePicture::Place(std::vector<std::string> laneNames, const std::vector<DiagramRow>& allRows)
{
    y = kFirstRow;
    lanes = std::move(laneNames);
    for (const auto& name : lanes)
        width.push_back(LaneBoxWidth(name));
    FitLabels(allRows);
    PlaceLifelines(allRows);
    // Without lanes there is no x.back() to read, so the picture gets a fixed 24 + 200 = 224
    // pixels instead.
    right = lanes.empty() ? kMargin + 200 : x.back() + width.back() / 2;
    placedRight = right;
}

// The labels as drawn, cut to the widest gap.
void SequencePicture::FitLabels(const std::vector<DiagramRow>& allRows)
{
    // One label per row, at the same index as its row, since PlaceLifelines and DrawPage look
    // labels up by row number. The tails are not cut; the text gives way to them: with tails of 80
    // pixels it keeps 380 - 80 = 300.
    for (const DiagramRow& row : allRows) {
        // A heading has the picture's width; only arrow labels are cut.
        labels.push_back(row.kind == DiagramRow::Kind::Heading || row.kind == DiagramRow::Kind::Day
                             ? row.text
                             : TextBox::Fitted(row.text, kLabelSize, false, kWidestLabel - TailsWidth(row)));
    }
}

// Lifelines left to right: far enough from the one before for both lane
// boxes, and from every lane an arrow comes from or goes to for its label.
void SequencePicture::PlaceLifelines(const std::vector<DiagramRow>& allRows)
{
    x.assign(lanes.size(), 0);
    // Each lane is final once its turn is over, because it is placed only against lanes to its
    // left. An arrow therefore counts at the turn of its right-hand lane, whichever way it points.
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        // With two boxes of 96 pixels the first lifeline stands at 24 + 48 = 72 and the second at
        // 72 + 96 + 24 = 192 at least.
        x[i] = i == 0 ? kMargin + width[0] / 2 : x[i - 1] + (width[i - 1] + width[i]) / 2 + kLaneGap;
        for (std::size_t r = 0; r < allRows.size(); ++r) {
            const DiagramRow& row = allRows[r];
            // Only a row with a single receiver that was not dropped makes room. Broadcast and
            // dropped labels do not push lanes apart; they may lie over other lifelines, which
            // their background boxes cover.
            if (row.kind == DiagramRow::Kind::Heading || row.kind == DiagramRow::Kind::Day || row.broadcast ||
                row.to.size() != 1 || row.dropped)
                continue;
            const std::size_t a = Index(row.from);
            const std::size_t b = Index(row.to.front());
            // Leaves out hooks, arrows whose right-hand lane has another turn, and names without a
            // lane, whose index is past the last i.
            if (a == b || std::max(a, b) != i)
                continue;
            const double label =
                TextMetrics::Width(labels[r], kLabelSize, false) + TailsWidth(row) + 2 * kPad;
            // A label of 200 pixels without tails needs 200 + 8 + 34 = 242, so a lane after one at
            // 72 moves from 192 to 314.
            x[i] = std::max(x[i], x[std::min(a, b)] + label + kArrowRoom);
        }
    }
}

// A step's heading across the picture (its line reaches the right edge, known
// only at the end: @RIGHT@), with the lane names repeated under it.
void SequencePicture::DrawHeading(const DiagramRow& row, const std::string& text)
{
    // A passed step, or one with no verdict yet, keeps the lane colour and gets no tail.
    const char* ink = row.verdict == "failed" ? kFailInk : row.verdict == "interrupted" ? kStopInk : kLaneInk;
    Boxed heading;
    heading.x = kMargin;
    heading.baseline = y + 20;
    heading.size = kHeadingSize;
    heading.bold = true;
    heading.ink = ink;
    heading.detailInk = ink;
    heading.text = text;
    if (row.verdict == "failed")
        heading.detail = "\xE2\x9C\x97 FAILED, " + std::to_string(row.missing) + " missing";
    else if (row.verdict == "interrupted")
        heading.detail = "interrupted";
    rows << "<g class=\"heading\"" << (row.step > 0 ? " data-step=\"" + std::to_string(row.step) + "\"" : "")
         << (row.verdict.empty() ? "" : " data-verdict=\"" + row.verdict + "\"") << ">"
         << "<line x1=\"" << TextBox::Number(kMargin / 2) << "\" y1=\"" << TextBox::Number(y + 4)
         << "\" x2=\"@RIGHT@\" y2=\"" << TextBox::Number(y + 4) << "\" stroke=\"" << ink
         << "\" stroke-opacity=\"0.5\"/>" << heading.Svg();
    // Headings are not cut, so a long one widens the picture.
    right = std::max(right, heading.Right());
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        Boxed chip;
        chip.size = kChipSize;
        chip.text = lanes[i];
        chip.ink = kLaneInk;
        // Width depends on the size and the text, so both are set before the chip is centred on
        // its lifeline.
        chip.x = x[i] - chip.Width() / 2;
        chip.baseline = y + 41;
        rows << "<g class=\"chip\">" << chip.Svg() << "</g>";
    }
    rows << "</g>\n";
    y += kHeadingRow;
}

// Where a later day of a concatenated trace begins: a double line across
// the picture and the day's name.
void SequencePicture::DrawDay(const DiagramRow& row, const std::string& text)
{
    Boxed name;
    name.x = kMargin;
    name.baseline = y + 26;
    name.size = kHeadingSize;
    name.bold = true;
    name.ink = kDayInk;
    name.text = text;
    rows << "<g class=\"day\" data-day=\"" << row.day << "\">";
    for (const double lineY : {y + 8, y + 12})
        rows << "<line x1=\"" << TextBox::Number(kMargin / 2) << "\" y1=\"" << TextBox::Number(lineY)
             << "\" x2=\"@RIGHT@\" y2=\"" << TextBox::Number(lineY) << "\" stroke=\"" << kDayInk
             << "\" stroke-width=\"2\"/>";
    rows << name.Svg() << "</g>\n";
    // A day's name is not cut either and may widen the picture like a heading.
    right = std::max(right, name.Right());
    y += kDayRow;
}

// A message or a missed one: its arrow by kind, its label beside the sender.
void SequencePicture::DrawMessage(const DiagramRow& row, const std::string& text)
{
    // Chooses the look, then leaves the shape to one of four methods. Each takes the sender's
    // lifeline from label.x, moves the label to its final place and advances y. The label's texts
    // must be complete before that, because a label left of its sender is placed by its width.
    const bool missing = row.kind == DiagramRow::Kind::Missing;
    const char* ink = missing || row.dropped ? kFailInk : row.response ? kAnswerInk : kInk;
    const char* head = missing || row.dropped ? "url(#head-fail)"
                       : row.response         ? "url(#head-answer)"
                                              : "url(#head)";
    const std::string dash = missing        ? " stroke-dasharray=\"6,4\""
                             : row.response ? " stroke-dasharray=\"5,3\""
                                            : "";
    Boxed label;
    label.text = text;
    label.detail = row.detail;
    label.time = row.time;
    label.ink = ink;
    label.baseline = y + 16;
    label.x = LaneX(row.from);
    rows << "<g class=\"" << (missing ? "missing" : "message") << "\""
         << (row.broadcast ? " data-kind=\"broadcast\""
             : row.dropped ? " data-kind=\"dropped\""
                           : "")
         << " data-from=\"" << TextBox::Escape(row.from) << "\"><title>" << TextBox::Escape(row.tooltip)
         << "</title>";
    // The order of the cases matters: a broadcast may have any number of receivers, and the empty
    // list is handled before to.front() is read. A message to itself is recognised by equal
    // positions and not by names; distinct lanes have distinct positions, and two names without a
    // lane both fall on the margin.
    if (row.broadcast)
        DrawBroadcast(row, ink, head, label);
    else if (row.to.empty() || row.dropped)
        DrawDropped(ink, dash, label);
    else if (LaneX(row.to.front()) == label.x)
        DrawSelf(ink, dash, head, label);
    else
        DrawArrow(row, ink, dash, head, label);
    // Written after the arrow, so that the label's box is painted over the lines and not under
    // them.
    rows << label.Svg();
    right = std::max(right, label.Right());
    // By now y is already below the arrow and label.x is where the label's text starts, so the
    // reasons line up under it.
    DrawReasons(row, label.x);
    rows << "</g>\n";
}

// What a missed message's nearest one had otherwise, each in full on a line
// of its own under the arrow: the picture grows to the right for a long one.
void SequencePicture::DrawReasons(const DiagramRow& row, double left)
{
    for (const std::string& reason : row.reasons) {
        TextBox line;
        line.text = reason;
        line.ink = kFailInk;
        line.x = left;
        line.baseline = y + 12;
        line.extra = " data-role=\"reason\"";
        rows << line.Svg();
        right = std::max(right, line.Right());
        y += kReasonRow;
    }
    // Two reasons take 2 * kReasonRow + 4 pixels; the extra 4 set them off from the next row.
    if (!row.reasons.empty())
        y += 4;
}

// One fan: from the sender down to a bar over every receiver, a head on each
// receiver's lifeline. `label` comes in at the sender's lifeline.
void SequencePicture::DrawBroadcast(const DiagramRow& row, const char* ink, const char* head, TextBox& label)
{
    const double x1 = label.x;
    const double arrowY = y + 24;
    // Both ends start at the sender, so the bar reaches it even when all receivers are on one
    // side. A sender at 200 with receivers at 72 and 320 gets a bar from 72 to 320.
    double reachRight = x1;
    double reachLeft = x1;
    for (const auto& to : row.to) {
        reachRight = std::max(reachRight, LaneX(to));
        reachLeft = std::min(reachLeft, LaneX(to));
    }
    const double barY = arrowY + 6;
    const double headY = barY + 14;
    rows << "<circle cx=\"" << TextBox::Number(x1) << "\" cy=\"" << TextBox::Number(arrowY)
         << "\" r=\"3\" fill=\"" << ink << "\"/><path class=\"fan\" d=\"M" << TextBox::Number(x1) << ","
         << TextBox::Number(arrowY) << " V" << TextBox::Number(barY) << " M" << TextBox::Number(reachLeft)
         << "," << TextBox::Number(barY) << " H" << TextBox::Number(reachRight)
         << "\" fill=\"none\" stroke=\"" << ink << "\" stroke-width=\"1.5\"/>";
    for (const auto& to : row.to) {
        const double x2 = LaneX(to);
        rows << "<line class=\"head\" x1=\"" << TextBox::Number(x2) << "\" y1=\"" << TextBox::Number(barY)
             << "\" x2=\"" << TextBox::Number(x2) << "\" y2=\"" << TextBox::Number(headY) << "\" stroke=\""
             << ink << "\" stroke-width=\"1.5\""
             << " marker-end=\"" << head << "\"/>";
    }
    // The label goes right when a receiver is there, else left, ending 8 pixels before the sender.
    // The test below brings it back to the right when the fan reaches neither way.
    label.x = reachRight > x1 ? x1 + 8 : x1 - 8 - label.Width();
    if (reachRight <= x1 && reachLeft >= x1)
        label.x = x1 + 8;
    y += kBroadcastRow;
}

// A message nobody took: a short stroke that ends in a cross.
void SequencePicture::DrawDropped(const char* ink, const std::string& dash, TextBox& label)
{
    const double x1 = label.x;
    const double arrowY = y + 24;
    // For a sender at 72 the stroke ends at 116, the cross reaches to 120 and the label starts at
    // 126, level with the stroke instead of above it.
    const double x2 = x1 + 44;
    rows << "<line x1=\"" << TextBox::Number(x1) << "\" y1=\"" << TextBox::Number(arrowY) << "\" x2=\""
         << TextBox::Number(x2) << "\" y2=\"" << TextBox::Number(arrowY) << "\" stroke=\"" << ink << "\""
         << dash << "/>"
         << "<path d=\"M" << TextBox::Number(x2 - 4) << "," << TextBox::Number(arrowY - 4) << " L"
         << TextBox::Number(x2 + 4) << "," << TextBox::Number(arrowY + 4) << " M" << TextBox::Number(x2 - 4)
         << "," << TextBox::Number(arrowY + 4) << " L" << TextBox::Number(x2 + 4) << ","
         << TextBox::Number(arrowY - 4) << "\" stroke=\"" << ink << "\"/>";
    label.x = x2 + 10;
    label.baseline = arrowY + 4;
    y += kMessageRow;
}

// A message to its own lane: a hook.
void SequencePicture::DrawSelf(const char* ink, const std::string& dash, const char* head, TextBox& label)
{
    const double x1 = label.x;
    const double arrowY = y + 24;
    // The path runs 26 right, 10 down and 22 back, so it ends 4 pixels right of the lifeline with
    // the head pointing at it. The label starts 8 pixels beyond the hook.
    rows << "<path d=\"M" << TextBox::Number(x1) << "," << TextBox::Number(arrowY - 4)
         << " h26 v10 h-22\" fill=\"none\" stroke=\"" << ink << "\"" << dash << " marker-end=\"" << head
         << "\"/>";
    label.x = x1 + 34;
    label.baseline = arrowY + 5;
    y += kMessageRow;
}

// A message from one lane to another, its label beside the sender over its
// own arrow.
void SequencePicture::DrawArrow(const DiagramRow& row, const char* ink, const std::string& dash,
                                const char* head, TextBox& label)
{
    const double x1 = label.x;
    const double arrowY = y + 24;
    const double x2 = LaneX(row.to.front());
    // The line stops 3 pixels before the receiver's lifeline; the head's tip reaches 1 pixel past
    // the line's end, so it stays just short of the lifeline.
    rows << "<line x1=\"" << TextBox::Number(x1) << "\" y1=\"" << TextBox::Number(arrowY) << "\" x2=\""
         << TextBox::Number(x2 + (x2 > x1 ? -3 : 3)) << "\" y2=\"" << TextBox::Number(arrowY)
         << "\" stroke=\"" << ink << "\"" << dash << " marker-end=\"" << head << "\"/>";
    // From 314 to 72 a label 200 wide starts at 314 - 8 - 200 = 106, which leaves the 34 pixels of
    // kArrowRoom before the receiver.
    label.x = x2 > x1 ? x1 + 8 : x1 - 8 - label.Width();
    y += kMessageRow;
}

// Gives for example "3 steps over 2 days, 2 passed, 1 failed". The passed count is shown even at
// 0, the other two only above it; the message count is used only when there are no steps.
std::string SequencePicture::Subtitle(std::size_t messages) const
{
    const std::string over = days > 1 ? " over " + std::to_string(days) + " days" : std::string();
    if (steps == 0)
        return std::to_string(messages) + " messages" + over;
    return std::to_string(steps) + " steps" + over + ", " + std::to_string(passed) + " passed" +
           (failed > 0 ? ", " + std::to_string(failed) + " failed" : std::string()) +
           (stopped > 0 ? ", " + std::to_string(stopped) + " interrupted" : std::string());
}

// The whole document around the rows: its size, the arrow heads, the title,
// the lanes, then the rows with their headings' lines reaching the right edge.
std::string SequencePicture::Document(const std::string& title, const std::string& status,
                                      std::size_t messages) const
{
    // Valid only after the page's rows are drawn: right and y then hold the widest text and the
    // bottom of the last row.
    const double pictureWidth = std::ceil(right + kMargin);
    const double height = std::ceil(y + kBottom);
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << TextBox::Number(pictureWidth)
        << "\" height=\"" << TextBox::Number(height) << "\" viewBox=\"0 0 " << TextBox::Number(pictureWidth)
        << " " << TextBox::Number(height)
        << "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"11\">\n"
        << Defs() << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text class=\"title\" x=\"" << TextBox::Number(kMargin)
        << "\" y=\"26\" font-size=\"16\" font-weight=\"bold\">" << TextBox::Escape(title) << "</text>\n"
        << "<text class=\"subtitle\" x=\"" << TextBox::Number(kMargin) << "\" y=\"46\" fill=\"#555555\">"
        << TextBox::Escape(Subtitle(messages) +
                           (pages > 1 ? ", page " + std::to_string(page) + " of " + std::to_string(pages)
                                      : std::string()));
    if (!status.empty())
        svg << "<tspan class=\"status\" dx=\"10\" fill=\"" << kFailInk << "\" font-weight=\"bold\">"
            << TextBox::Escape(status) << "</tspan>";
    svg << "</text>\n";
    // SVG paints in document order, so the lanes come before the rows; otherwise the lifelines
    // would run over the labels.
    for (std::size_t i = 0; i < lanes.size(); ++i)
        svg << LaneSvg(i, height);
    std::string body = rows.str();
    const std::string rightText = TextBox::Number(pictureWidth - kMargin / 2);
    // Headings and day lines were written before the width was known. The marker is 7 characters
    // long. With right at 362 the picture is 386 wide and the lines end at 374, as far from the
    // right edge as they start from the left.
    for (std::size_t at = body.find("@RIGHT@"); at != std::string::npos; at = body.find("@RIGHT@", at))
        body.replace(at, 7, rightText);
    svg << body << "</svg>\n";
    return svg.str();
}

// The arrow heads, one per ink.
std::string SequencePicture::Defs() const
{
    std::ostringstream svg;
    svg << "<defs>";
    // The ids must match the url(#...) names in DrawMessage. Each marker has a fixed fill, hence
    // one per colour, and userSpaceOnUse keeps the heads at 8 pixels whatever the stroke's width.
    for (const auto& [id, ink] :
         {std::pair{"head", kInk}, std::pair{"head-answer", kAnswerInk}, std::pair{"head-fail", kFailInk}})
        svg << "<marker id=\"" << id << "\" markerWidth=\"8\" markerHeight=\"8\" refX=\"7\" refY=\"4\" "
            << "orient=\"auto\" markerUnits=\"userSpaceOnUse\"><path d=\"M0,0 L8,4 L0,8 z\" fill=\"" << ink
            << "\"/></marker>";
    svg << "</defs>\n";
    return svg.str();
}

// One lane: its lifeline down to the bottom and its name's box on top.
std::string SequencePicture::LaneSvg(std::size_t lane, double height) const
{
    // Serves only to centre the name; the text is written by hand below, because the lane's own
    // box already is its background.
    Boxed name;
    name.size = kLaneSize;
    name.bold = true;
    name.text = lanes[lane];
    name.x = x[lane] - name.Width() / 2;
    name.baseline = kLaneTop + 17;
    const double boxLeft = x[lane] - width[lane] / 2;
    std::ostringstream svg;
    svg << "<g class=\"lane\" data-name=\"" << TextBox::Escape(lanes[lane]) << "\">"
        << "<line class=\"lifeline\" x1=\"" << TextBox::Number(x[lane]) << "\" y1=\""
        << TextBox::Number(kLaneTop + kLaneBoxHeight) << "\" x2=\"" << TextBox::Number(x[lane]) << "\" y2=\""
        << TextBox::Number(height - 10) << "\" stroke=\"#a0a0a0\" stroke-dasharray=\"4,3\"/>"
        << "<rect class=\"lane-box\" x=\"" << TextBox::Number(boxLeft) << "\" y=\""
        << TextBox::Number(kLaneTop) << "\" width=\"" << TextBox::Number(width[lane]) << "\" height=\""
        << TextBox::Number(kLaneBoxHeight) << "\" rx=\"4\" fill=\"#e8eef7\" stroke=\"" << kLaneInk << "\"/>"
        << "<text class=\"lane-name\" x=\"" << TextBox::Number(name.x) << "\" y=\""
        << TextBox::Number(name.baseline) << "\" font-size=\"" << TextBox::Number(kLaneSize)
        << "\" font-weight=\"bold\" fill=\"#1f3b63\">" << TextBox::Escape(lanes[lane]) << "</text></g>\n";
    return svg.str();
}

} // namespace RurazeDevkit
