#include "devkit/trace/SequenceDiagram.h"

#include "devkit/router/FeedRecord.h"
#include "devkit/trace/TextMetrics.h"
#include "framework/log/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace RurazeDevkit {

ZZ_LOG_UNIT("SequenceDiagram");

namespace {

// Sizes in pixels.
constexpr double kMargin = 24;
constexpr double kLaneTop = 64;
constexpr double kLaneBoxHeight = 26;
constexpr double kFirstRow = kLaneTop + kLaneBoxHeight + 14;
constexpr double kLabelSize = 11;
constexpr double kLaneSize = 12;
constexpr double kChipSize = 10;
constexpr double kHeadingSize = 12;
constexpr double kPad = 4;           // text to the edge of its box
constexpr double kLaneGap = 24;      // between neighbouring lane boxes
constexpr double kArrowRoom = 34;    // an arrow beyond its label: the gap to the sender and the head
constexpr double kWidestLabel = 380; // longer labels are cut
constexpr double kMessageRow = 34;
constexpr double kBroadcastRow = 50;
constexpr double kHeadingRow = 50;
constexpr double kDetailGap = 7; // before the grey tail of a text (SVG folds spaces, so an offset)

const char* const kInk = "#333333";
const char* const kAnswerInk = "#2e7d32";
const char* const kFailInk = "#c62828";
const char* const kStopInk = "#e65100";
const char* const kLaneInk = "#4a6fa5";

std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t')
                out += c;
        }
    }
    return out;
}

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string out = text;
    if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0)
        out.resize(out.size() - 2);
    return out;
}

// `text` cut at a character boundary, with "…", to at most `width`.
std::string Fitted(const std::string& text, double size, bool bold, double width)
{
    if (TextMetrics::Width(text, size, bold) <= width)
        return text;
    std::string cut = text;
    while (!cut.empty() && TextMetrics::Width(cut + "\xE2\x80\xA6", size, bold) > width) {
        cut.pop_back();
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80)
            cut.pop_back();
        if (!cut.empty() && static_cast<unsigned char>(cut.back()) >= 0xC0)
            cut.pop_back();
    }
    return cut + "\xE2\x80\xA6";
}

std::string Label(const Json::Value& package)
{
    std::string msgType = FeedRecord::Text(package, "MsgType");
    std::string text = FeedRecord::Text(package, "ReqType");
    std::string word = FeedRecord::Word(package);
    if (!word.empty())
        text += " " + word;
    if (msgType == "Response") {
        text = "\xE2\x86\xA9 " + text + " " + FeedRecord::Text(package, "Result");
        std::string code = FeedRecord::Text(package, "ErrCode");
        if (!code.empty())
            text += " " + code;
    }
    return text;
}

// One text on its background box.
struct Boxed
{
    double x = 0; // where the text starts (text-anchor start)
    double baseline = 0;
    double size = kLabelSize;
    bool bold = false;
    std::string text;
    std::string detail; // a grey tail
    std::string ink = kInk;
    std::string detailInk = "#8a8a8a";
    std::string extra; // more attributes of the text

    double Width() const
    {
        return TextMetrics::Width(text, size, bold) +
               (detail.empty() ? 0 : kDetailGap + TextMetrics::Width(detail, size, bold));
    }
    double Left() const { return x - kPad; }
    double Right() const { return x + Width() + kPad; }

    std::string Svg() const
    {
        const double top = baseline - size;
        const double height = size * 1.35;
        std::ostringstream out;
        out << "<rect class=\"box\" x=\"" << Number(Left()) << "\" y=\"" << Number(top) << "\" width=\""
            << Number(Width() + 2 * kPad) << "\" height=\"" << Number(height)
            << "\" fill=\"white\" fill-opacity=\"0.94\"/>"
            << "<text class=\"boxed\" x=\"" << Number(x) << "\" y=\"" << Number(baseline) << "\" font-size=\""
            << Number(size) << "\"" << (bold ? " font-weight=\"bold\"" : "") << " fill=\"" << ink << "\""
            << extra << ">" << Escape(text);
        if (!detail.empty())
            out << "<tspan dx=\"" << Number(kDetailGap) << "\" fill=\"" << detailInk << "\">"
                << Escape(detail) << "</tspan>";
        out << "</text>";
        return out.str();
    }
};

