/*
 * Relays length-framed JSON packages between loopback TCP connections by registered name and
 * reports what happens to monitors, an observer and a log. Listen opens the acceptor and starts
 * the threads; OnAccept hands each socket to the m_routing strand, where its callbacks later
 * arrive as OnRecord, OnDiscard and OnClosed. A connection's first record fixes its role, and
 * later application records go through Route. The peers and the ordered list of names are changed
 * on that strand without a lock; only the snapshot copied for outside callers has a mutex. Stop
 * must run from a thread the router does not own, since it waits for the strand and joins the
 * threads.
 */
#include "devkit/ruraze/DevRouter.h"

#include "devkit/ruraze/FeedRecord.h"
#include "framework/log/Log.h"
#include "framework/message/Package.h"

#include <json/reader.h>

#include <algorithm>
#include <future>

namespace RurazeDevkit {

ZZ_LOG_UNIT("DevRouter");

namespace {

// True only when the top-level value is an object. A payload of 42 parses but is refused by
// isObject, so callers can look up members without testing the type again.
bool ParseObject(const std::string& payload, Json::Value& out)
{
    Json::CharReaderBuilder builder;
    // Comments in the input are still accepted but not stored, so they cannot reappear when the
    // package is written out again inside a feed record.
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(payload.data(), payload.data() + payload.size(), &out, &errors) && out.isObject();
}

// The length is the byte count of the compact text, not its character count: {"a":1} has 7 bytes
// and becomes newline, 7, newline, {"a":1}.
std::string Framed(const Json::Value& value)
{
    std::string payload = FeedRecord::Compact(value);
    return "\n" + std::to_string(payload.size()) + "\n" + payload;
}

// Builds the summary used in log lines from the parts that are present. A response to a Query with
// Sequence 7 and Result Success gives "Response Query 7 Success"; the command word is empty there
// because Word skips answers.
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

// A thread count of 0 is raised to 1, because with no thread running m_io nothing would ever be
// accepted or routed.
DevRouter::DevRouter(LogSink log, unsigned threads)
    : m_log(std::move(log)), m_threadCount(std::max(1u, threads)), m_routing(asio::make_strand(m_io)),
      m_acceptor(m_io)
{
}

DevRouter::~DevRouter()
{
    // The handlers capture this and the threads are joinable, so both must be finished before the
    // members are destroyed.
    Stop();
}

// The observer is stored without a lock and read by Publish on the routing strand, so it has to be
// set before Listen starts the threads.
void DevRouter::SetObserver(Observer observer)
{
    m_observer = std::move(observer);
}

// Each step runs only if the previous one left ec clear, so the message reports the first failure.
// No thread has been started when this returns false, and error may be null.
bool DevRouter::Listen(const RouterAddress& address, std::string* error)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::DevRouter::Listen");
    std::error_code ec;
    // make_address resolves no names, so a host that is not a numeric IP address is refused in the
    // same way as a numeric one outside loopback.
    auto ip = asio::ip::make_address(address.Host(), ec);
    if (ec || !ip.is_loopback()) {
        if (error)
            *error = "the router listens on loopback only, not on '" + address.Host() + "'";
        return false;
    }
    asio::ip::tcp::endpoint endpoint(ip, address.Port());
    m_acceptor.open(endpoint.protocol(), ec);
    // Address reuse has an effect only if it is set between open and bind.
    if (!ec)
        m_acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        m_acceptor.bind(endpoint, ec);
    if (!ec)
        m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        if (error)
            *error = "cannot listen on " + address.ToString() + ": " + ec.message();
        // A separate error code keeps close from throwing and puts the acceptor back in its closed
        // state, from which it can be opened again.
        std::error_code ignored;
        m_acceptor.close(ignored);
        return false;
    }
    // The endpoint is read back from the socket because port 0 asks the system to choose one;
    // m_address then holds the real port. It is written before the threads exist, so they need no
    // lock to see it.
    auto bound = m_acceptor.local_endpoint();
    m_address = RouterAddress(bound.address().to_string(), bound.port()).ToString();
    // Without this guard run() would return as soon as no operation was pending, and the threads
    // would end. The first accept is also queued before any thread runs, so nothing else can touch
    // the acceptor at that moment.
    m_work.emplace(m_io.get_executor());
    StartAccept();
    for (unsigned i = 0; i < m_threadCount; ++i)
        m_threads.emplace_back([this] { m_io.run(); });
    ZZ_TRACE_END_BOOL(true);
    return true;
}

