// Feeds arbitrary bytes through the development router's receive path, the
// way its connections do: up to four connections' byte streams, in arbitrary
// chunks, cut into records by the receive buffer, then read and routed by the
// switchboard. Checks that nothing throws, that bytes fitting no record and
// records that are no JSON object reach nobody, and that a routed record goes
// to the open application registered under its "Receiver", or for "All" to
// every other open registered application, each once. A send tool (first
// record from "ruraze.send") sends as any name and gets answers back; no
// other tool ever gets a record, and a tool gets nothing but answers. The
// router's own slicer, fed the same receives, must cut the same records and
// drop the same bytes as the receive buffer, framed as writers frame them.
//
// Input: a sequence of steps. Each step is one control byte, then, unless
// its top bit is set, a two-byte little-endian length and that many bytes.
//   bits 0-1  the connection slot
//   bit 7     close the slot's connection (its next bytes open a new one)
//   else      the bytes arrive on the slot's connection as one receive
#include "devkit/router/FeedRecord.h"
#include "devkit/router/RecordSlicer.h"
#include "devkit/router/Switchboard.h"
#include "framework/message/RecordFrame.h"
#include "framework/transport/ReceivingPass.h"
#include "framework/transport/StringBuf.h"

#include <json/reader.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using RurazeDevkit::Switchboard;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A second opinion, written apart from the switchboard's: is the payload a
// JSON object the reader takes?
bool ReadObject(const std::string& payload, Json::Value& value)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(payload.data(), payload.data() + payload.size(), &value, &errors) &&
               value.isObject();
    } catch (const Json::Exception&) {
        return false;
    }
}

bool HasGarbage(const Switchboard::Outcome& outcome)
{
    return std::any_of(outcome.feed.begin(), outcome.feed.end(),
                       [](const Json::Value& record) { return record["Event"] == "Garbage"; });
}

struct Slot
{
    std::uint64_t id = 0; // 0: no connection
    ZivovaZeruz::StringBuf buffer;
    RurazeDevkit::RecordSlicer slicer;
    bool sawRecord = false; // the connection's first record came
};

// What the slicer makes of one receive: "R:" payloads and "D:" dropped runs.
std::vector<std::string> Sliced(RurazeDevkit::RecordSlicer& slicer, const std::string& bytes)
{
    std::vector<std::string> events;
    RurazeDevkit::RecordSlicer::Sinks sinks;
    sinks.onRecord = [&](RurazeDevkit::RecordSlicer::Record&& record) {
        const std::string payload(record.Payload());
        Check(std::string(record.framed) == ZivovaZeruz::RecordFrame::Frame(payload));
        events.push_back("R:" + payload);
    };
    sinks.onDiscard = [&](const std::string& dropped) { events.push_back("D:" + dropped); };
    slicer.Feed(bytes, sinks);
    return events;
}

class Harness
{
public:
    void Receive(Slot& slot, const std::string& bytes)
    {
        if (slot.id == 0)
            Open(slot);
        std::vector<std::string> cut;
        ZivovaZeruz::ReceivingPassSinks sinks;
        sinks.onPayload = [&](std::string&& payload) {
            cut.push_back("R:" + payload);
            if (slot.id == 0)
                return; // closed by an earlier record of this receive
            const Switchboard::Outcome outcome = m_board.Received(slot.id, payload);
            Json::Value package;
            const bool readable = ReadObject(payload, package);
            if (readable && !slot.sawRecord &&
                RurazeDevkit::FeedRecord::Text(package, "Sender") == Switchboard::kSendSender)
                m_tools.insert(slot.id);
            slot.sawRecord = true;
            if (!readable) {
                Check(outcome.deliverTo.empty() && outcome.reply.empty());
                Check(HasGarbage(outcome));
            } else if (!outcome.deliverTo.empty()) {
                CheckReceivers(slot.id, package, outcome);
            }
            Carry(slot, outcome);
        };
        sinks.onDiscard = [&](const std::string& dropped) {
            cut.push_back("D:" + dropped);
            if (slot.id == 0)
                return;
            const Switchboard::Outcome outcome = m_board.Discarded(slot.id, dropped);
            Check(outcome.deliverTo.empty() && HasGarbage(outcome));
            Carry(slot, outcome);
        };
        ZivovaZeruz::RunReceivingPass(slot.buffer, bytes.data(), bytes.size(), sinks);
        Check(Sliced(slot.slicer, bytes) == cut);
    }

