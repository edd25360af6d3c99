// Plays a ReplayPlan against a running router: one connection per playing
// connection of the trace, registered under every name it had, the recorded
// requests sent one after the other, each answer compared with the recorded
// one (an ok or DIFF line per request), the plug-in's requests to those
// names answered as the trace answered them, and, at the end, what the
// plug-in sent to each connection compared with what the trace holds.
//
// Threads: one thread of its own runs the connections; Play and the other
// calls run on the caller's thread. The destructor closes and joins.
#pragma once

#include "devkit/router/RecordConnection.h"
#include "devkit/router/RouterAddress.h"
#include "devkit/trace/ReplayPlan.h"

#include <asio.hpp>
#include <json/value.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace RurazeDevkit {

class TraceReplay
{
public:
    // `plan` must outlive the replay; its recorded answers are taken as the
    // plug-in asks for them. `diff` compares answers and sent messages. With
    // `json`, nothing is printed on `out`: what would be is kept in Report().
    TraceReplay(ReplayPlan& plan, MemberDiff diff, std::ostream& out, std::ostream& err, bool json = false);
    ~TraceReplay();
    TraceReplay(const TraceReplay&) = delete;
    TraceReplay& operator=(const TraceReplay&) = delete;

    // Opens and registers the plan's connections. False, with a line on
    // `err`, when the router is not there.
    bool Connect(const RouterAddress& address);
    // The playing connections' names, "A, B".
    const std::string& Players() const { return m_players; }
    // Every name the replay registers, with the address the router sees for
    // the connection that holds it.
    const std::map<std::string, std::string>& Holders() const { return m_holders; }
    // Plays every request in order, waiting `waitSeconds` for each answer
    // (0: the request's own "Timeout", at least 1 s). False, with a line on
    // `err`, when the router closed a connection.
    bool Play(int waitSeconds);
    // After Play: waits, at most `waitSeconds` (0: 2 s), until every
    // connection got as many messages of the plug-in as the trace holds, then
    // compares them, an ok line per connection and a DIFF line per message
    // that differs, is missing or is not in the trace (one for all the
    // receivers of a broadcast that differs alike).
    void CheckSent(int waitSeconds);
    // A line of its own among the replay's: "  note: TEXT".
    void Note(const std::string& text);
    // Closes the connections, joins the thread and prints what the replay
    // answered on its own. Safe to call twice.
    void Finish();

    std::size_t Same() const { return m_same; }
    std::size_t Differing() const { return m_differing; }
    std::size_t SentRecorded() const { return m_sentRecorded; }
    std::size_t SentSame() const { return m_sentSame; }
    // Differences of the plug-in's messages, a broadcast's counted once.
    std::size_t SentDiffering() const { return m_sentDiffering; }
    const MemberDiff& Diff() const { return m_diff; }
    // What the comparisons met: what each --ignore left out.
    const MemberDiff::Tally& Tally() const { return m_tally; }
    // With `json`: "Requests", "SentDifferences" and "Notes", as the
    // lines would have said them.
    const Json::Value& Report() const { return m_report; }

private:
    // The answers that came back, by "Sequence", and what the replay answered
    // for the plug-in; shared by the connections' strand and the playing thread.
    struct Exchange
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::map<std::string, Json::Value> answers;
        std::map<std::string, std::vector<Json::Value>> sent; // the plug-in's requests, by connection
        std::vector<std::string> notes;
        bool closed = false;
    };

    void OnRecord(const std::string& name, RecordConnection& connection, const std::string& payload);
    Json::Value AnswerFor(const std::string& name, const Json::Value& request);
    // The answer to one request within the wait; nothing when none came.
    std::optional<Json::Value> Await(const ReplayPlan::Request& request, int waitSeconds);
    void Report(std::size_t index, const ReplayPlan::Request& request, const std::optional<Json::Value>& got);
    void ReportGroup(const SentComparison::Group& group);

    ReplayPlan& m_plan;
    const MemberDiff m_diff;
    MemberDiff::Tally m_tally; // on the caller's thread, as the comparisons are
    const bool m_json;
    Json::Value m_report{Json::objectValue};
    std::mutex m_planMutex;
    std::ostream& m_out;
    std::ostream& m_err;
    asio::io_context m_io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work;
    std::thread m_thread;
    std::shared_ptr<Exchange> m_exchange = std::make_shared<Exchange>();
    std::map<std::string, std::shared_ptr<RecordConnection>> m_connections;
    std::map<std::string, std::string> m_holders;
    std::string m_players;
    std::size_t m_same = 0;
    std::size_t m_differing = 0;
    std::size_t m_sentRecorded = 0;
    std::size_t m_sentSame = 0;
    std::size_t m_sentDiffering = 0;
};

} // namespace RurazeDevkit
