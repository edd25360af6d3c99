/*
 * Turns trace records into a flat list of rows and hands a filtered copy of that list to
 * SequencePicture for drawing. Add sorts records by their event; the step handler leaves the
 * current step and its start time behind, and later messages are stamped with both, so records
 * have to arrive in trace order. Register records build the map from a connection's further names
 * to its first, which lane filters and missed messages look names up in. The const queries work on
 * the rows gathered so far, so a picture can be drawn before the trace ends.
 */
#include "devkit/trace/SequenceDiagram.h"

#include "devkit/router/FeedRecord.h"
#include "devkit/trace/SequencePicture.h"
#include "framework/log/Log.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace RurazeDevkit {

ZZ_LOG_UNIT("SequenceDiagram");

namespace {

// A request reads "ReqType word"; a response gets a leading sign and its result, then the error
// code when there is one. An empty word adds no blank.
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

// Milliseconds since the epoch of a trace time, "2026-12-23T18:30:01.123Z";
// nothing for any other text.
std::optional<long long> TimeOf(const std::string& text)
{
    // The fields are year, month, day, hour, minute, second and millisecond, each with its offset
    // and digit count.
    int field[7] = {};
    const std::size_t at[7] = {0, 5, 8, 11, 14, 17, 20};
    const std::size_t length[7] = {4, 2, 2, 2, 2, 2, 3};
    // The length test comes first: it keeps the fixed offsets here and in the loop inside the
    // text.
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.' || text[23] != 'Z')
        return std::nullopt;
    for (int i = 0; i < 7; ++i) {
        const char* begin = text.data() + at[i];
        auto [end, ec] = std::from_chars(begin, begin + length[i], field[i]);
        // A field has to be used up to its last character; "1x" would otherwise parse as 1.
        if (ec != std::errc() || end != begin + length[i])
            return std::nullopt;
    }
    const std::chrono::year_month_day day{std::chrono::year(field[0]),
                                          std::chrono::month(static_cast<unsigned>(field[1])),
                                          std::chrono::day(static_cast<unsigned>(field[2]))};
    // Turns away dates whose digits parse but which no calendar has, such as 30 February.
    if (!day.ok())
        return std::nullopt;
    const long long days = std::chrono::sys_days(day).time_since_epoch().count();
    // For "1970-01-02T00:00:01.500Z" `days` is 1: 24 hours are 1440 minutes, times 60000 is
    // 86400000, plus 1500 gives 86401500.
    return ((days * 24 + field[3]) * 60 + field[4]) * 60000LL + field[5] * 1000LL + field[6];
}

} // namespace

SequenceDiagram::SequenceDiagram(std::string title) : m_title(std::move(title)) {}

std::string SequenceDiagram::LaneName(const std::string& name) const
{
    // A connection's first name is not in the map and so stands for itself, as does a name that
    // was never registered.
    auto found = m_laneOfName.find(name);
    return found == m_laneOfName.end() ? name : found->second;
}

void SequenceDiagram::Add(const Json::Value& record)
{
    const std::string event = FeedRecord::Text(record, "Event");
    if (event == "Header") {
        // A monitor trace without a scenario name is titled by its router; when neither gives a
        // name, the constructor's title stays.
        std::string name = FeedRecord::Text(record, "ScenarioName");
        if (name.empty() && FeedRecord::Text(record, "Command") == "monitor")
            name = "ruraze monitor " + FeedRecord::Text(record, "Router");
        if (!name.empty())
            m_title = name;
    } else if (event == "Register") {
        // Names of one connection share its first name's lane.
        const std::string name = FeedRecord::Text(record, "Name");
        const std::string address = FeedRecord::Text(record, "Address");
        // The first name at an address claims it. After A and then B register at one address,
        // emplace fails for B and hands back A's entry, so B maps to A. A name that has a lane
        // already keeps it.
        auto [first, added] = m_firstNameOfAddress.emplace(address, name);
        if (!added && !m_laneOfName.count(name))
            m_laneOfName[name] = first->second;
    } else if (event == "Unregister") {
        // Frees the address, so that the next name registered there starts a group of its own.
        // `m_laneOfName` is left alone, since rows and filters may still use the old names.
        m_firstNameOfAddress.erase(FeedRecord::Text(record, "Address"));
    } else if (event == "Message") {
        AddMessage(record);
    } else if (event == "Step") {
        AddStep(record);
    } else if (event == "StepResult") {
        AddResult(record);
    } else if (event == "End") {
        const std::string outcome = FeedRecord::Text(record, "Outcome");
        // A passed or failed run needs no status, as the headings show the verdicts. For other
        // outcomes the note is preferred to the bare outcome word.
        if (outcome != "passed" && outcome != "failed")
            m_status = FeedRecord::Text(record, "Note").empty() ? outcome : FeedRecord::Text(record, "Note");
    }
}

