#include "devkit/trace/TraceReplay.h"

#include "devkit/client/RequestBuilder.h"
#include "devkit/router/FeedRecord.h"
#include "framework/message/RecordFrame.h"

#include <chrono>

namespace RurazeDevkit {

namespace {

// A package for which Checked gives no frame is not sent.
void Send(RecordConnection& connection, const Json::Value& package)
{
    if (auto record = ZivovaZeruz::RecordFrame::Checked(FeedRecord::Compact(package)))
        connection.Send(std::move(*record));
}

std::string Brief(const Json::Value& package)
{
    std::string text = FeedRecord::Text(package, "Sender") + " \xE2\x86\x92 " +
                       FeedRecord::Text(package, "Receiver") + "  " + FeedRecord::Text(package, "ReqType");
    const std::string word = FeedRecord::Word(package);
    return text + (word.empty() ? "" : " " + word) + "  " + FeedRecord::Text(package, "Sequence");
}

Json::Value DifferencesJson(const std::vector<MemberDiff::Difference>& differences)
{
    Json::Value list(Json::arrayValue);
    for (const auto& d : differences) {
        Json::Value item(Json::objectValue);
        item["Path"] = d.path;
        item["Recorded"] = d.recorded;
        item["Got"] = d.got;
        list.append(item);
    }
    return list;
}

const char* KindName(SentComparison::Finding::Kind kind)
{
    switch (kind) {
    case SentComparison::Finding::Kind::Changed:
        return "changed";
    case SentComparison::Finding::Kind::Missing:
        return "missing";
    case SentComparison::Finding::Kind::Extra:
        return "extra";
    }
    return "changed";
}

} // namespace

TraceReplay::TraceReplay(ReplayPlan& plan, MemberDiff diff, std::ostream& out, std::ostream& err, bool json)
    : m_plan(plan), m_diff(std::move(diff)), m_json(json), m_out(out), m_err(err),
      m_work(asio::make_work_guard(m_io)), m_thread([this] { m_io.run(); })
{
}

// Destroying a joinable std::thread ends the program, so the thread is joined here if Finish was
// not called before.
TraceReplay::~TraceReplay()
{
    Finish();
}

// Opens one socket for each connection of the plan and registers all its names on it. It stops at
// the first failure; links made until then stay open until Finish.
bool TraceReplay::Connect(const RouterAddress& address)
{
    for (const auto& connection : m_plan.Connections()) {
        asio::ip::tcp::socket socket(m_io);
        std::error_code ec;
        socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address(address.Host()), address.Port()), ec);
        if (ec) {
            m_err << "ruraze replay: no router at " << address.ToString() << ": " << ec.message() << "\n";
            return false;
        }
        // Small records go out at once instead of being gathered. A failure is ignored, as it
        // affects timing alone.
        socket.set_option(asio::ip::tcp::no_delay(true), ec);
        // Read before the socket is moved into the connection, after which it can no longer be
        // asked.
        const asio::ip::tcp::endpoint local = socket.local_endpoint(ec);
        for (const auto& registered : connection.names)
            m_holders[registered] = local.address().to_string() + ":" + std::to_string(local.port());
        auto link = RecordConnection::Make(std::move(socket));
        RecordConnection* raw = link.get();
        const std::string name = connection.firstName;
        RecordConnection::Handlers handlers;
        // This handler is given to the connection itself, so it takes the plain pointer; holding
        // `link` could keep the connection alive through its own handler.
        handlers.onRecord = [this, raw, name](std::string&& payload) { OnRecord(name, *raw, payload); };
        // Captures m_exchange rather than `this`, as it needs nothing else of the object. One
        // closed connection sets the flag for all, and notifying wakes any wait so that it need
        // not run to its end.
        handlers.onClosed = [exchange = m_exchange](const std::string&) {
            std::lock_guard lock(exchange->mutex);
            exchange->closed = true;
            exchange->changed.notify_all();
        };
        // The handlers are in place before the names are registered, so nothing the router sends
        // in reply is missed. The registrations' answers are not waited for.
        link->Start(std::move(handlers));
        for (const auto& registered : connection.names)
            Send(*link, RequestBuilder::Registration(registered).Value());
        m_connections[name] = link;
        m_players += (m_players.empty() ? "" : ", ") + name;
    }
    return true;
}

