/*
 * Collects routed messages and headings as rows and draws them as one SVG text. Add and AddHeading
 * append to m_rows in call order, and Add also gives each name it meets a lane in m_lanes. Render
 * changes nothing and works out all positions from the lane and row indexes, so it can be called
 * at any point and again after more rows. WriteTo puts the same text into a file.
 */
#include "devkit/ruraze/SequenceDiagram.h"

#include "devkit/ruraze/FeedRecord.h"
#include "framework/log/Log.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace RurazeDevkit {

ZZ_LOG_UNIT("SequenceDiagram");

namespace {

// Sizes in SVG user units. Lanes start at kMargin, and rows follow below kTop at steps of
// kRowHeight.
constexpr int kLaneWidth = 170;
constexpr int kMargin = 40;
constexpr int kTop = 90;
constexpr int kRowHeight = 30;

// Makes text fit for both element content and double-quoted attributes. Control characters other
// than tab are dropped, line breaks included, so a label stays on one line.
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
            // Without the cast, the bytes of multi-byte UTF-8 characters would be negative where
            // char is signed, and would be dropped.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                out += c;
        }
    }
    return out;
}

// Gives the middle of a lane: lane 0 is at 40 + 0 + 85 = 125, lane 1 at 40 + 170 + 85 = 295.
int LaneX(std::size_t lane)
{
    return kMargin + static_cast<int>(lane) * kLaneWidth + kLaneWidth / 2;
}

std::string Label(const Json::Value& package)
{
    std::string msgType = FeedRecord::Text(package, "MsgType");
    std::string text = FeedRecord::Text(package, "ReqType");
    std::string word = FeedRecord::Word(package);
    if (!word.empty())
        text += " " + word;
    if (msgType == "Response")
        text = "\xE2\x86\xA9 " + text + " " + FeedRecord::Text(package, "Result");
    return text;
}

} // namespace

SequenceDiagram::SequenceDiagram(std::string title) : m_title(std::move(title)) {}

// Finds the lane of a name or appends a new one. Lanes are never removed or reordered, so an index
// stays valid.
std::size_t SequenceDiagram::LaneOf(const std::string& name)
{
    auto found = std::find(m_lanes.begin(), m_lanes.end(), name);
    if (found != m_lanes.end())
        return static_cast<std::size_t>(found - m_lanes.begin());
    m_lanes.push_back(name);
    return m_lanes.size() - 1;
}

void SequenceDiagram::Add(const Json::Value& record)
{
    if (FeedRecord::Text(record, "Event") != "Message")
        return;
    Row row;
    const Json::Value& package = record["Package"];
    row.from = FeedRecord::Text(record, "From");
    row.text = Label(package);
    row.response = FeedRecord::Text(package, "MsgType") == "Response";
    // A record without "Delivered" counts as delivered.
    row.dropped = record.isMember("Delivered") && !record["Delivered"].asBool();
    // Called for its side effect: Render is const and can only look lanes up, so each name must
    // have its lane by now. The sender comes first, which puts a new sender to the left of its new
    // receivers.
    LaneOf(row.from);
    for (const auto& to : record["To"]) {
        row.to.push_back(to.asString());
        LaneOf(to.asString());
    }
    // The addressed name of a dropped message gets no lane from this record, so the label has to
    // carry it.
    if (row.dropped)
        row.text += " \xE2\x86\x92 " + FeedRecord::Text(package, "Receiver") + " (dropped)";
    m_rows.push_back(row);
}

// Headings share m_rows with the messages, which is what keeps them in place between the arrows.
void SequenceDiagram::AddHeading(const std::string& text)
{
    Row row;
    row.heading = true;
    row.text = text;
    m_rows.push_back(row);
}

std::size_t SequenceDiagram::MessageCount() const
{
    return static_cast<std::size_t>(
        std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return !r.heading; }));
}