double LaneBoxWidth(const std::string& name)
{
    return std::max(96.0, TextMetrics::Width(name, kLaneSize, true) + 2 * kPad + 12);
}

} // namespace

struct SequenceDiagram::Layout
{
    std::vector<std::string> lanes;
    std::vector<double> x;     // lifeline of each lane
    std::vector<double> width; // lane box of each lane
    std::vector<std::string> labels;

    std::size_t Index(const std::string& name) const
    {
        return static_cast<std::size_t>(std::find(lanes.begin(), lanes.end(), name) - lanes.begin());
    }
};

SequenceDiagram::SequenceDiagram(std::string title) : m_title(std::move(title)) {}

std::string SequenceDiagram::LaneName(const std::string& name) const
{
    auto found = m_laneOfName.find(name);
    return found == m_laneOfName.end() ? name : found->second;
}

void SequenceDiagram::Add(const Json::Value& record)
{
    const std::string event = FeedRecord::Text(record, "Event");
    if (event == "Header") {
        std::string name = FeedRecord::Text(record, "ScenarioName");
        if (name.empty() && FeedRecord::Text(record, "Command") == "monitor")
            name = "ruraze monitor " + FeedRecord::Text(record, "Router");
        if (!name.empty())
            m_title = name;
    } else if (event == "Register") {
        // Names of one connection share its first name's lane.
        const std::string name = FeedRecord::Text(record, "Name");
        const std::string address = FeedRecord::Text(record, "Address");
        auto [first, added] = m_firstNameOfAddress.emplace(address, name);
        if (!added && !m_laneOfName.count(name))
            m_laneOfName[name] = first->second;
    } else if (event == "Unregister") {
        m_firstNameOfAddress.erase(FeedRecord::Text(record, "Address"));
    } else if (event == "Message") {
        Row row;
        const Json::Value& package = record["Package"];
        row.from = FeedRecord::Text(record, "From");
        row.text = Label(package);
        std::string sequence = FeedRecord::Text(package, "Sequence");
        if (!sequence.empty())
            row.detail = sequence;
        row.response = FeedRecord::Text(package, "MsgType") == "Response";
        row.dropped =
            record.isMember("Delivered") && record["Delivered"].isBool() && !record["Delivered"].asBool();
        for (const auto& to : record["To"])
            if (to.isString())
                row.to.push_back(to.asString());
        const std::string receiver = FeedRecord::Text(package, "Receiver");
        row.broadcast = receiver == "All" && !row.to.empty();
        if (row.broadcast)
            row.text = "All (" + std::to_string(row.to.size()) + "): " + row.text;
        if (row.dropped || row.to.empty())
            row.text +=
                " \xE2\x86\x92 " + receiver + " (dropped" +
                (FeedRecord::Text(record, "Note").empty() ? "" : ": " + FeedRecord::Text(record, "Note")) +
                ")";
        row.tooltip = row.from + " \xE2\x86\x92 " +
                      (row.to.empty()      ? receiver
                       : receiver == "All" ? "All"
                                           : row.to[0]) +
                      "\n" + FeedRecord::Compact(package);
        m_rows.push_back(std::move(row));
    } else if (event == "Step") {
        Row row;
        row.kind = RowKind::Heading;
        row.step = record["Index"].isIntegral() ? record["Index"].asInt() : 0;
        row.text = (row.step > 0 ? std::to_string(row.step) + ". " : std::string()) +
                   FeedRecord::Text(record, "Title");
        m_rows.push_back(std::move(row));
    } else if (event == "StepResult") {
        AddResult(record);
    } else if (event == "End") {
        const std::string outcome = FeedRecord::Text(record, "Outcome");
        if (outcome != "passed" && outcome != "failed")
            m_status = FeedRecord::Text(record, "Note").empty() ? outcome : FeedRecord::Text(record, "Note");
    }
}

