/*
 * Decides what the router does with each connection and record, without any input or output of its
 * own. Each event method changes the shared state, m_peers by connection id and m_entries in order
 * of registration, and returns an Outcome telling the caller what to log, feed, deliver, reply or
 * close. Connected must come first for an id, since the other event methods return an empty
 * Outcome for an unknown one. The first usable record settles a connection's role; after that,
 * records from applications are routed and Closed removes all traces.
 */
#include "devkit/ruraze/Switchboard.h"

#include "devkit/ruraze/FeedRecord.h"

#include <json/reader.h>

#include <algorithm>
#include <memory>

namespace RurazeDevkit {

namespace {

// Parses one payload as a JSON object. The reader throws when it gives up
// (nesting past its stack limit): that is a bad record like any other, not a
// fault of the router, and `gaveUp` receives the reader's reason.
bool ParseObject(const std::string& payload, Json::Value& out, std::string& gaveUp)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        // Syntax errors return false without a reason, and a valid array or plain value is refused
        // as well.
        return reader->parse(payload.data(), payload.data() + payload.size(), &out, &errors) &&
               out.isObject();
    } catch (const Json::Exception& error) {
        gaveUp = std::string("the JSON reader gave up: ") + error.what();
        return false;
    }
}

// Puts the payload's length in bytes on a line of its own before it: a 7-byte payload follows a
// newline, "7" and another newline.
std::string Framed(const Json::Value& value)
{
    std::string payload = FeedRecord::Compact(value);
    return "\n" + std::to_string(payload.size()) + "\n" + payload;
}

// Builds the short text for log lines. An empty word or sequence is left out, and the result is
// added for responses only.
std::string Describe(const Json::Value& package)
{
    std::string msgType = FeedRecord::Text(package, "MsgType");
    std::string text = msgType + " " + FeedRecord::Text(package, "ReqType");
    std::string word = FeedRecord::Word(package);
    if (!word.empty())
        text += " " + word;
    std::string sequence = FeedRecord::Text(package, "Sequence");
    if (!sequence.empty())
        text += " " + sequence;
    if (msgType == "Response")
        text += " " + FeedRecord::Text(package, "Result");
    return text;
}

} // namespace

void Switchboard::Connected(std::uint64_t id, const std::string& address)
{
    m_peers[id].address = address;
}

Switchboard::Outcome Switchboard::Received(std::uint64_t id, const std::string& payload)
{
    Outcome out;
    auto found = m_peers.find(id);
    if (found == m_peers.end())
        return out;
    // A reference, so that the role and name set by the helpers below are kept in m_peers.
    Peer& peer = found->second;
    Json::Value package;
    std::string gaveUp;
    if (!ParseObject(payload, package, gaveUp)) {
        std::string note = "record is no JSON package: " + FeedRecord::Printable(payload);
        if (!gaveUp.empty())
            note += " (" + gaveUp + ")";
        Garbage(peer, note, out);
        return out;
    }
    if (peer.role == Role::New) {
        FirstRecord(id, peer, package, out);
        return out;
    }
    if (peer.role == Role::Monitor)
        return out; // a monitor only listens
    // An application may register further names for its connection this way. The record is
    // consumed here, not routed, and one without a sender is ignored; a response with the same
    // ReqType is routed like any other.
    if (FeedRecord::Text(package, "ReqType") == "RegTrace" &&
        FeedRecord::Text(package, "MsgType") != "Response") {
        std::string name = FeedRecord::Text(package, "Sender");
        if (!name.empty())
            Register(id, peer, name, out);
        return out;
    }
    Route(id, peer, package, out);
    return out;
}

Switchboard::Outcome Switchboard::Discarded(std::uint64_t id, const std::string& dropped)
{
    Outcome out;
    auto found = m_peers.find(id);
    if (found == m_peers.end())
        return out;
    std::string note =
        std::to_string(dropped.size()) + " bytes fit no record: " + FeedRecord::Printable(dropped);
    Garbage(found->second, note, out);
    return out;
}

Switchboard::Outcome Switchboard::Failed(std::uint64_t id, const std::string& payload,
                                         const std::string& reason)
{
    Outcome out;
    auto found = m_peers.find(id);
    if (found == m_peers.end())
        return out;
    Garbage(found->second,
            "the router failed on this record (" + reason + "): " + FeedRecord::Printable(payload), out);
    return out;
}

