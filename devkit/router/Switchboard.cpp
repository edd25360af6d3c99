/*
 * Decides what follows from each thing that happens on a router connection, and hands the decision
 * back as an Outcome (log lines, feed records, a reply, connections to deliver to, whether to
 * close the sender) without doing any network work itself. A connection has to be announced
 * through Connected before its records count; its first record fixes its role, and later records
 * are handled by that role until Closed removes it. Routing rests on two shared lists kept oldest
 * first: the registered names, where the newest holder wins, and the answers that send tools still
 * await, which are looked at before the names.
 */
#include "devkit/router/Switchboard.h"

#include "devkit/router/FeedRecord.h"
#include "framework/message/RecordFrame.h"

#include <json/reader.h>

#include <algorithm>
#include <memory>

namespace RurazeDevkit {

namespace {

std::unique_ptr<Json::CharReader> MakeReader()
{
    // With comment collection off, the reader does not attach comments from the text to the parsed
    // values; nothing here would use them.
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

std::string Framed(const Json::Value& value)
{
    return ZivovaZeruz::RecordFrame::Frame(FeedRecord::Compact(value));
}

// Builds the short text for log lines from the parts that are present. A response of type List
// with sequence 12, result Success and an empty word gives "Response List 12 Success"; the result
// is added for responses only.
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

std::string ToolLabel(const std::string& speaksAs)
{
    return speaksAs + " (" + Switchboard::kSendSender + ")";
}

// What the router tells a send tool about its request: where it went, or
// that nobody took it (`refusal`).
std::string DeliveryReport(const FeedRecord::RoutingFields& request, const std::vector<std::string>& to,
                           const std::string& refusal)
{
    Json::Value report(Json::objectValue);
    report["MsgType"] = "Response";
    report["ReqType"] = "Delivery";
    report["Sender"] = Switchboard::kRouterSender;
    report["Receiver"] = request.sender;
    // The tool's own sequence goes back to it, so it can tell which request the report belongs to.
    report["Sequence"] = request.sequence;
    report["Result"] = refusal.empty() ? "Success" : "Failure";
    if (!refusal.empty())
        report["ErrMsg"] = refusal;
    // Built as an array up front, so "To" is an empty list, not null, when nobody took the
    // request.
    Json::Value names(Json::arrayValue);
    for (const auto& name : to)
        names.append(name);
    report["Parameter"]["To"] = names;
    return Framed(report);
}

} // namespace

void Switchboard::Connected(std::uint64_t id, const std::string& address)
{
    // Creates the peer on first sight; for an id already known only the address changes and the
    // role stays. Ids must not be 0, because the lookups below return 0 for "nobody".
    m_peers[id].address = address;
}

Switchboard::Outcome Switchboard::Received(std::uint64_t id, std::string_view payload)
{
    Outcome out;
    auto found = m_peers.find(id);
    // A record of a connection never announced, or already closed, leads to nothing: the empty
    // outcome delivers, logs and closes nothing.
    if (found == m_peers.end())
        return out;
    Peer& peer = found->second;
    Reading record{payload, {}, std::nullopt};
    // Traffic lines and the feed both show the package, so it is parsed in full right away when
    // either is on. Otherwise scanning the routing members is enough, and the full parse is only
    // the fallback for a payload the scan does not accept.
    const bool shown = m_trafficLines || FeedWanted();
    if (shown || !FeedRecord::ScanEnvelope(payload, record.envelope)) {
        Json::Value package;
        std::string gaveUp;
        if (!ParseObject(payload, package, gaveUp)) {
            std::string note = "record is no JSON package: " + FeedRecord::Printable(payload);
            if (!gaveUp.empty())
                note += " (" + gaveUp + ")";
            Garbage(peer, note, out);
            return out;
        }
        record.envelope = FeedRecord::EnvelopeOf(package);
        record.package = std::move(package);
    }
    if (peer.role == Role::New) {
        FirstRecord(id, peer, record, out);
        return out;
    }
    if (peer.role == Role::Monitor)
        return out; // a monitor only listens
    if (peer.role == Role::SendTool) {
        FromSendTool(id, peer, record, out);
        return out;
    }
    // An application may register further names on the same connection this way. Such a record is
    // used up here and not routed, while a response to a RegTrace goes on to Route like any other
    // record.
    if (record.envelope.reqType == "RegTrace" && record.envelope.msgType != "Response") {
        if (!record.envelope.sender.empty())
            Register(id, peer, record.envelope.sender, out);
        return out;
    }
    // The feed and the log show the connection's first name as the origin, whatever "Sender" this
    // particular record carries.
    Route(id, peer.primaryName, peer.primaryName, record, out);
    return out;
}

// The reader throws when it gives up (nesting past its stack limit): that is
// a bad record like any other, not a fault of the router.
bool Switchboard::ParseObject(std::string_view payload, Json::Value& out, std::string& gaveUp)
{
    // The reader is made on first use and kept for later records; it is made anew only after an
    // exception has dropped it.
    if (!m_reader)
        m_reader = MakeReader();
    std::string errors;
    try {
        // Valid JSON that is not an object, such as a number or an array, is refused too. In that
        // case, as for a plain syntax error, `gaveUp` stays empty, so the caller adds a reason in
        // brackets only after an exception.
        return m_reader->parse(payload.data(), payload.data() + payload.size(), &out, &errors) &&
               out.isObject();
    } catch (const Json::Exception& error) {
        m_reader.reset(); // a reader left in the middle of a parse is not trusted again
        gaveUp = std::string("the JSON reader gave up: ") + error.what();
        return false;
    }
}

// The scan took the record for an object, and the reader takes everything the
// scan takes; a null package would only blank the line that shows it.
const Json::Value& Switchboard::PackageOf(Reading& record)
{
    // The parsed package is kept in the record, so Route can ask for it for the log line and again
    // for the feed at the cost of one parse.
    if (!record.package) {
        Json::Value package;
        std::string gaveUp;
        ParseObject(record.payload, package, gaveUp);
        record.package = std::move(package);
    }
    return *record.package;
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

Switchboard::Outcome Switchboard::Failed(std::uint64_t id, std::string_view payload,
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

// A peer that already has a role loses only the bad record and stays connected. One still without
// a role is closed, since it has not yet said who it is.
void Switchboard::Garbage(const Peer& peer, const std::string& note, Outcome& out) const
{
    out.lines.push_back({LineKind::Garbage, "garbage from " + NameOf(peer) + ": " + note + " (dropped)"});
    if (FeedWanted())
        out.feed.push_back(FeedRecord::Garbage(peer.primaryName, peer.address, note));
    if (peer.role == Role::New) {
        out.lines.push_back({LineKind::Event, "closing " + peer.address + ": its first record names nobody"});
        out.closeSender = true;
    }
}

void Switchboard::FirstRecord(std::uint64_t id, Peer& peer, Reading& record, Outcome& out)
{
    const std::string& sender = record.envelope.sender;
    if (sender.empty()) {
        std::string note = "first record has no \"Sender\"";
        out.lines.push_back(
            {LineKind::Garbage, "garbage from " + peer.address + ": " + note + "; closing it"});
        if (FeedWanted())
            out.feed.push_back(FeedRecord::Garbage("", peer.address, note));
        out.closeSender = true;
        return;
    }
    if (sender == kMonitorSender) {
        peer.role = Role::Monitor;
        peer.primaryName = sender;
        // Counted here and taken back in Closed, which tests for the same role and name; the two
        // conditions must stay in step or the count drifts.
        ++m_monitorCount;
        out.lines.push_back({LineKind::Event, "monitor attached from " + peer.address});
        return;
    }
    if (sender == kListSender) {
        AnswerList(peer, record, out);
        return;
    }
    if (sender == kSendSender) {
        peer.role = Role::SendTool;
        peer.primaryName = sender;
        return; // its requests say who it speaks as
    }
    // Searching from position 0 matches only at the start: "ruraze.x" is refused, while
    // "my.ruraze.x" goes on as an application name. The tools known by name have already returned
    // above.
    if (sender.rfind("ruraze.", 0) == 0) {
        out.lines.push_back(
            {LineKind::Event, "unknown tool '" + sender + "' from " + peer.address + "; closing it"});
        out.closeSender = true;
        return;
    }
    peer.role = Role::Application;
    Register(id, peer, sender, out);
    // An application need not open with a RegTrace: any first record with a sender registers that
    // name and is then routed as well. A RegTrace has done its work by registering.
    if (record.envelope.reqType != "RegTrace")
        Route(id, peer.primaryName, peer.primaryName, record, out);
}

void Switchboard::AnswerList(Peer& peer, const Reading& record, Outcome& out) const
{
    Json::Value answer(Json::objectValue);
    answer["MsgType"] = "Response";
    answer["ReqType"] = "List";
    answer["Result"] = "Success";
    answer["Sequence"] = record.envelope.sequence;
    Json::Value list(Json::arrayValue);
    for (const auto& entry : m_entries) {
        Json::Value item(Json::objectValue);
        item["Name"] = entry.name;
        item["Address"] = entry.address;
        item["Since"] = entry.since;
        list.append(item);
    }
    answer["Parameter"]["Registrations"] = list;
    // The list tool shares the monitor role but keeps its own name. That name is what keeps it out
    // of Monitors() and out of the monitor count when it closes.
    peer.primaryName = kListSender;
    peer.role = Role::Monitor; // answered once, then it only listens until it closes
    out.reply = Framed(answer);
}

void Switchboard::Register(std::uint64_t id, Peer& peer, const std::string& name, Outcome& out)
{
    for (const auto& entry : m_entries)
        if (entry.name == name && entry.connectionId == id)
            return; // already this connection's name
    // Only the first name becomes the primary one; names registered later can be addressed but do
    // not change how the connection is shown.
    if (peer.primaryName.empty())
        peer.primaryName = name;
    // Has to be asked before the new entry is added, or the name would always be found. This
    // connection's own entries were ruled out above, so a hit means another connection holds the
    // name.
    bool taken = FindReceiver(name) != 0;
    // The earlier holder's entry stays in the list. If connection 3 and then 7 register the same
    // name, records go to 7, and once 7 closes they go to 3 again.
    m_entries.push_back({name, id, peer.address, FeedRecord::NowText()});
    out.registryChanged = true;
    out.lines.push_back({LineKind::Event, "registered " + name + " from " + peer.address +
                                              (taken ? " (it takes the name over)" : "")});
    if (FeedWanted())
        out.feed.push_back(FeedRecord::Registration("Register", name, peer.address));
}

std::uint64_t Switchboard::FindReceiver(const std::string& name) const
{
    // Walks from the newest entry back, so the latest registration of a name wins; 0 means nobody
    // holds it.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (it->name == name && m_peers.count(it->connectionId))
            return it->connectionId;
    return 0;
}

// `fromName` is who the record comes from as the feed shows it, `fromLabel`
// the same for the log line.
Switchboard::Targets Switchboard::Route(std::uint64_t from, const std::string& fromName,
                                        const std::string& fromLabel, Reading& record, Outcome& out)
{
    const std::string& receiver = record.envelope.receiver;
    // Call this once per record: finding the targets also strikes the sender off the awaited
    // answer it matches, so a second call could give a different result.
    Targets targets = TargetsOf(from, record.envelope);
    // Only a named receiver that cannot be found makes a dropped record. "All" with no other
    // application connected counts as sent to nobody and is shown as "All [0]".
    if (receiver != "All" && targets.ids.empty()) {
        std::string note = "no application registered as '" + receiver + "'";
        out.lines.push_back({LineKind::Dropped,
                             "dropped " + Describe(PackageOf(record)) + " from " + fromLabel + ": " + note});
        if (FeedWanted())
            out.feed.push_back(FeedRecord::Message(fromName, {}, false, note, PackageOf(record)));
        return targets;
    }
    out.deliverTo = targets.ids;
    if (m_trafficLines) {
        std::string to = receiver == "All" ? "All [" + std::to_string(targets.ids.size()) + "]"
                                           : (targets.toTool ? ToolLabel(receiver) : receiver);
        out.lines.push_back(
            {LineKind::Traffic, fromLabel + " -> " + to + "  " + Describe(PackageOf(record))});
    }
    if (FeedWanted())
        out.feed.push_back(FeedRecord::Message(fromName, targets.names, true, {}, PackageOf(record)));
    return targets;
}

// "All" is every application connection but the sender's; a name is the
// send tool that awaits this answer, or else the newest holder of the name.
Switchboard::Targets Switchboard::TargetsOf(std::uint64_t from, const FeedRecord::RoutingFields& envelope)
{
    const std::string& receiver = envelope.receiver;
    Targets targets;
    if (receiver == "All") {
        for (const auto& [otherId, other] : m_peers) {
            // Connections of other roles get no broadcasts. When a send tool broadcasts, its own
            // id is no application, so every application gets the record, including one holding
            // the name the tool speaks as.
            if (otherId == from || other.role != Role::Application)
                continue;
            targets.ids.push_back(otherId);
            targets.names.push_back(other.primaryName);
        }
        return targets;
    }
    // Asked before the registered names, because a tool may speak as a name an application really
    // holds; the answer would otherwise go to that application instead of the tool that asked.
    if (std::uint64_t tool = AwaitingTool(from, envelope)) {
        targets.ids.push_back(tool);
        targets.names.push_back(receiver);
        targets.toTool = true;
        return targets;
    }
    if (std::uint64_t target = FindReceiver(receiver)) {
        targets.ids.push_back(target);
        // The lookup has just checked that this peer exists, so at() finds it. The name reported
        // is the peer's primary one, which can differ from the name the record was addressed to.
        targets.names.push_back(m_peers.at(target).primaryName);
    }
    return targets;
}

// A send tool's record goes where a record of the name it speaks as would
// go; the tool hears at once where that was, or that nobody took it.
void Switchboard::FromSendTool(std::uint64_t id, const Peer& tool, Reading& record, Outcome& out)
{
    const FeedRecord::RoutingFields& envelope = record.envelope;
    if (envelope.reqType == "RegTrace")
        return; // a tool registers no name
    const std::string& speaksAs = envelope.sender;
    if (speaksAs.empty()) {
        // The tool already has a role, so this drops the request without closing the connection,
        // and the reply below can still tell it why.
        Garbage(tool, "a request of " + std::string(kSendSender) + " has no \"Sender\"", out);
        out.reply = DeliveryReport(envelope, {}, "not delivered: the request has no \"Sender\"");
        return;
    }
    const std::string& receiver = envelope.receiver;
    Targets targets = Route(id, speaksAs, ToolLabel(speaksAs), record, out);
    // Covers "All" as well: Route logs no drop for an empty broadcast, but the tool is still told
    // that nobody got it.
    if (targets.ids.empty()) {
        out.reply = DeliveryReport(envelope, {},
                                   receiver == "All" ? "not delivered: no application is registered"
                                                     : "not delivered: nobody registered as " + receiver);
        return;
    }
    out.reply = DeliveryReport(envelope, targets.names, {});
    // Only a request is expected to bring answers; other message types are delivered and then
    // forgotten.
    if (envelope.msgType == "Request")
        Await(id, envelope, targets.ids);
}

void Switchboard::Await(std::uint64_t tool, const FeedRecord::RoutingFields& request,
                        const std::vector<std::uint64_t>& askedOf)
{
    auto ofTool = [tool](const AwaitedAnswers& awaited) { return awaited.tool == tool; };
    // Keeps a tool that never gets its answers from growing the list without end. New entries go
    // to the back, so the first one found for this tool is its oldest, and that one makes room.
    if (static_cast<std::size_t>(std::count_if(m_awaited.begin(), m_awaited.end(), ofTool)) >=
        kAwaitedPerTool)
        m_awaited.erase(std::find_if(m_awaited.begin(), m_awaited.end(), ofTool));
    m_awaited.push_back({tool, request.sequence, request.sender, askedOf});
}

// The send tool that awaits this record as an answer from `from`; the
// answer is then no longer awaited from there.
std::uint64_t Switchboard::AwaitingTool(std::uint64_t from, const FeedRecord::RoutingFields& envelope)
{
    if (m_awaited.empty() || envelope.msgType != "Response")
        return 0;
    const std::string& sequence = envelope.sequence;
    const std::string& receiver = envelope.receiver;
    for (auto it = m_awaited.begin(); it != m_awaited.end(); ++it) {
        auto asked = std::find(it->askedOf.begin(), it->askedOf.end(), from);
        // Sequence, the name spoken as and the answering connection must all match. If several
        // entries do, the oldest takes the answer.
        if (it->sequence != sequence || it->speaksAs != receiver || asked == it->askedOf.end())
            continue;
        // Copied before the entry may be erased, which ends the use of the iterator. For a request
        // sent to 3 and 5, the answer from 3 leaves 5 awaited, and the answer from 5 removes the
        // entry; a further answer from 3 then goes by registered name.
        const std::uint64_t tool = it->tool;
        it->askedOf.erase(asked);
        if (it->askedOf.empty())
            m_awaited.erase(it);
        return tool;
    }
    return 0;
}

// Connection `id` is gone: as a tool it awaits nothing more, as an
// application it will answer nothing more.
void Switchboard::ForgetAwaited(std::uint64_t id)
{
    // The connection is first struck from every entry, so that the removal below also catches the
    // entries this leaves with nobody to answer.
    for (auto& awaited : m_awaited)
        awaited.askedOf.erase(std::remove(awaited.askedOf.begin(), awaited.askedOf.end(), id),
                              awaited.askedOf.end());
    m_awaited.erase(std::remove_if(m_awaited.begin(), m_awaited.end(),
                                   [id](const AwaitedAnswers& awaited) {
                                       return awaited.tool == id || awaited.askedOf.empty();
                                   }),
                    m_awaited.end());
}

Switchboard::Outcome Switchboard::Closed(std::uint64_t id, const std::string& reason)
{
    Outcome out;
    auto found = m_peers.find(id);
    if (found == m_peers.end())
        return out;
    // A copy, because the lines below still need the role, name and address after the peer is
    // erased.
    Peer peer = found->second;
    m_peers.erase(found);
    ForgetAwaited(id);
    // The stable form keeps the remaining entries in order of registration, which the newest-first
    // name lookup depends on. The removed ones end up behind `keep` and are copied out before they
    // are erased.
    auto keep = std::stable_partition(m_entries.begin(), m_entries.end(),
                                      [id](const Entry& entry) { return entry.connectionId != id; });
    std::vector<Entry> gone(keep, m_entries.end());
    m_entries.erase(keep, m_entries.end());
    out.registryChanged = !gone.empty();
    std::string why = reason.empty() ? "" : " (" + reason + ")";
    if (peer.role == Role::Application) {
        out.lines.push_back({LineKind::Event, "closed " + NameOf(peer) + why});
        // One feed record for each name the connection held, not one per connection.
        if (FeedWanted())
            for (const auto& entry : gone)
                out.feed.push_back(FeedRecord::Registration("Unregister", entry.name, entry.address));
    } else if (peer.role == Role::Monitor && peer.primaryName == kMonitorSender) {
        --m_monitorCount;
        out.lines.push_back({LineKind::Event, "monitor detached from " + peer.address + why});
    }
    return out;
}

std::vector<std::uint64_t> Switchboard::Monitors() const
{
    std::vector<std::uint64_t> ids;
    for (const auto& [id, peer] : m_peers)
        if (peer.role == Role::Monitor && peer.primaryName == kMonitorSender)
            ids.push_back(id);
    return ids;
}

// Oldest first. A name that was taken over appears once for each connection still holding it.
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

std::string Switchboard::NameOf(const Peer& peer) const
{
    // Before its first record is accepted a peer has no name, so the address stands alone;
    // afterwards the text is "name (address)".
    if (peer.primaryName.empty())
        return peer.address;
    return peer.primaryName + " (" + peer.address + ")";
}

} // namespace RurazeDevkit