void SequenceDiagram::AddResult(const Json::Value& record)
{
    const int step = record["Index"].isIntegral() ? record["Index"].asInt() : 0;
    const std::string verdict = FeedRecord::Text(record, "Verdict");
    for (auto row = m_rows.rbegin(); row != m_rows.rend(); ++row)
        if (row->kind == RowKind::Heading && row->step == step) {
            row->verdict = verdict;
            row->missing = record["Missing"].isArray() ? record["Missing"].size() : 0;
            break;
        }
    for (const auto& missing : record["Missing"]) {
        const Json::Value& expectation = missing["Expectation"];
        const Json::Value& nearest = missing["Nearest"]["Package"];
        Row row;
        row.kind = RowKind::Missing;
        row.from = FeedRecord::Text(expectation, "from");
        std::string to = FeedRecord::Text(expectation, "to");
        if (row.from.empty())
            row.from = FeedRecord::Text(nearest, "Sender");
        if (to.empty())
            to = FeedRecord::Text(nearest, "Receiver");
        row.from = LaneName(row.from);
        if (!to.empty() && to != "All")
            row.to.push_back(LaneName(to));
        // Short: what kind of message; the whole expectation is the tooltip.
        std::string what;
        for (const char* key : {"reqType", "word", "result"}) {
            const std::string part = FeedRecord::Text(expectation, key);
            if (!part.empty())
                what += (what.empty() ? "" : " ") + part;
        }
        if (FeedRecord::Text(expectation, "msgType") == "Response")
            what = "\xE2\x86\xA9 " + what;
        std::string differs;
        for (const auto& d : missing["Nearest"]["Differs"])
            differs += (differs.empty() ? "" : ", ") + FeedRecord::Text(d, "Field");
        row.text = "missing: " + (what.empty() ? std::string("a message") : what) +
                   (differs.empty() ? std::string() : " (nearest differs in " + differs + ")");
        row.tooltip = "expected, not seen: " + FeedRecord::Text(missing, "Text");
        if (nearest.isObject()) {
            row.tooltip += "\nnearest: " + FeedRecord::Compact(nearest);
            for (const auto& differs : missing["Nearest"]["Differs"])
                row.tooltip += "\n  " + FeedRecord::Text(differs, "Field") + ": wanted " +
                               FeedRecord::Text(differs, "Wanted") + ", saw " +
                               FeedRecord::Text(differs, "Seen");
        }
        if (row.from.empty() && !row.to.empty())
            row.from = row.to.front();
        if (row.from.empty())
            continue; // nothing to place it by; its step's heading counts it
        m_rows.push_back(std::move(row));
    }
}

void SequenceDiagram::AddHeading(const std::string& text)
{
    Row row;
    row.kind = RowKind::Heading;
    row.text = text;
    m_rows.push_back(std::move(row));
}

std::vector<std::string> SequenceDiagram::Lanes() const
{
    std::vector<std::string> lanes;
    auto add = [&lanes](const std::string& name) {
        if (!name.empty() && std::find(lanes.begin(), lanes.end(), name) == lanes.end())
            lanes.push_back(name);
    };
    for (const Row& row : m_rows) {
        if (row.kind == RowKind::Heading)
            continue;
        add(row.from);
        for (const auto& to : row.to)
            add(to);
    }
    return lanes;
}

std::size_t SequenceDiagram::MessageCount() const
{
    return static_cast<std::size_t>(
        std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.kind == RowKind::Message; }));
}