void SequenceDiagram::AddStep(const Json::Value& record)
{
    DiagramRow row;
    row.kind = DiagramRow::Kind::Heading;
    // Without a whole-number index the step is 0: its heading gets no number and Steps() leaves it
    // out.
    row.step = record["Index"].isIntegral() ? record["Index"].asInt() : 0;
    row.text =
        (row.step > 0 ? std::to_string(row.step) + ". " : std::string()) + FeedRecord::Text(record, "Title");
    // Later messages take their step and their zero time from here. A time that can't be read
    // clears `m_since`, and the next message with a readable time becomes the zero instead.
    m_step = row.step;
    m_since = TimeOf(FeedRecord::Text(record, "Time"));
    m_rows.push_back(std::move(row));
}

void SequenceDiagram::AddMessage(const Json::Value& record)
{
    DiagramRow row;
    row.step = m_step;
    if (auto time = TimeOf(FeedRecord::Text(record, "Time"))) {
        // Before the first step there is no start time, so the first timed message shows "+0 ms"
        // and later ones count from it. A message 123 ms after the start shows "+123 ms".
        if (!m_since)
            m_since = time;
        row.time = "+" + std::to_string(*time - *m_since) + " ms";
    }
    const Json::Value& package = record["Package"];
    row.from = FeedRecord::Text(record, "From");
    row.text = Label(package);
    std::string sequence = FeedRecord::Text(package, "Sequence");
    if (!sequence.empty())
        row.detail = sequence;
    row.response = FeedRecord::Text(package, "MsgType") == "Response";
    // Only an explicit false counts as dropped; a record without the member is taken as delivered.
    row.dropped =
        record.isMember("Delivered") && record["Delivered"].isBool() && !record["Delivered"].asBool();
    for (const auto& to : record["To"])
        if (to.isString())
            row.to.push_back(to.asString());
    const std::string receiver = FeedRecord::Text(package, "Receiver");
    // A message to "All" that reached nobody is no fan: it falls through to the dropped text
    // below.
    row.broadcast = receiver == "All" && !row.to.empty();
    if (row.broadcast)
        row.text = "All (" + std::to_string(row.to.size()) + "): " + row.text;
    if (row.dropped || row.to.empty())
        row.text +=
            " \xE2\x86\x92 " + receiver + " (dropped" +
            (FeedRecord::Text(record, "Note").empty() ? "" : ": " + FeedRecord::Text(record, "Note")) + ")";
    // The tooltip names one target: the addressed receiver when nobody took the message, "All", or
    // the first of those who did.
    row.tooltip = row.from + " \xE2\x86\x92 " +
                  (row.to.empty()      ? receiver
                   : receiver == "All" ? "All"
                                       : row.to[0]) +
                  "\n" + FeedRecord::Compact(package);
    m_rows.push_back(std::move(row));
}

void SequenceDiagram::AddResult(const Json::Value& record)
{
    const int step = record["Index"].isIntegral() ? record["Index"].asInt() : 0;
    const std::string verdict = FeedRecord::Text(record, "Verdict");
    // Searched from the end, so that a step index used twice marks its latest heading. Headings
    // from AddHeading have step 0.
    for (auto row = m_rows.rbegin(); row != m_rows.rend(); ++row)
        if (row->kind == DiagramRow::Kind::Heading && row->step == step) {
            row->verdict = verdict;
            row->missing = record["Missing"].isArray() ? record["Missing"].size() : 0;
            break;
        }
    // Reading an absent member of a const Json::Value gives null, which loops zero times and can
    // be indexed again. A result without "Missing" or "Nearest" therefore needs no check of its
    // own.
    for (const auto& missing : record["Missing"]) {
        const Json::Value& expectation = missing["Expectation"];
        const Json::Value& nearest = missing["Nearest"]["Package"];
        DiagramRow row;
        row.kind = DiagramRow::Kind::Missing;
        row.step = step;
        row.from = FeedRecord::Text(expectation, "from");
        std::string to = FeedRecord::Text(expectation, "to");
        // An expectation may leave out who sends or receives; the nearest message then supplies
        // the lane.
        if (row.from.empty())
            row.from = FeedRecord::Text(nearest, "Sender");
        if (to.empty())
            to = FeedRecord::Text(nearest, "Receiver");
        // Expectations may use any name of a connection, and the row has to land in the lane of
        // its first name.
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
        // Gives, for instance, "missing: Event Click (nearest differs in word, result)", or
        // "missing: a message" when the expectation names none of the three keys.
        row.text = "missing: " + (what.empty() ? std::string("a message") : what) +
                   (differs.empty() ? std::string() : " (nearest differs in " + differs + ")");
        row.tooltip = "expected, not seen: " + FeedRecord::Text(missing, "Text");
        if (nearest.isObject()) {
            row.tooltip += "\nnearest: " + FeedRecord::Compact(nearest);
            for (const auto& differs : missing["Nearest"]["Differs"]) {
                row.reasons.push_back(FeedRecord::Text(differs, "Field") + ": wanted " +
                                      FeedRecord::Text(differs, "Wanted") + ", saw " +
                                      FeedRecord::Text(differs, "Seen"));
                row.tooltip += "\n  " + row.reasons.back();
            }
        }
        // With only the receiver known, the row starts and ends in the receiver's lane and is
        // drawn as a hook there.
        if (row.from.empty() && !row.to.empty())
            row.from = row.to.front();
        if (row.from.empty())
            continue; // nothing to place it by; its step's heading counts it
        m_rows.push_back(std::move(row));
    }
}