std::string DevRouter::Address() const
{
    return m_address;
}

// A later call returns at once because of m_stopped, which is a plain bool, so calls must not
// overlap. Called from the observer it would wait for the very strand it is occupying.
void DevRouter::Stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    // No threads means Listen never succeeded, so nothing would run a posted task and waiting for
    // one would hang.
    if (!m_threads.empty()) {
        // Stop new work and close every connection on the routing strand, then
        // let the io_context drain the aborted operations before joining.
        std::promise<void> closed;
        // Capturing closed by reference works because this function stays blocked until the task
        // has set it. An adoption queued earlier on the strand is closed by the loop; one queued
        // later sees m_closing and gives up its connection.
        asio::post(m_routing, [this, &closed] {
            m_closing = true;
            std::error_code ignored;
            m_acceptor.close(ignored);
            for (auto& [id, peer] : m_peers)
                peer.connection->Close();
            closed.set_value();
        });
        closed.get_future().wait();
        // With the guard gone, run() returns once the aborted operations and the work they posted
        // are done, which lets the joins finish.
        m_work.reset();
        for (auto& thread : m_threads)
            thread.join();
        m_threads.clear();
    }
    // The threads have been joined, so no handler can still be using a peer and the map can be
    // cleared outside the strand.
    m_peers.clear();
}

// Returns a copy of the snapshot rather than reading m_entries, which belongs to the routing
// strand, so a caller on another thread never touches routing state.
std::vector<DevRouter::Registration> DevRouter::Registrations() const
{
    std::lock_guard lock(m_registryMutex);
    return m_registrySnapshot;
}

// One accept is pending at a time, and OnAccept asks for the next. Each socket gets its own
// strand: handlers of one connection do not overlap, while different connections can progress on
// different threads.
void DevRouter::StartAccept()
{
    m_acceptor.async_accept(asio::make_strand(m_io),
                            [this](const std::error_code& error, asio::ip::tcp::socket socket) {
                                OnAccept(error, std::move(socket));
                            });
}

void DevRouter::OnAccept(const std::error_code& error, asio::ip::tcp::socket socket)
{
    // Closing the acceptor in Stop ends the pending accept with this error, and returning here
    // breaks the accept cycle. Other errors are logged and accepting goes on.
    if (error == asio::error::operation_aborted)
        return;
    if (!error) {
        std::error_code ignored;
        socket.set_option(asio::ip::tcp::no_delay(true), ignored); // records are small; do not hold them back
        auto connection = RecordConnection::Make(std::move(socket));
        // This handler does not run on the routing strand, so the peer map is reached only through
        // a post. The captured shared pointer keeps the connection alive until then.
        asio::post(m_routing, [this, connection] {
            if (m_closing)
                return; // the socket closes with the last reference
            // The lookup creates the peer entry. The callbacks below only post to this same
            // strand, so their work starts after this task has ended and finds the entry in place.
            m_peers[connection->Id()].connection = connection;
            std::uint64_t id = connection->Id();
            RecordConnection::Handlers handlers;
            // The callbacks carry the id instead of a peer or connection pointer. Work still
            // queued after OnClosed then simply fails its lookup, and the connection does not keep
            // itself alive through its own handlers.
            handlers.onRecord = [this, id](std::string&& payload) {
                asio::post(m_routing, [this, id, payload = std::move(payload)]() mutable {
                    OnRecord(id, std::move(payload));
                });
            };
            handlers.onDiscard = [this, id](const std::string& dropped) {
                asio::post(m_routing, [this, id, dropped] { OnDiscard(id, dropped); });
            };
            handlers.onClosed = [this, id](const std::string& reason) {
                asio::post(m_routing, [this, id, reason] { OnClosed(id, reason); });
            };
            connection->Start(std::move(handlers));
        });
    } else {
        Log("accept failed: " + error.message());
    }
    // The open check shares the strand with the close in Stop, so no new accept can be started on
    // an acceptor that Stop has closed.
    asio::post(m_routing, [this] {
        if (m_acceptor.is_open())
            StartAccept();
    });
}