// Reports a bad record in the log and in the feed. A connection that is still new has not said who
// it is, so it is closed; a known one stays open.
void Switchboard::Garbage(const Peer& peer, const std::string& note, Outcome& out) const
{
    out.lines.push_back({LineKind::Garbage, "garbage from " + NameOf(peer) + ": " + note + " (dropped)"});
    out.feed.push_back(FeedRecord::Garbage(peer.primaryName, peer.address, note));
    if (peer.role == Role::New) {
        out.lines.push_back({LineKind::Event, "closing " + peer.address + ": its first record names nobody"});
        out.closeSender = true;
    }
}

// Settles the role of a connection by the sender of its first record. The order matters: the two
// known tool senders are compared before the test for the tool prefix, which refuses the rest.
void Switchboard::FirstRecord(std::uint64_t id, Peer& peer, const Json::Value& package, Outcome& out)
{
    std::string sender = FeedRecord::Text(package, "Sender");
    if (sender.empty()) {
        std::string note = "first record has no \"Sender\"";
        out.lines.push_back(
            {LineKind::Garbage, "garbage from " + peer.address + ": " + note + "; closing it"});
        out.feed.push_back(FeedRecord::Garbage("", peer.address, note));
        out.closeSender = true;
        return;
    }
    if (sender == kMonitorSender) {
        peer.role = Role::Monitor;
        peer.primaryName = sender;
        out.lines.push_back({LineKind::Event, "monitor attached from " + peer.address});
        return;
    }
    if (sender == kListSender) {
        AnswerList(peer, package, out);
        return;
    }
    // Searching backwards from position 0 can only match at the start, so this is a prefix test:
    // "ruraze.x" is caught, "my.ruraze.x" is not.
    if (sender.rfind("ruraze.", 0) == 0) {
        out.lines.push_back(
            {LineKind::Event, "unknown tool '" + sender + "' from " + peer.address + "; closing it"});
        out.closeSender = true;
        return;
    }
    peer.role = Role::Application;
    Register(id, peer, sender, out);
    // An application may start with an ordinary message: it is registered by its sender name and
    // the message is still routed. A registration has done its work already.
    if (FeedRecord::Text(package, "ReqType") != "RegTrace")
        Route(id, peer, package, out);
}

// Lists the entries in order of registration, so a name that was taken over appears once for each
// connection holding it. The request's sequence is echoed for the asker to match. Without entries
// the list is an empty array, not null.
void Switchboard::AnswerList(Peer& peer, const Json::Value& package, Outcome& out) const
{
    Json::Value answer(Json::objectValue);
    answer["MsgType"] = "Response";
    answer["ReqType"] = "List";
    answer["Result"] = "Success";
    answer["Sequence"] = FeedRecord::Text(package, "Sequence");
    Json::Value list(Json::arrayValue);
    for (const auto& entry : m_entries) {
        Json::Value item(Json::objectValue);
        item["Name"] = entry.name;
        item["Address"] = entry.address;
        item["Since"] = entry.since;
        list.append(item);
    }
    answer["Parameter"]["Registrations"] = list;
    // The differing name keeps this connection out of Monitors(), so it gets no feed, and Closed
    // logs nothing for it.
    peer.primaryName = kListSender;
    peer.role = Role::Monitor; // answered once, then it only listens until it closes
    out.reply = Framed(answer);
}

void Switchboard::Register(std::uint64_t id, Peer& peer, const std::string& name, Outcome& out)
{
    for (const auto& entry : m_entries)
        if (entry.name == name && entry.connectionId == id)
            return; // already this connection's name
    // The first name stays the primary one and stands for the connection in the feed and the log,
    // whatever it registers later.
    if (peer.primaryName.empty())
        peer.primaryName = name;
    // Must be asked before the new entry is added, which would otherwise be found itself. The
    // older entry stays in the list.
    bool taken = FindReceiver(name) != 0;
    m_entries.push_back({name, id, peer.address, FeedRecord::NowText()});
    out.registryChanged = true;
    out.lines.push_back({LineKind::Event, "registered " + name + " from " + peer.address +
                                              (taken ? " (it takes the name over)" : "")});
    out.feed.push_back(FeedRecord::Registration("Register", name, peer.address));
}

// Searches from the newest entry, so the latest registration of a name wins: if connection 3 and
// then 5 register "A", 5 receives, and once 5 has closed it is 3 again. As 0 means nobody, no
// connection may have the id 0.
std::uint64_t Switchboard::FindReceiver(const std::string& name) const
{
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (it->name == name && m_peers.count(it->connectionId))
            return it->connectionId;
    return 0;
}