// On the connections' strand: an answer is kept for the playing thread; a
// request of the plug-in is kept for CheckSent and, when it wants an answer,
// gets one.
void TraceReplay::OnRecord(const std::string& name, RecordConnection& connection, const std::string& payload)
{
    auto package = RequestBuilder::ParseJson(payload, nullptr);
    if (!package || !package->isObject())
        return;
    // Answers are filed by Sequence alone, whichever connection brought them; a later one with the
    // same Sequence replaces the earlier.
    if (FeedRecord::Text(*package, "MsgType") == "Response") {
        std::lock_guard lock(m_exchange->mutex);
        m_exchange->answers[FeedRecord::Text(*package, "Sequence")] = *package;
        m_exchange->changed.notify_all();
        return;
    }
    // Filed under the connection that received it, which is how CheckSent looks it up.
    if (FeedRecord::Text(*package, "Sender") == m_plan.Plugin()) {
        std::lock_guard lock(m_exchange->mutex);
        m_exchange->sent[name].push_back(*package);
        m_exchange->changed.notify_all();
    }
    // The lock above is released by now, and has to be: AnswerFor may take the same mutex to add a
    // note.
    if ((*package)["NeedResponse"].isBool() && (*package)["NeedResponse"].asBool())
        Send(connection, AnswerFor(name, *package));
}

// Takes the recorded answer from the plan if there is one, else makes a plain success. The two
// mutexes are held one after the other, never together, so they cannot deadlock.
Json::Value TraceReplay::AnswerFor(const std::string& name, const Json::Value& request)
{
    std::optional<Json::Value> answer;
    {
        std::lock_guard lock(m_planMutex);
        answer = m_plan.TakeAnswer(name, request);
    }
    if (answer)
        return *answer;
    // Not in the trace: answered the way a scripted peer answers.
    Json::Value made = request;
    // The copy keeps the remaining fields, such as Sequence, by which the sender can match the
    // answer.
    made["MsgType"] = "Response";
    // Both names are read from `request`: by the next line `made` has lost its original Sender.
    made["Sender"] = request.get("Receiver", "");
    made["Receiver"] = request.get("Sender", "");
    made["Result"] = "Success";
    made["Parameter"] = Json::Value(Json::objectValue);
    std::lock_guard lock(m_exchange->mutex);
    m_exchange->notes.push_back(name + " had no recorded answer to " + Brief(request) + "; answered Success");
    return made;
}

// Sends the requests one after another in the plan's order, each after the wait for the one
// before. Needs Connect to have succeeded, since it looks up the links by name. False means that
// the connection closed while an answer was due.
bool TraceReplay::Play(int waitSeconds)
{
    const auto& requests = m_plan.Requests();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto& request = requests[i];
        {
            // An older answer with the same Sequence would end the wait at once. It is erased
            // before sending, because the new one may arrive right after.
            std::lock_guard lock(m_exchange->mutex);
            m_exchange->answers.erase(FeedRecord::Text(request.package, "Sequence"));
        }
        Send(*m_connections[request.connection], request.package);
        std::optional<Json::Value> got;
        // A request that wants no answer and has none recorded is not waited for.
        if (request.wantsAnswer || request.recordedAnswer) {
            got = Await(request, waitSeconds);
            std::lock_guard lock(m_exchange->mutex);
            // An answer that arrived before the close still counts.
            if (!got && m_exchange->closed) {
                m_err << "ruraze replay: the router closed the connection\n";
                Report(i, request, got);
                return false;
            }
        }
        Report(i, request, got);
    }
    return true;
}

std::optional<Json::Value> TraceReplay::Await(const ReplayPlan::Request& request, int waitSeconds)
{
    const std::string sequence = FeedRecord::Text(request.package, "Sequence");
    // A positive waitSeconds wins; otherwise the request's own Timeout holds, 5 when it has none
    // and at least 1.
    const int seconds =
        waitSeconds > 0 ? waitSeconds : std::max(1, request.package.get("Timeout", 5).asInt());
    std::unique_lock lock(m_exchange->mutex);
    // Waits a quarter longer than the seconds say: a Timeout of 5 gives 6250 ms, so an answer
    // right at the limit still gets through.
    m_exchange->changed.wait_for(lock, std::chrono::milliseconds(seconds * 1250), [&] {
        return m_exchange->closed || m_exchange->answers.count(sequence) != 0;
    });
    auto found = m_exchange->answers.find(sequence);
    if (found == m_exchange->answers.end())
        return std::nullopt;
    // Returned as a copy, since the map may change once the lock is released.
    return found->second;
}

void TraceReplay::Report(std::size_t index, const ReplayPlan::Request& request,
                         const std::optional<Json::Value>& got)
{
    std::vector<ReplayPlan::Difference> differences;
    if (request.recordedAnswer && got)
        differences = m_diff.Compare(*request.recordedAnswer, *got, &m_tally);
    else if (request.recordedAnswer)
        differences.push_back({"", "an answer", "none within the wait"});
    else if (got)
        differences.push_back({"", "no answer", FeedRecord::Compact(*got)});
    if (differences.empty())
        ++m_same;
    else
        ++m_differing;
    if (m_json) {
        Json::Value item(Json::objectValue);
        item["Number"] = static_cast<Json::UInt64>(index + 1);
        item["Line"] = static_cast<Json::UInt64>(request.line);
        item["Message"] = Brief(request.package);
        item["Same"] = differences.empty();
        item["Differences"] = DifferencesJson(differences);
        m_report["Requests"].append(item);
        return;
    }
    const std::string label = std::to_string(index + 1) + ". " + Brief(request.package) + " (trace line " +
                              std::to_string(request.line) + ")";
    if (differences.empty()) {
        m_out << "  ok    " << label << "\n";
    } else {
        m_out << "  DIFF  " << label << "\n";
        for (const auto& d : differences)
            m_out << "        " << (d.path.empty() ? std::string("answer") : d.path) << ": recorded "
                  << d.recorded << ", got " << d.got << "\n";
    }
    m_out << std::flush;
}