std::string SequenceDiagram::Render() const
{
    // An empty diagram is still drawn one lane wide: 2 * 40 + 170 = 250.
    int lanes = static_cast<int>(std::max<std::size_t>(m_lanes.size(), 1));
    int width = kMargin * 2 + lanes * kLaneWidth;
    // With three rows this is 90 + 3 * 30 + 60 = 240. The lane lines then end at 210, which is 30
    // below the last row at 180.
    int height = kTop + static_cast<int>(m_rows.size()) * kRowHeight + 60;
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height
        << "\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"11\">\n"
        << "<defs><marker id=\"head\" markerWidth=\"8\" markerHeight=\"8\" refX=\"7\" refY=\"4\" "
           "orient=\"auto\">"
        << "<path d=\"M0,0 L8,4 L0,8 z\" fill=\"#333\"/></marker></defs>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << kMargin << "\" y=\"24\" font-size=\"15\" font-weight=\"bold\">" << Escape(m_title)
        << "</text>\n";
    int bottom = height - 30;
    for (std::size_t i = 0; i < m_lanes.size(); ++i) {
        int x = LaneX(i);
        svg << "<g class=\"lane\" data-name=\"" << Escape(m_lanes[i]) << "\">"
            << "<rect x=\"" << x - kLaneWidth / 2 + 6 << "\" y=\"40\" width=\"" << kLaneWidth - 12
            << "\" height=\"28\" rx=\"4\" fill=\"#e8eef7\" stroke=\"#4a6fa5\"/>"
            << "<text x=\"" << x << "\" y=\"58\" text-anchor=\"middle\" font-weight=\"bold\">"
            << Escape(m_lanes[i]) << "</text>"
            << "<line x1=\"" << x << "\" y1=\"68\" x2=\"" << x << "\" y2=\"" << bottom
            << "\" stroke=\"#999\" stroke-dasharray=\"4,3\"/></g>\n";
    }
    int y = kTop;
    for (const Row& row : m_rows) {
        // Moves down before drawing, so the first row sits at 120, clear of the lane boxes. A
        // heading takes up a full row too.
        y += kRowHeight;
        if (row.heading) {
            svg << "<g class=\"heading\"><line x1=\"" << kMargin / 2 << "\" y1=\"" << y - 8 << "\" x2=\""
                << width - kMargin / 2 << "\" y2=\"" << y - 8 << "\" stroke=\"#c9d3e0\"/>"
                << "<text x=\"" << kMargin / 2 << "\" y=\"" << y + 6
                << "\" font-style=\"italic\" fill=\"#4a6fa5\">" << Escape(row.text) << "</text></g>\n";
            continue;
        }
        // Relies on Add having made the lane; an unknown name would give an index one past the
        // last lane.
        auto laneIndex = [this](const std::string& name) {
            return static_cast<std::size_t>(std::find(m_lanes.begin(), m_lanes.end(), name) -
                                            m_lanes.begin());
        };
        int x1 = LaneX(laneIndex(row.from));
        // Dropped wins over response, so a lost answer is drawn in the dropped colour.
        const char* colour = row.dropped ? "#c0392b" : row.response ? "#2e7d32" : "#333";
        svg << "<g class=\"message\">";
        // The line ends in a cross half a lane to the right. This also covers a broadcast that
        // reached nobody, which has no receivers though it was not dropped.
        if (row.dropped || row.to.empty()) {
            int x2 = x1 + kLaneWidth / 2;
            svg << "<line x1=\"" << x1 << "\" y1=\"" << y << "\" x2=\"" << x2 << "\" y2=\"" << y
                << "\" stroke=\"" << colour << "\"/>"
                << "<path d=\"M" << x2 - 4 << "," << y - 4 << " L" << x2 + 4 << "," << y + 4 << " M" << x2 - 4
                << "," << y + 4 << " L" << x2 + 4 << "," << y - 4 << "\" stroke=\"" << colour << "\"/>";
        }
        for (const auto& to : row.to) {
            int x2 = LaneX(laneIndex(to));
            if (x2 == x1)
                x2 += 12; // to itself: a short hook
            int shorten = x2 > x1 ? -4 : 4;
            svg << "<line x1=\"" << x1 << "\" y1=\"" << y << "\" x2=\"" << x2 + shorten << "\" y2=\"" << y
                << "\" stroke=\"" << colour << "\"" << (row.response ? " stroke-dasharray=\"5,3\"" : "")
                << " marker-end=\"url(#head)\"/>";
        }
        int labelX = x1 + 6;
        // A single arrow has its label at its left end, whichever way it points: from 295 to 125
        // the text starts at 131. Otherwise the label stays beside the sender.
        if (row.to.size() == 1 && !row.dropped) {
            int x2 = LaneX(laneIndex(row.to.front()));
            labelX = std::min(x1, x2) + 6;
        }
        svg << "<text x=\"" << labelX << "\" y=\"" << y - 4 << "\" fill=\"" << colour << "\">"
            << Escape(row.text) << "</text></g>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}

bool SequenceDiagram::WriteTo(const std::string& path, std::string* error) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // When the file could not be opened, the stream is already in a failed state, this writes
    // nothing, and the test below reports it. Here error may be null.
    out << Render();
    if (!out) {
        if (error)
            *error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

} // namespace RurazeDevkit