    void Close(Slot& slot)
    {
        if (slot.id == 0)
            return;
        const std::uint64_t id = slot.id;
        Carry(slot, m_board.Closed(id, "fuzz"));
        const std::string address = AddressOf(id);
        for (const auto& entry : m_board.Registrations())
            Check(entry.address != address);
        const auto monitors = m_board.Monitors();
        Check(std::find(monitors.begin(), monitors.end(), id) == monitors.end());
        Check(!m_board.Knows(id));
        m_open.erase(id);
        m_tools.erase(id);
        slot.id = 0;
    }

private:
    static std::string AddressOf(std::uint64_t id) { return "127.0.0.1:" + std::to_string(id); }

    void Open(Slot& slot)
    {
        slot.buffer = ZivovaZeruz::StringBuf(); // a new connection starts empty
        slot.slicer = RurazeDevkit::RecordSlicer();
        slot.sawRecord = false;
        slot.id = m_nextId++;
        m_open.insert(slot.id);
        m_board.Connected(slot.id, AddressOf(slot.id));
    }

    // Registered under `name`, or under any name when `name` is empty.
    bool Registered(std::uint64_t id, const std::string& name = {}) const
    {
        const std::string address = AddressOf(id);
        const auto list = m_board.Registrations();
        return std::any_of(list.begin(), list.end(), [&](const Switchboard::Registration& entry) {
            return entry.address == address && (name.empty() || entry.name == name);
        });
    }

    bool IsTool(std::uint64_t id) const { return m_tools.count(id) == 1; }

    // A record for "All" goes to every other registered application; any
    // other goes to the one connection registered under its "Receiver" (which
    // may be the sender itself), or, an answer, to the send tool that asked.
    void CheckReceivers(std::uint64_t from, const Json::Value& package, const Switchboard::Outcome& outcome)
    {
        Check(Registered(from) || IsTool(from));
        const std::string receiver = RurazeDevkit::FeedRecord::Text(package, "Receiver");
        if (receiver != "All") {
            Check(outcome.deliverTo.size() == 1);
            const std::uint64_t to = outcome.deliverTo.front();
            const bool answerToTool = IsTool(to) && !IsTool(from) &&
                                      RurazeDevkit::FeedRecord::Text(package, "MsgType") == "Response";
            Check(Registered(to, receiver) || answerToTool);
            return;
        }
        std::set<std::uint64_t> others;
        for (std::uint64_t id : m_open)
            if (id != from && Registered(id))
                others.insert(id);
        Check(std::set<std::uint64_t>(outcome.deliverTo.begin(), outcome.deliverTo.end()) == others);
    }

    void Carry(Slot& slot, const Switchboard::Outcome& outcome)
    {
        const auto monitors = m_board.Monitors();
        std::set<std::uint64_t> seen;
        for (std::uint64_t to : outcome.deliverTo) {
            Check(m_open.count(to) == 1 && (Registered(to) || IsTool(to)));
            Check(std::find(monitors.begin(), monitors.end(), to) == monitors.end());
            Check(seen.insert(to).second);
        }
        for (const auto& line : outcome.lines)
            Check(!line.text.empty());
        for (const auto& record : outcome.feed)
            Check(!RurazeDevkit::FeedRecord::Compact(record).empty()); // what a monitor would get
        if (outcome.closeSender)
            Close(slot);
    }

    Switchboard m_board;
    std::set<std::uint64_t> m_open;
    std::set<std::uint64_t> m_tools; // open send tools
    std::uint64_t m_nextId = 1;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Harness harness;
    Slot slots[4];
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t control = data[at++];
        Slot& slot = slots[control & 3u];
        if (control & 0x80u) {
            harness.Close(slot);
            continue;
        }
        std::size_t length = 0;
        if (at < size)
            length = data[at++];
        if (at < size)
            length |= static_cast<std::size_t>(data[at++]) << 8;
        length = std::min(length, size - at);
        harness.Receive(slot, std::string(reinterpret_cast<const char*>(data + at), length));
        at += length;
    }
    for (auto& slot : slots)
        harness.Close(slot);
    return 0;
}