void SequenceDiagram::AddHeading(const std::string& text)
{
    // The row keeps step 0 and `m_step` is untouched: messages after it still belong to the step
    // before, and a part limited to certain steps leaves this heading out.
    DiagramRow row;
    row.kind = DiagramRow::Kind::Heading;
    row.text = text;
    m_rows.push_back(std::move(row));
}

std::vector<std::string> SequenceDiagram::Lanes() const
{
    return LanesOf(m_rows);
}

std::vector<std::string> SequenceDiagram::Lanes(const Part& part) const
{
    return LanesOf(RowsOf(part));
}

std::vector<std::string> SequenceDiagram::LanesOf(const std::vector<DiagramRow>& rows)
{
    std::vector<std::string> lanes;
    // An arrow's sender comes before its receivers, which settles the order from left to right.
    // Empty names get no lane.
    auto add = [&lanes](const std::string& name) {
        if (!name.empty() && std::find(lanes.begin(), lanes.end(), name) == lanes.end())
            lanes.push_back(name);
    };
    for (const DiagramRow& row : rows) {
        if (row.kind == DiagramRow::Kind::Heading)
            continue;
        add(row.from);
        for (const auto& to : row.to)
            add(to);
    }
    return lanes;
}

std::size_t SequenceDiagram::MessageCount() const
{
    return MessageCount(Part());
}

std::size_t SequenceDiagram::MessageCount(const Part& part) const
{
    const auto rows = RowsOf(part);
    // Missed messages are rows too, but are not counted, as they were not sent.
    return static_cast<std::size_t>(std::count_if(
        rows.begin(), rows.end(), [](const DiagramRow& r) { return r.kind == DiagramRow::Kind::Message; }));
}

std::vector<DiagramRow> SequenceDiagram::RowsOf(const Part& part) const
{
    const std::string lane = part.app.empty() ? std::string() : LaneName(part.app);
    std::vector<DiagramRow> rows;
    for (const DiagramRow& row : m_rows) {
        // `lastStep` counts only when `firstStep` is above 0: 2 and 3 keep the rows of steps 2 and
        // 3, while 0 keeps all rows whatever `lastStep` says.
        if (part.firstStep > 0 && (row.step < part.firstStep || row.step > part.lastStep))
            continue;
        // Headings pass the lane filter, so a step in which the application took no part still
        // shows with its verdict.
        if (!lane.empty() && row.kind != DiagramRow::Kind::Heading && row.from != lane &&
            std::find(row.to.begin(), row.to.end(), lane) == row.to.end())
            continue;
        rows.push_back(row);
    }
    return rows;
}

std::string SequenceDiagram::Render() const
{
    // Height 0 asks for one page; front() relies on Draw returning at least one document.
    return Pages(Part(), 0).front();
}

std::vector<std::string> SequenceDiagram::Pages(const Part& part, double pageHeight) const
{
    const auto rows = RowsOf(part);
    const std::size_t messages = static_cast<std::size_t>(std::count_if(
        rows.begin(), rows.end(), [](const DiagramRow& r) { return r.kind == DiagramRow::Kind::Message; }));
    // The lanes come from the filtered rows, so a part shows no lane that none of its arrows
    // touches.
    return SequencePicture::Draw(rows, LanesOf(rows), m_title, m_status, messages, pageHeight);
}

std::vector<int> SequenceDiagram::Steps() const
{
    std::vector<int> steps;
    for (const DiagramRow& row : m_rows)
        if (row.kind == DiagramRow::Kind::Heading && row.step > 0)
            steps.push_back(row.step);
    return steps;
}

std::vector<std::string> SequenceDiagram::Names() const
{
    // Lanes come first in drawing order, then the other names in the map's sorted order, without
    // duplicates.
    std::vector<std::string> names = Lanes();
    for (const auto& [name, lane] : m_laneOfName)
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    return names;
}

bool SequenceDiagram::WriteTo(const std::string& path, std::string* error) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << Render();
    // Closed before the test, so that an error while flushing the last buffered bytes is reported
    // as well.
    out.close();
    if (!out) {
        if (error)
            *error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

} // namespace RurazeDevkit