// Sorts a payload by the peer's state: unreadable, first record, sent by a monitor, name
// registration, or a package to route. A missing id means the connection was removed while this
// task was queued.
void DevRouter::OnRecord(std::uint64_t id, std::string&& payload)
{
    auto found = m_peers.find(id);
    if (found == m_peers.end())
        return;
    Peer& peer = found->second;
    Json::Value package;
    if (!ParseObject(payload, package)) {
        std::string note = "record is no JSON package: " + FeedRecord::Printable(payload);
        Log("garbage from " + NameOf(peer) + ": " + note + " (dropped)");
        Publish(FeedRecord::Garbage(peer.primaryName, peer.connection->RemoteAddress(), note));
        // Only a connection that has not yet said who it is gets closed for garbage; one with a
        // role loses just this record.
        if (peer.role == Peer::Role::New) {
            Log("closing " + peer.connection->RemoteAddress() + ": its first record names nobody");
            peer.connection->Close();
        }
        return;
    }
    if (peer.role == Peer::Role::New) {
        HandleFirstRecord(peer, package, payload);
        return;
    }
    if (peer.role == Peer::Role::Monitor)
        return; // a monitor only listens
    // Only a RegTrace that is not a response is consumed here. A RegTrace response falls through
    // to Route like any other package, and a request with no Sender is ignored without being
    // forwarded.
    if (FeedRecord::Text(package, "ReqType") == "RegTrace" &&
        FeedRecord::Text(package, "MsgType") != "Response") {
        std::string name = FeedRecord::Text(package, "Sender");
        if (!name.empty())
            Register(peer, name);
        return;
    }
    Route(peer, package, payload);
}

// The order of the tests matters: the two tool names carry the reserved prefix themselves, so they
// must be recognised before the prefix test turns away every other name that starts with it.
void DevRouter::HandleFirstRecord(Peer& peer, const Json::Value& package, const std::string& payload)
{
    std::string sender = FeedRecord::Text(package, "Sender");
    const std::string& address = peer.connection->RemoteAddress();
    if (sender.empty()) {
        std::string note = "first record has no \"Sender\"";
        Log("garbage from " + address + ": " + note + "; closing it");
        Publish(FeedRecord::Garbage("", address, note));
        peer.connection->Close();
        return;
    }
    if (sender == kMonitorSender) {
        peer.role = Peer::Role::Monitor;
        peer.primaryName = sender;
        Log("monitor attached from " + address);
        return;
    }
    if (sender == kListSender) {
        Json::Value answer(Json::objectValue);
        answer["MsgType"] = "Response";
        answer["ReqType"] = "List";
        answer["Result"] = "Success";
        answer["Sequence"] = FeedRecord::Text(package, "Sequence");
        Json::Value list(Json::arrayValue);
        // There is one row per registered name, oldest first, so a connection with two names
        // appears twice.
        for (const auto& entry : m_entries) {
            Json::Value item(Json::objectValue);
            item["Name"] = entry.name;
            item["Address"] = entry.address;
            item["Since"] = entry.since;
            list.append(item);
        }
        answer["Parameter"]["Registrations"] = list;
        peer.primaryName = sender;
        // Publish also compares primaryName with kMonitorSender, so this role silences the
        // connection's later records without subscribing it to the feed.
        peer.role = Peer::Role::Monitor; // answered once, then it only listens until it closes
        peer.connection->Send(Framed(answer));
        return;
    }
    // rfind from position 0 is a prefix test: "ruraze.x" is refused, while "ruraze" and
    // "my.ruraze.x" count as application names.
    if (sender.rfind("ruraze.", 0) == 0) {
        Log("unknown tool '" + sender + "' from " + address + "; closing it");
        peer.connection->Close();
        return;
    }
    peer.role = Peer::Role::Application;
    Register(peer, sender);
    // A first record that is not a RegTrace does two jobs: it registers its sender and is then
    // delivered like any later one.
    if (FeedRecord::Text(package, "ReqType") != "RegTrace")
        Route(peer, package, payload);
}

