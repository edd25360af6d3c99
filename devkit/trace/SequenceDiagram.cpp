/*
 * Turns the records of a trace, fed one by one to Add, into rows of a sequence diagram, and hands
 * a chosen part of them to SequencePicture to draw. Adding depends on order: the current day, step
 * and start time are kept between records, and each new row is stamped with them. Reading leaves
 * the stored rows as they are: RowsOf copies those of a part, and lanes, counts and pages are
 * worked out from that copy. Step numbers run on through all days, while a step's index begins
 * again with each day.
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

// The text on an arrow: request type and word. A response is told from its request by the mark in
// front and by its result and error code behind.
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
    int field[7] = {};
    const std::size_t at[7] = {0, 5, 8, 11, 14, 17, 20};
    const std::size_t length[7] = {4, 2, 2, 2, 2, 2, 3};
    // The fixed length and separators are checked first, so the offsets below stay inside the
    // text.
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.' || text[23] != 'Z')
        return std::nullopt;
    for (int i = 0; i < 7; ++i) {
        const char* begin = text.data() + at[i];
        auto [end, ec] = std::from_chars(begin, begin + length[i], field[i]);
        // from_chars stops at the first character that is no digit, so the end is compared too:
        // "1x" in a two-digit field is refused.
        if (ec != std::errc() || end != begin + length[i])
            return std::nullopt;
    }
    const std::chrono::year_month_day day{std::chrono::year(field[0]),
                                          std::chrono::month(static_cast<unsigned>(field[1])),
                                          std::chrono::day(static_cast<unsigned>(field[2]))};
    // Refuses days the calendar does not have, such as February 30.
    if (!day.ok())
        return std::nullopt;
    // Days since 1970-01-01, then hours, minutes and milliseconds on top:
    // "1970-01-02T00:00:01.005Z" gives 86400000 + 1000 + 5 = 86401005.
    const long long days = std::chrono::sys_days(day).time_since_epoch().count();
    return ((days * 24 + field[3]) * 60 + field[4]) * 60000LL + field[5] * 1000LL + field[6];
}

// The clock of a trace time with its zone, "18:30:01.123Z"; "" for any
// other text.
std::string ClockOf(const std::string& text)
{
    return TimeOf(text) ? text.substr(11) : std::string();
}

// The name a header gives its run; a monitor's header without a scenario name is named by its
// router. Empty for other headers without one, which leaves the title as it was.
std::string NameOf(const Json::Value& header)
{
    std::string name = FeedRecord::Text(header, "ScenarioName");
    if (name.empty() && FeedRecord::Text(header, "Command") == "monitor")
        name = "ruraze monitor " + FeedRecord::Text(header, "Router");
    return name;
}

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The rows that run between lanes. An expected message that never came is drawn like one that did,
// so it counts for lanes and for the application's filter as well.
bool IsArrow(const DiagramRow& row)
{
    return row.kind == DiagramRow::Kind::Message || row.kind == DiagramRow::Kind::Missing;
}

// Under an application's filter: the headings with nothing of it under
// them, and the days with nothing of it, are left out.
std::vector<DiagramRow> WithoutEmptyHeadings(std::vector<DiagramRow> rows)
{
    std::vector<DiagramRow> kept;
    bool underHeading = false;
    bool inDay = false;
    // Walked from the end, because a heading can only be judged once the rows below it are known.
    // For heading 1, heading 2, message: the message keeps heading 2, which clears the flag, so
    // heading 1 goes.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (IsArrow(*row)) {
            underHeading = inDay = true;
        } else if (row->kind == DiagramRow::Kind::Heading) {
            if (!underHeading)
                continue;
            underHeading = false;
        } else if (row->kind == DiagramRow::Kind::Day) {
            if (!inDay)
                continue;
            // Both flags are cleared, so that rows of a later day cannot keep a heading or a day
            // that stands before this one.
            underHeading = inDay = false;
        }
        // Kept in reverse order here; turned round again after the loop.
        kept.push_back(std::move(*row));
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

} // namespace

SequenceDiagram::SequenceDiagram(std::string title) : m_title(std::move(title)) {}

// The lane a name is drawn in: the first name of its connection, or the name itself when it shares
// no other's lane.
std::string SequenceDiagram::LaneName(const std::string& name) const
{
    auto found = m_laneOfName.find(name);
    return found == m_laneOfName.end() ? name : found->second;
}

void SequenceDiagram::Add(const Json::Value& record)
{
    const std::string event = FeedRecord::Text(record, "Event");
    if (event == "Header") {
        // Traces written one after the other (`cat day1.jsonl day2.jsonl`):
        // each later header begins a day; the first names the picture.
        if (!m_rows.empty())
            StartDay(NameOf(record), FeedRecord::Text(record, "Time"));
        else if (!m_named && !NameOf(record).empty())
            m_title = NameOf(record);
        m_named = true;
    } else if (event == "Register") {
        // Names of one connection share its first name's lane.
        const std::string name = FeedRecord::Text(record, "Name");
        const std::string address = FeedRecord::Text(record, "Address");
        // The first name at an address only claims it. A second name there gets the first one's
        // lane, unless it already has a lane from an earlier record.
        auto [first, added] = m_firstNameOfAddress.emplace(address, name);
        if (!added && !m_laneOfName.count(name))
            m_laneOfName[name] = first->second;
    } else if (event == "Unregister") {
        // The next name registered at this address starts a lane of its own instead of joining the
        // old connection's.
        m_firstNameOfAddress.erase(FeedRecord::Text(record, "Address"));
    } else if (event == "Message") {
        AddMessage(record);
    } else if (event == "Step") {
        AddStep(record);
    } else if (event == "StepResult") {
        AddResult(record);
    } else if (event == "End") {
        const std::string outcome = FeedRecord::Text(record, "Outcome");
        // A run that passed or failed leaves the status alone; any other outcome is shown by its
        // note, or by its own word when there is no note.
        if (outcome != "passed" && outcome != "failed")
            m_status = FeedRecord::Text(record, "Note").empty() ? outcome : FeedRecord::Text(record, "Note");
    }
}

void SequenceDiagram::StartDay(const std::string& name, const std::string& time)
{
    ++m_day;
    DiagramRow row;
    row.kind = DiagramRow::Kind::Day;
    row.day = m_day;
    // m_steps is not reset, so after three steps this row gets 4, the number the next numbered
    // step will take. A part that begins with step 4 thus keeps its day's row.
    row.step = m_steps + 1; // drawn with the day's first step
    row.text = "day " + std::to_string(m_day) + (name.empty() ? std::string() : ": " + name) +
               (time.empty() ? std::string() : " (" + time + ")");
    m_rows.push_back(std::move(row));
    m_firstNameOfAddress.clear(); // another run: its own connections
    // Messages before the new day's first step belong to no step. Clearing m_lastIndex also keeps
    // that step, with index 1 again, from starting yet another day.
    m_step = 0;
    m_lastIndex = 0;
    m_since.reset();
}

void SequenceDiagram::AddStep(const Json::Value& record)
{
    const int index = record["Index"].isIntegral() ? record["Index"].asInt() : 0;
    // Steps that start again without a header: another day all the same.
    if (index > 0 && index <= m_lastIndex)
        StartDay("", "");
    DiagramRow row;
    row.kind = DiagramRow::Kind::Heading;
    row.index = index;
    row.day = m_day;
    // A step without a positive index gets no running number, and the messages after it count as
    // outside any step.
    row.step = index > 0 ? ++m_steps : 0;
    row.text = FeedRecord::Text(record, "Title");
    if (index > 0)
        m_lastIndex = index;
    m_step = row.step;
    // Nothing when the step's time cannot be read; the first message with a readable time then
    // becomes the start and shows "+0 ms".
    m_since = TimeOf(FeedRecord::Text(record, "Time"));
    m_rows.push_back(std::move(row));
}

void SequenceDiagram::AddMessage(const Json::Value& record)
{
    DiagramRow row;
    row.step = m_step;
    row.day = m_day;
    const std::string timeText = FeedRecord::Text(record, "Time");
    // Outside a step the clock is shown, inside one the time since it began: a step at
    // 18:30:01.000 and a message at 18:30:01.123 give "+123 ms". An unreadable time leaves the
    // column empty.
    if (m_step == 0) {
        row.time = ClockOf(timeText); // nothing to count from
    } else if (auto time = TimeOf(timeText)) {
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
    // Only an explicit false counts as dropped; a record without "Delivered" does not.
    row.dropped =
        record.isMember("Delivered") && record["Delivered"].isBool() && !record["Delivered"].asBool();
    for (const auto& to : record["To"])
        if (to.isString())
            row.to.push_back(to.asString());
    const std::string receiver = FeedRecord::Text(package, "Receiver");
    // A broadcast that reached nobody is not marked as one; it falls under the dropped text below
    // instead.
    row.broadcast = receiver == "All" && !row.to.empty();
    // The count goes into the text now, while `to` still holds every receiver; RowsOf may later
    // narrow `to` to one lane.
    if (row.broadcast)
        row.text = "All (" + std::to_string(row.to.size()) + "): " + row.text;
    if (row.dropped || row.to.empty())
        row.text +=
            " \xE2\x86\x92 " + receiver + " (dropped" +
            (FeedRecord::Text(record, "Note").empty() ? "" : ": " + FeedRecord::Text(record, "Note")) + ")";
    row.tooltip = row.from + " \xE2\x86\x92 " +
                  (row.to.empty()      ? receiver
                   : receiver == "All" ? "All"
                                       : row.to[0]) +
                  "\n" + FeedRecord::Compact(package);
    m_rows.push_back(std::move(row));
}

void SequenceDiagram::AddResult(const Json::Value& record)
{
    const int index = record["Index"].isIntegral() ? record["Index"].asInt() : 0;
    const std::string verdict = FeedRecord::Text(record, "Verdict");
    // Should no heading match, the missing messages go to the current step.
    int step = m_step;
    // Searched from the newest row and within the current day only, since the same index comes
    // again on other days.
    for (auto row = m_rows.rbegin(); row != m_rows.rend(); ++row)
        if (row->kind == DiagramRow::Kind::Heading && row->index == index && row->day == m_day) {
            row->verdict = verdict;
            row->missing = record["Missing"].isArray() ? record["Missing"].size() : 0;
            step = row->step;
            break;
        }
    // Absent members read as null through the const references, and iterating null does nothing,
    // so a result without "Missing" or "Nearest" needs no check of its own.
    for (const auto& missing : record["Missing"]) {
        const Json::Value& expectation = missing["Expectation"];
        const Json::Value& nearest = missing["Nearest"]["Package"];
        DiagramRow row;
        row.kind = DiagramRow::Kind::Missing;
        row.step = step;
        row.day = m_day;
        row.from = FeedRecord::Text(expectation, "from");
        std::string to = FeedRecord::Text(expectation, "to");
        // An expectation need not name both ends. The nearest message seen fills the gaps, so that
        // the arrow still lands on likely lanes.
        if (row.from.empty())
            row.from = FeedRecord::Text(nearest, "Sender");
        if (to.empty())
            to = FeedRecord::Text(nearest, "Receiver");
        // Expectations may use any name of a connection, while arrows are placed by lane, so both
        // ends are translated.
        row.from = LaneName(row.from);
        if (!to.empty() && to != "All")
            row.to.push_back(LaneName(to));
        // Short: what kind of message; the whole expectation is the tooltip.
        std::string what;
        // Only the parts the expectation sets are joined: "Event" and "BoardCameraBtnClick"
        // without a result give "missing: Event BoardCameraBtnClick".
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
            for (const auto& differs : missing["Nearest"]["Differs"]) {
                row.reasons.push_back(FeedRecord::Text(differs, "Field") + ": wanted " +
                                      FeedRecord::Text(differs, "Wanted") + ", saw " +
                                      FeedRecord::Text(differs, "Seen"));
                row.tooltip += "\n  " + row.reasons.back();
            }
        }
        // With only the receiver known, the row starts and ends in the receiver's lane.
        if (row.from.empty() && !row.to.empty())
            row.from = row.to.front();
        if (row.from.empty())
            continue; // nothing to place it by; its step's heading counts it
        m_rows.push_back(std::move(row));
    }
}

// A heading put in by the caller. It leaves the current step alone, so messages added after it
// still belong to that step and count their time from it.
void SequenceDiagram::AddHeading(const std::string& text)
{
    DiagramRow row;
    row.kind = DiagramRow::Kind::Heading;
    row.text = text;
    row.day = m_day;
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

// Lanes in the order in which arrows first use them, the sender before its receivers. Given
// filtered rows, it names only the lanes those rows need.
std::vector<std::string> SequenceDiagram::LanesOf(const std::vector<DiagramRow>& rows)
{
    std::vector<std::string> lanes;
    auto add = [&lanes](const std::string& name) {
        if (!name.empty() && std::find(lanes.begin(), lanes.end(), name) == lanes.end())
            lanes.push_back(name);
    };
    for (const DiagramRow& row : rows) {
        if (!IsArrow(row))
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
    return static_cast<std::size_t>(std::count_if(
        rows.begin(), rows.end(), [](const DiagramRow& r) { return r.kind == DiagramRow::Kind::Message; }));
}

// The rows of a part, copied so that the changes below never reach m_rows. `firstStep` and
// `lastStep` are running numbers, both included; a `firstStep` of 0 means no limit. With a limit,
// rows outside any step are left out, as their step is 0.
std::vector<DiagramRow> SequenceDiagram::RowsOf(const Part& part) const
{
    const std::string lane = part.app.empty() ? std::string() : LaneName(part.app);
    std::vector<DiagramRow> rows;
    for (const DiagramRow& row : m_rows) {
        if (part.firstStep > 0 && (row.step < part.firstStep || row.step > part.lastStep))
            continue;
        rows.push_back(row);
        DiagramRow& kept = rows.back();
        // m_day is the latest day added, so once there are several, the headings of every day say
        // where they belong: "4. Title (day 2, step 1)" for the first step after a day of three.
        if (kept.kind == DiagramRow::Kind::Heading && kept.step > 0)
            kept.text = std::to_string(kept.step) + ". " + kept.text +
                        (m_day > 1 ? " (day " + std::to_string(kept.day) + ", step " +
                                         std::to_string(kept.index) + ")"
                                   : std::string());
        // What the application sent is kept whole, a broadcast with all its receivers. Of what
        // others sent, only rows that reach its lane stay.
        if (lane.empty() || !IsArrow(kept) || kept.from == lane)
            continue;
        if (!Contains(kept.to, lane))
            rows.pop_back();
        else if (kept.broadcast)
            kept.to = {lane}; // its label still counts every receiver
    }
    return lane.empty() ? rows : WithoutEmptyHeadings(std::move(rows));
}

// The whole diagram, with a page height of 0 and only the first page taken; Draw has to return at
// least one.
std::string SequenceDiagram::Render() const
{
    return Pages(Part(), 0).front();
}

// Lanes and message count come from the same filtered rows that are drawn, so they fit the part,
// not the whole trace. Missing messages are drawn but not counted.
std::vector<std::string> SequenceDiagram::Pages(const Part& part, double pageHeight) const
{
    const auto rows = RowsOf(part);
    const std::size_t messages = static_cast<std::size_t>(std::count_if(
        rows.begin(), rows.end(), [](const DiagramRow& r) { return r.kind == DiagramRow::Kind::Message; }));
    return SequencePicture::Draw(rows, LanesOf(rows), m_title, m_status, messages, pageHeight);
}

// The running numbers that a part's first and last step are compared with, not the indexes of the
// trace, which can repeat.
std::vector<int> SequenceDiagram::Steps() const
{
    std::vector<int> steps;
    for (const DiagramRow& row : m_rows)
        if (row.kind == DiagramRow::Kind::Heading && row.step > 0)
            steps.push_back(row.step);
    return steps;
}

// Names that an application's filter can find: every lane, then the further names of connections,
// which RowsOf translates to their lane.
std::vector<std::string> SequenceDiagram::Names() const
{
    std::vector<std::string> names = Lanes();
    for (const auto& [name, lane] : m_laneOfName)
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    return names;
}

bool SequenceDiagram::WriteTo(const std::string& path, std::string* error) const
{
    // Opening empties an existing file at once, so a failure after that does not bring the old
    // picture back.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << Render();
    // Closed before the check, because buffered output may fail only when it is flushed. The
    // stream keeps its error state, so this one test covers opening, writing and closing.
    out.close();
    if (!out) {
        if (error)
            *error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

} // namespace RurazeDevkit