void TraceReplay::CheckSent(int waitSeconds)
{
    if (!m_plan.ComparesSent()) {
        Note("what the plug-in sends is compared only when every sender plays (no --sender)");
        return;
    }
    const auto& recorded = m_plan.Sent();
    auto allCame = [&] {
        for (const auto& [name, messages] : recorded) {
            auto got = m_exchange->sent.find(name);
            if (got == m_exchange->sent.end() || got->second.size() < messages.size())
                return false;
        }
        return true;
    };
    std::map<std::string, std::vector<Json::Value>> sent;
    {
        std::unique_lock lock(m_exchange->mutex);
        m_exchange->changed.wait_for(lock, std::chrono::seconds(waitSeconds > 0 ? waitSeconds : 2),
                                     [&] { return m_exchange->closed || allCame(); });
        sent = m_exchange->sent;
    }
    std::vector<std::pair<std::string, SentComparison::Result>> byReceiver;
    for (const auto& connection : m_plan.Connections()) {
        auto found = recorded.find(connection.firstName);
        const std::vector<SentComparison::Recorded> none;
        const auto& expected = found == recorded.end() ? none : found->second;
        m_sentRecorded += expected.size();
        byReceiver.emplace_back(
            connection.firstName,
            SentComparison::Compare(expected, sent[connection.firstName], m_diff, &m_tally));
        m_sentSame += byReceiver.back().second.same;
        if (byReceiver.back().second.findings.empty() && !m_json)
            m_out << "  ok    " << connection.firstName << ": " << byReceiver.back().second.same
                  << " messages of the plug-in as recorded\n";
    }
    const std::vector<SentComparison::Group> groups = SentComparison::Grouped(byReceiver);
    m_sentDiffering += groups.size();
    for (const auto& group : groups)
        ReportGroup(group);
    m_out << std::flush;
}

// One DIFF block: "R: " for one receiver, "N receivers (A, B, ...): " for
// the receivers of a broadcast that differs alike.
void TraceReplay::ReportGroup(const SentComparison::Group& group)
{
    using Kind = SentComparison::Finding::Kind;
    const SentComparison::Finding& finding = group.finding;
    if (m_json) {
        Json::Value item(Json::objectValue);
        item["Receivers"] = Json::Value(Json::arrayValue);
        for (const auto& receiver : group.receivers)
            item["Receivers"].append(receiver);
        item["Kind"] = KindName(finding.kind);
        if (finding.kind != Kind::Extra)
            item["Line"] = static_cast<Json::UInt64>(finding.line);
        item["Message"] = Brief(finding.package);
        item["Differences"] = DifferencesJson(finding.differences);
        m_report["SentDifferences"].append(item);
        return;
    }
    std::string receivers;
    for (const auto& receiver : group.receivers)
        receivers += (receivers.empty() ? "" : ", ") + receiver;
    if (group.receivers.size() > 1)
        receivers = std::to_string(group.receivers.size()) + " receivers (" + receivers + ")";
    m_out << "  DIFF  " << receivers << ": " << Brief(finding.package);
    if (finding.kind == Kind::Extra) {
        m_out << " (not in the trace)\n";
        return;
    }
    m_out << " (trace line " << finding.line << ")"
          << (finding.kind == Kind::Missing ? ": recorded, not sent this time" : "") << "\n";
    for (const auto& d : finding.differences)
        m_out << "        " << (d.path.empty() ? std::string("message") : d.path) << ": recorded "
              << d.recorded << ", got " << d.got << "\n";
}

void TraceReplay::Note(const std::string& text)
{
    if (m_json)
        m_report["Notes"].append(text);
    else
        m_out << "  note: " << text << "\n";
}

void TraceReplay::Finish()
{
    if (!m_thread.joinable())
        return;
    for (auto& [name, link] : m_connections)
        link->Close();
    m_work.reset();
    m_thread.join();
    std::vector<std::string> notes;
    {
        std::lock_guard lock(m_exchange->mutex);
        notes = m_exchange->notes;
    }
    for (const auto& note : notes)
        Note(note);
}

} // namespace RurazeDevkit