// New names go to the end of m_entries, so its order is the order of registration, which
// FindReceiver depends on. Repeating a name on the same connection changes nothing, not even its
// place.
void DevRouter::Register(Peer& peer, const std::string& name)
{
    for (const auto& entry : m_entries)
        if (entry.name == name && entry.connectionId == peer.connection->Id())
            return; // already this connection's name
    if (peer.primaryName.empty())
        peer.primaryName = name;
    // This has to be looked up before the new entry is added, or it would find that entry and
    // report every name as taken.
    bool taken = FindReceiver(name) != nullptr;
    Entry entry{name, peer.connection->Id(), peer.connection->RemoteAddress(), FeedRecord::NowText()};
    m_entries.push_back(entry);
    {
        // The lock covers only the copy, so readers of the snapshot never wait for the log sink or
        // the observer.
        std::lock_guard lock(m_registryMutex);
        m_registrySnapshot.push_back({entry.name, entry.address, entry.since});
    }
    Log("registered " + name + " from " + entry.address + (taken ? " (it takes the name over)" : ""));
    Publish(FeedRecord::Registration("Register", name, entry.address));
}

// Searches from the newest entry back. If connection 3 and then connection 5 register X, 5
// receives; once OnClosed has removed the entries of 5, the same search finds 3. The pointer is
// valid until that peer is erased, so it must not be kept beyond the current task.
DevRouter::Peer* DevRouter::FindReceiver(const std::string& name)
{
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->name != name)
            continue;
        auto found = m_peers.find(it->connectionId);
        if (found != m_peers.end())
            return &found->second;
    }
    return nullptr;
}

// The frame is built from the received bytes, not from the parsed package, so receivers get the
// sender's own spelling and member order. The package serves only for the receiver lookup, the log
// and the feed.
void DevRouter::Route(Peer& from, const Json::Value& package, const std::string& payload)
{
    std::string receiver = FeedRecord::Text(package, "Receiver");
    std::string record = "\n" + std::to_string(payload.size()) + "\n" + payload;
    std::vector<std::string> to;
    if (receiver == "All") {
        // Walking connections instead of names delivers a broadcast once to a connection with
        // several names. The sender itself, tools and connections without a role yet are left out.
        for (auto& [id, peer] : m_peers) {
            if (id == from.connection->Id() || peer.role != Peer::Role::Application)
                continue;
            peer.connection->Send(record);
            to.push_back(peer.primaryName);
        }
        Log(from.primaryName + " -> All [" + std::to_string(to.size()) + "]  " + Describe(package));
        Publish(FeedRecord::Message(from.primaryName, to, true, {}, package));
        return;
    }
    // A package without a Receiver looks up an empty name and finds nobody, because neither caller
    // of Register passes one.
    Peer* target = FindReceiver(receiver);
    if (!target) {
        std::string note = "no application registered as '" + receiver + "'";
        Log("dropped " + Describe(package) + " from " + from.primaryName + ": " + note);
        Publish(FeedRecord::Message(from.primaryName, {}, false, note, package));
        return;
    }
    target->connection->Send(record);
    // The feed shows the receiver's first name even if the record used another one: a package for
    // Business_MeetingApp is listed under MeetingApp if that was registered first. The log line
    // keeps the name as addressed.
    to.push_back(target->primaryName);
    Log(from.primaryName + " -> " + receiver + "  " + Describe(package));
    Publish(FeedRecord::Message(from.primaryName, to, true, {}, package));
}