std::string SequenceDiagram::Render() const
{
    Layout layout;
    layout.lanes = Lanes();
    const std::size_t laneCount = layout.lanes.size();
    for (const auto& name : layout.lanes)
        layout.width.push_back(LaneBoxWidth(name));

    // The labels as drawn, cut to the widest gap.
    for (const Row& row : m_rows) {
        // A heading has the picture's width; only arrow labels are cut.
        layout.labels.push_back(
            row.kind == RowKind::Heading
                ? row.text
                : Fitted(row.text, kLabelSize, false,
                         kWidestLabel - kDetailGap - TextMetrics::Width(row.detail, kLabelSize, false)));
    }

    // Lifelines left to right: far enough from the one before for both lane
    // boxes, and from every lane an arrow comes from or goes to for its label.
    layout.x.assign(laneCount, 0);
    for (std::size_t i = 0; i < laneCount; ++i) {
        layout.x[i] = i == 0 ? kMargin + layout.width[0] / 2
                             : layout.x[i - 1] + (layout.width[i - 1] + layout.width[i]) / 2 + kLaneGap;
        for (std::size_t r = 0; r < m_rows.size(); ++r) {
            const Row& row = m_rows[r];
            if (row.kind == RowKind::Heading || row.broadcast || row.to.size() != 1 || row.dropped)
                continue;
            const std::size_t a = layout.Index(row.from);
            const std::size_t b = layout.Index(row.to.front());
            if (a == b || std::max(a, b) != i)
                continue;
            const double label = TextMetrics::Width(layout.labels[r], kLabelSize, false) + kDetailGap +
                                 TextMetrics::Width(row.detail, kLabelSize, false) + 2 * kPad;
            layout.x[i] = std::max(layout.x[i], layout.x[std::min(a, b)] + label + kArrowRoom);
        }
    }

    auto laneX = [&layout](const std::string& name) {
        const std::size_t index = layout.Index(name);
        return index < layout.x.size() ? layout.x[index] : kMargin;
    };

    // Rows top to bottom; their drawings and how far right they reach.
    std::ostringstream rows;
    double y = kFirstRow;
    double right = laneCount == 0 ? kMargin + 200 : layout.x.back() + layout.width.back() / 2;
    std::size_t steps = 0;
    std::size_t failed = 0;
    std::size_t passed = 0;
    std::size_t stopped = 0;
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        const Row& row = m_rows[r];
        if (row.kind == RowKind::Heading) {
            steps += row.step > 0 ? 1 : 0;
            failed += row.verdict == "failed" ? 1 : 0;
            passed += row.verdict == "passed" ? 1 : 0;
            stopped += row.verdict == "interrupted" ? 1 : 0;
            const char* ink = row.verdict == "failed"        ? kFailInk
                              : row.verdict == "interrupted" ? kStopInk
                                                             : kLaneInk;
            Boxed heading;
            heading.x = kMargin;
            heading.baseline = y + 20;
            heading.size = kHeadingSize;
            heading.bold = true;
            heading.ink = ink;
            heading.detailInk = ink;
            heading.text = layout.labels[r];
            if (row.verdict == "failed")
                heading.detail = "\xE2\x9C\x97 FAILED, " + std::to_string(row.missing) + " missing";
            else if (row.verdict == "interrupted")
                heading.detail = "interrupted";
            rows << "<g class=\"heading\""
                 << (row.step > 0 ? " data-step=\"" + std::to_string(row.step) + "\"" : "")
                 << (row.verdict.empty() ? "" : " data-verdict=\"" + row.verdict + "\"") << ">"
                 << "<line x1=\"" << Number(kMargin / 2) << "\" y1=\"" << Number(y + 4)
                 << "\" x2=\"@RIGHT@\" y2=\"" << Number(y + 4) << "\" stroke=\"" << ink
                 << "\" stroke-opacity=\"0.5\"/>" << heading.Svg();
            right = std::max(right, heading.Right());
            for (std::size_t i = 0; i < laneCount; ++i) {
                Boxed chip;
                chip.size = kChipSize;
                chip.text = layout.lanes[i];
                chip.ink = kLaneInk;
                chip.x = layout.x[i] - chip.Width() / 2;
                chip.baseline = y + 41;
                rows << "<g class=\"chip\">" << chip.Svg() << "</g>";
            }
            rows << "</g>\n";
            y += kHeadingRow;
            continue;
        }

        const bool missing = row.kind == RowKind::Missing;
        const char* ink = missing || row.dropped ? kFailInk : row.response ? kAnswerInk : kInk;
        const char* head = missing || row.dropped ? "url(#head-fail)"
                           : row.response         ? "url(#head-answer)"
                                                  : "url(#head)";
        const std::string dash = missing        ? " stroke-dasharray=\"6,4\""
                                 : row.response ? " stroke-dasharray=\"5,3\""
                                                : "";
        const double x1 = laneX(row.from);
        Boxed label;
        label.text = layout.labels[r];
        label.detail = row.detail;
        label.ink = ink;
        label.baseline = y + 16;
        rows << "<g class=\"" << (missing ? "missing" : "message") << "\""
             << (row.broadcast ? " data-kind=\"broadcast\""
                 : row.dropped ? " data-kind=\"dropped\""
                               : "")
             << " data-from=\"" << Escape(row.from) << "\"><title>" << Escape(row.tooltip) << "</title>";
        const double arrowY = y + 24;
        if (row.broadcast) {
            // One fan: from the sender down to a bar over every receiver, a
            // head on each receiver's lifeline.
            double reachRight = x1;
            double reachLeft = x1;
            for (const auto& to : row.to) {
                reachRight = std::max(reachRight, laneX(to));
                reachLeft = std::min(reachLeft, laneX(to));
            }
            const double barY = arrowY + 6;
            const double headY = barY + 14;
            rows << "<circle cx=\"" << Number(x1) << "\" cy=\"" << Number(arrowY) << "\" r=\"3\" fill=\""
                 << ink << "\"/><path class=\"fan\" d=\"M" << Number(x1) << "," << Number(arrowY) << " V"
                 << Number(barY) << " M" << Number(reachLeft) << "," << Number(barY) << " H"
                 << Number(reachRight) << "\" fill=\"none\" stroke=\"" << ink << "\" stroke-width=\"1.5\"/>";
            for (const auto& to : row.to) {
                const double x2 = laneX(to);
                rows << "<line class=\"head\" x1=\"" << Number(x2) << "\" y1=\"" << Number(barY) << "\" x2=\""
                     << Number(x2) << "\" y2=\"" << Number(headY) << "\" stroke=\"" << ink
                     << "\" stroke-width=\"1.5\""
                     << " marker-end=\"" << head << "\"/>";
            }
            label.x = reachRight > x1 ? x1 + 8 : x1 - 8 - label.Width();
            if (reachRight <= x1 && reachLeft >= x1)
                label.x = x1 + 8;
            y += kBroadcastRow;
        } else if (row.to.empty() || row.dropped) {
            const double x2 = x1 + 44;
            rows << "<line x1=\"" << Number(x1) << "\" y1=\"" << Number(arrowY) << "\" x2=\"" << Number(x2)
                 << "\" y2=\"" << Number(arrowY) << "\" stroke=\"" << ink << "\"" << dash << "/>"
                 << "<path d=\"M" << Number(x2 - 4) << "," << Number(arrowY - 4) << " L" << Number(x2 + 4)
                 << "," << Number(arrowY + 4) << " M" << Number(x2 - 4) << "," << Number(arrowY + 4) << " L"
                 << Number(x2 + 4) << "," << Number(arrowY - 4) << "\" stroke=\"" << ink << "\"/>";
            label.x = x2 + 10;
            label.baseline = arrowY + 4;
            y += kMessageRow;
        } else if (laneX(row.to.front()) == x1) {
            rows << "<path d=\"M" << Number(x1) << "," << Number(arrowY - 4)
                 << " h26 v10 h-22\" fill=\"none\" stroke=\"" << ink << "\"" << dash << " marker-end=\""
                 << head << "\"/>";
            label.x = x1 + 34;
            label.baseline = arrowY + 5;
            y += kMessageRow;
        } else {
            const double x2 = laneX(row.to.front());
            rows << "<line x1=\"" << Number(x1) << "\" y1=\"" << Number(arrowY) << "\" x2=\""
                 << Number(x2 + (x2 > x1 ? -3 : 3)) << "\" y2=\"" << Number(arrowY) << "\" stroke=\"" << ink
                 << "\"" << dash << " marker-end=\"" << head << "\"/>";
            // Beside the sender, over its own arrow.
            label.x = x2 > x1 ? x1 + 8 : x1 - 8 - label.Width();
            y += kMessageRow;
        }
        rows << label.Svg() << "</g>\n";
        right = std::max(right, label.Right());
    }

    const double width = std::ceil(right + kMargin);
    const double height = std::ceil(y + 24);
    std::string subtitle;
    if (steps > 0)
        subtitle = std::to_string(steps) + " steps, " + std::to_string(passed) + " passed" +
                   (failed > 0 ? ", " + std::to_string(failed) + " failed" : std::string()) +
                   (stopped > 0 ? ", " + std::to_string(stopped) + " interrupted" : std::string());
    else
        subtitle = std::to_string(MessageCount()) + " messages";

    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Number(width) << "\" height=\""
        << Number(height) << "\" viewBox=\"0 0 " << Number(width) << " " << Number(height)
        << "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"11\">\n<defs>";
    for (const auto& [id, ink] :
         {std::pair{"head", kInk}, std::pair{"head-answer", kAnswerInk}, std::pair{"head-fail", kFailInk}})
        svg << "<marker id=\"" << id << "\" markerWidth=\"8\" markerHeight=\"8\" refX=\"7\" refY=\"4\" "
            << "orient=\"auto\" markerUnits=\"userSpaceOnUse\"><path d=\"M0,0 L8,4 L0,8 z\" fill=\"" << ink
            << "\"/></marker>";
    svg << "</defs>\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text class=\"title\" x=\"" << Number(kMargin)
        << "\" y=\"26\" font-size=\"16\" font-weight=\"bold\">" << Escape(m_title) << "</text>\n"
        << "<text class=\"subtitle\" x=\"" << Number(kMargin) << "\" y=\"46\" fill=\"#555555\">"
        << Escape(subtitle);
    if (!m_status.empty())
        svg << "<tspan class=\"status\" dx=\"10\" fill=\"" << kFailInk << "\" font-weight=\"bold\">"
            << Escape(m_status) << "</tspan>";
    svg << "</text>\n";
    for (std::size_t i = 0; i < laneCount; ++i) {
        Boxed name;
        name.size = kLaneSize;
        name.bold = true;
        name.text = layout.lanes[i];
        name.x = layout.x[i] - name.Width() / 2;
        name.baseline = kLaneTop + 17;
        const double boxLeft = layout.x[i] - layout.width[i] / 2;
        svg << "<g class=\"lane\" data-name=\"" << Escape(layout.lanes[i]) << "\">"
            << "<line class=\"lifeline\" x1=\"" << Number(layout.x[i]) << "\" y1=\""
            << Number(kLaneTop + kLaneBoxHeight) << "\" x2=\"" << Number(layout.x[i]) << "\" y2=\""
            << Number(height - 10) << "\" stroke=\"#a0a0a0\" stroke-dasharray=\"4,3\"/>"
            << "<rect class=\"lane-box\" x=\"" << Number(boxLeft) << "\" y=\"" << Number(kLaneTop)
            << "\" width=\"" << Number(layout.width[i]) << "\" height=\"" << Number(kLaneBoxHeight)
            << "\" rx=\"4\" fill=\"#e8eef7\" stroke=\"" << kLaneInk << "\"/>"
            << "<text class=\"lane-name\" x=\"" << Number(name.x) << "\" y=\"" << Number(name.baseline)
            << "\" font-size=\"" << Number(kLaneSize) << "\" font-weight=\"bold\" fill=\"#1f3b63\">"
            << Escape(layout.lanes[i]) << "</text></g>\n";
    }
    std::string body = rows.str();
    const std::string rightText = Number(width - kMargin / 2);
    for (std::size_t at = body.find("@RIGHT@"); at != std::string::npos; at = body.find("@RIGHT@", at))
        body.replace(at, 7, rightText);
    svg << body << "</svg>\n";
    return svg.str();
}

bool SequenceDiagram::WriteTo(const std::string& path, std::string* error) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << Render();
    out.close();
    if (!out) {
        if (error)
            *error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

} // namespace RurazeDevkit