// Sends a package to one name or to "All". The id serves only to leave the sender out of a
// broadcast; a package addressed to the sender's own name is delivered back to it.
void Switchboard::Route(std::uint64_t id, const Peer& from, const Json::Value& package, Outcome& out)
{
    std::string receiver = FeedRecord::Text(package, "Receiver");
    std::vector<std::string> to;
    if (receiver == "All") {
        // Goes through connections, not names, so an application with several names gets a
        // broadcast once.
        for (const auto& [otherId, other] : m_peers) {
            if (otherId == id || other.role != Role::Application)
                continue;
            out.deliverTo.push_back(otherId);
            to.push_back(other.primaryName);
        }
        out.lines.push_back({LineKind::Traffic, from.primaryName + " -> All [" + std::to_string(to.size()) +
                                                    "]  " + Describe(package)});
        out.feed.push_back(FeedRecord::Message(from.primaryName, to, true, {}, package));
        return;
    }
    std::uint64_t target = FindReceiver(receiver);
    if (target == 0) {
        std::string note = "no application registered as '" + receiver + "'";
        out.lines.push_back(
            {LineKind::Dropped, "dropped " + Describe(package) + " from " + from.primaryName + ": " + note});
        out.feed.push_back(FeedRecord::Message(from.primaryName, {}, false, note, package));
        return;
    }
    out.deliverTo.push_back(target);
    // FindReceiver returned only an id present in m_peers, so at() finds it. The feed gets the
    // primary name, while the log line below shows the name that was addressed.
    to.push_back(m_peers.at(target).primaryName);
    out.lines.push_back({LineKind::Traffic, from.primaryName + " -> " + receiver + "  " + Describe(package)});
    out.feed.push_back(FeedRecord::Message(from.primaryName, to, true, {}, package));
}

Switchboard::Outcome Switchboard::Closed(std::uint64_t id, const std::string& reason)
{
    Outcome out;
    auto found = m_peers.find(id);
    if (found == m_peers.end())
        return out;
    // A copy, because the erase below destroys the original and its role and names are still
    // needed.
    Peer peer = found->second;
    m_peers.erase(found);
    // Stable, because FindReceiver depends on the order of the remaining entries. Partitioning
    // also keeps the removed entries intact at the end, so they can be copied for the feed.
    auto keep = std::stable_partition(m_entries.begin(), m_entries.end(),
                                      [id](const Entry& entry) { return entry.connectionId != id; });
    std::vector<Entry> gone(keep, m_entries.end());
    m_entries.erase(keep, m_entries.end());
    out.registryChanged = !gone.empty();
    std::string why = reason.empty() ? "" : " (" + reason + ")";
    // Connections that never got a role, and those that only asked for the list, leave without a
    // log line.
    if (peer.role == Role::Application) {
        out.lines.push_back({LineKind::Event, "closed " + NameOf(peer) + why});
        for (const auto& entry : gone)
            out.feed.push_back(FeedRecord::Registration("Unregister", entry.name, entry.address));
    } else if (peer.role == Role::Monitor && peer.primaryName == kMonitorSender) {
        out.lines.push_back({LineKind::Event, "monitor detached from " + peer.address + why});
    }
    return out;
}

// The role alone is not enough, since AnswerList gives it to connections that get no feed.
std::vector<std::uint64_t> Switchboard::Monitors() const
{
    std::vector<std::uint64_t> ids;
    for (const auto& [id, peer] : m_peers)
        if (peer.role == Role::Monitor && peer.primaryName == kMonitorSender)
            ids.push_back(id);
    return ids;
}

std::vector<Switchboard::Registration> Switchboard::Registrations() const
{
    std::vector<Registration> list;
    for (const auto& entry : m_entries)
        list.push_back({entry.name, entry.address, entry.since});
    return list;
}

std::string Switchboard::NameOf(std::uint64_t id) const
{
    auto found = m_peers.find(id);
    return found == m_peers.end() ? std::string() : NameOf(found->second);
}

// Before a connection has a name, its address stands in for it.
std::string Switchboard::NameOf(const Peer& peer) const
{
    if (peer.primaryName.empty())
        return peer.address;
    return peer.primaryName + " (" + peer.address + ")";
}

} // namespace RurazeDevkit