// Reports bytes the connection could not fit into a record. Whatever the peer's role, the
// connection stays open here.
void DevRouter::OnDiscard(std::uint64_t id, const std::string& dropped)
{
    auto found = m_peers.find(id);
    if (found == m_peers.end())
        return;
    std::string note =
        std::to_string(dropped.size()) + " bytes fit no record: " + FeedRecord::Printable(dropped);
    Log("garbage from " + NameOf(found->second) + ": " + note + " (dropped)");
    Publish(FeedRecord::Garbage(found->second.primaryName, found->second.connection->RemoteAddress(), note));
}

void DevRouter::OnClosed(std::uint64_t id, const std::string& reason)
{
    auto found = m_peers.find(id);
    if (found == m_peers.end())
        return;
    // The copy outlives the erase and holds the connection, whose address is needed below. Erasing
    // first also keeps Publish from sending to the closed peer.
    Peer peer = found->second;
    m_peers.erase(found);
    std::vector<Entry> gone;
    // The partition must be stable: the order of the remaining entries decides which connection
    // receives a shared name. The removed ones are copied to gone before they are erased.
    auto keep = std::stable_partition(m_entries.begin(), m_entries.end(),
                                      [id](const Entry& entry) { return entry.connectionId != id; });
    gone.assign(keep, m_entries.end());
    m_entries.erase(keep, m_entries.end());
    {
        std::lock_guard lock(m_registryMutex);
        m_registrySnapshot.clear();
        for (const auto& entry : m_entries)
            m_registrySnapshot.push_back({entry.name, entry.address, entry.since});
    }
    std::string why = reason.empty() ? "" : " (" + reason + ")";
    // An application produces one Unregister record for each name it held. A list tool, or a
    // connection that never got a role, leaves without a log line.
    if (peer.role == Peer::Role::Application) {
        Log("closed " + NameOf(peer) + why);
        for (const auto& entry : gone)
            Publish(FeedRecord::Registration("Unregister", entry.name, entry.address));
    } else if (peer.role == Peer::Role::Monitor && peer.primaryName == kMonitorSender) {
        Log("monitor detached from " + peer.connection->RemoteAddress() + why);
    }
}

void DevRouter::Publish(Json::Value feedRecord)
{
    std::string record;
    for (auto& [id, peer] : m_peers) {
        if (peer.role != Peer::Role::Monitor || peer.primaryName != kMonitorSender)
            continue;
        // The text is framed once, for the first monitor found, and reused for the rest; with no
        // monitor it is never built. An empty string can mean "not built yet" because a framed
        // record contains at least its newlines and length.
        if (record.empty())
            record = Framed(feedRecord);
        peer.connection->Send(record);
    }
    if (m_observer)
        m_observer(feedRecord);
}

void DevRouter::Log(const std::string& line)
{
    ZZ_FUNCTION("RurazeDevkit::DevRouter::Log");
    // The line is passed as an argument, not as the format, since it can contain percent signs
    // received from a peer.
    ZZ_DEBUG("%s", line.c_str());
    // The date and the T fill the first 11 characters of NowText, so the 12 from there on are the
    // time with milliseconds, such as 07:08:09.005.
    if (m_log)
        m_log(FeedRecord::NowText().substr(11, 12) + " router: " + line);
}

// Gives the name with the address in brackets, or the address alone while the connection has no
// name.
std::string DevRouter::NameOf(const Peer& peer) const
{
    if (peer.primaryName.empty())
        return peer.connection->RemoteAddress();
    return peer.primaryName + " (" + peer.connection->RemoteAddress() + ")";
}

} // namespace RurazeDevkit
