/*
 * Plays a scenario against a plug-in over a private router and judges it by what the router
 * reports. Run sets up the router, the peers and the plug-in in that order, plays the steps, then
 * takes everything down before it writes the diagram and the summary. OnFeed is the router's
 * observer: it records registrations and messages under m_mutex and signals m_changed. WaitUntil
 * and PlayStep sleep on that signal and look at the recorded state, so the driving thread learns
 * of progress through the feed alone. Set-up faults end in 2, missing messages in 1.
 */
#include "devkit/ruraze/DemoRun.h"

#include "devkit/loglib/LogSetup.h"
#include "devkit/ruraze/DevRouter.h"
#include "devkit/ruraze/FeedRecord.h"
#include "devkit/ruraze/PluginLibrary.h"
#include "devkit/ruraze/RequestBuilder.h"
#include "devkit/ruraze/ScriptedPeer.h"
#include "devkit/ruraze/TrafficLine.h"
#include "framework/log/Log.h"
#include "os/ChildProcess.h"
#include "os/ExecutablePath.h"

#include <asio.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace RurazeDevkit {

ZZ_LOG_UNIT("DemoRun");

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

fs::path ExecutableDir()
{
    std::string self = os::ExecutablePath();
    return self.empty() ? fs::path() : fs::path(self).parent_path();
}

// `text` with every {key} of `values` replaced.
std::string Substitute(std::string text, const std::vector<std::pair<std::string, std::string>>& values)
{
    // The search resumes behind the inserted value, so a value that contains its own placeholder
    // cannot loop for ever. Keys are handled one after the other, so a later key is also replaced
    // inside the value of an earlier one.
    for (const auto& [key, value] : values) {
        const std::string placeholder = "{" + key + "}";
        for (std::size_t at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + value.size()))
            text.replace(at, placeholder.size(), value);
    }
    return text;
}

std::string FirstExisting(const std::vector<std::string>& candidates)
{
    for (const auto& path : candidates) {
        // The error_code overload makes a path that cannot be examined count as absent instead of
        // throwing, and the search goes on with the next candidate.
        std::error_code ec;
        if (!path.empty() && fs::is_regular_file(path, ec))
            return path;
    }
    return {};
}

} // namespace

DemoRun::DemoRun(Options options, std::ostream& out, std::ostream& err)
    : m_options(std::move(options)), m_out(out), m_err(err)
{
}

std::vector<std::string> DemoRun::ScenarioCandidates()
{
    std::vector<std::string> candidates;
    // The environment comes first, so it overrides the file beside the executable; a variable set
    // to nothing counts as unset.
    if (const char* env = std::getenv("RURAZE_SCENARIO"); env && *env)
        candidates.emplace_back(env);
    candidates.push_back((ExecutableDir() / "meeting-room.json").string());
#ifdef RURAZE_SOURCE_SCENARIO
    candidates.emplace_back(RURAZE_SOURCE_SCENARIO);
#endif
    return candidates;
}

std::vector<std::string> DemoRun::LibraryCandidates()
{
    std::vector<std::string> candidates;
    if (const char* env = std::getenv("RURAZE_PLUGIN"); env && *env)
        candidates.emplace_back(env);
#ifdef RURAZE_BUILT_PLUGIN
    candidates.emplace_back(RURAZE_BUILT_PLUGIN);
#endif
    // lexically_normal folds the ".." parts by text alone: an executable in /b/devkit/ruraze gives
    // /b/business/libRUrazeBusiness.so. It is the last resort, after the environment and the path
    // set at build time.
    candidates.push_back(
        (ExecutableDir() / "../../business/libRUrazeBusiness.so").lexically_normal().string());
    return candidates;
}

// The caller holds m_mutex, because both the router's observer and the driving thread write to the
// trace. Once Run has closed the file, records are silently dropped here.
void DemoRun::WriteTraceLine(const Json::Value& record)
{
    if (m_trace.is_open())
        m_trace << FeedRecord::Compact(record) << "\n";
}

void DemoRun::OnFeed(const Json::Value& record)
{
    {
        // One lock covers the trace, the registered names, the messages and the printed line, so a
        // waiter sees a record's effects together and the trace keeps the order of m_messages.
        std::lock_guard lock(m_mutex);
        WriteTraceLine(record);
        std::string event = FeedRecord::Text(record, "Event");
        if (event == "Register")
            m_registered.insert(FeedRecord::Text(record, "Name"));
        else if (event == "Unregister")
            m_registered.erase(FeedRecord::Text(record, "Name"));
        if (event == "Message") {
            m_messages.push_back(record);
            m_diagram.Add(record);
        }
        // Garbage is printed even in quiet mode, since it points to a broken record rather than to
        // ordinary conversation.
        if (!m_options.quiet || event == "Garbage")
            m_out << "    " << TrafficLine::Format(record) << "\n" << std::flush;
    }
    // Notified after the lock is released, so a woken waiter does not block on it at once. Every
    // record wakes the waiters, which check for themselves whether it matters to them.
    m_changed.notify_all();
}

// `done` runs on the calling thread with m_mutex held: it may read the recorded state but must not
// lock the mutex again. The result is what `done` says at the end, so a condition met just at the
// time-out still counts.
bool DemoRun::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, done);
}

// Sends one step's request as `from` and collects the expectations that no routed message met. A
// step that fails does not throw or stop the demo; its `missing` list carries the reason to the
// summary.
DemoRun::StepOutcome DemoRun::PlayStep(std::size_t index, const ScenarioStep& step, ScriptedPeer& from)
{
    StepOutcome outcome{step.title, {}, 0ms};
    auto started = std::chrono::steady_clock::now();
    RequestDraft draft;
    draft.as = from.Name();
    draft.to = step.to;
    draft.kind = step.kind;
    draft.content = FeedRecord::Compact(step.parameter);
    draft.timeout = 5;
    std::string error;
    auto request = RequestBuilder::Build(draft, &error);
    if (!request) {
        // A request that cannot be built is reported as something missing, so the step counts as
        // failed although nothing was sent.
        outcome.missing.push_back("the step's request: " + error);
        return outcome;
    }
    std::size_t mark = 0;
    {
        std::lock_guard lock(m_mutex);
        // The mark is taken before the request is sent. Taken afterwards, it could lie behind a
        // quick answer, which would then never be looked at.
        mark = m_messages.size();
        m_out << "\n" << index + 1 << ". " << step.title << "\n" << std::flush;
        m_diagram.AddHeading(std::to_string(index + 1) + ". " + step.title);
        // The step's heading goes into the trace as a record of its own, under the same lock as
        // the mark, so the messages this step causes follow it in the file.
        Json::Value heading(Json::objectValue);
        heading["Time"] = FeedRecord::NowText();
        heading["Event"] = "Step";
        heading["Index"] = static_cast<Json::UInt>(index + 1);
        heading["Title"] = step.title;
        WriteTraceLine(heading);
    }
    from.Send(*request);

    // Expectations are met in order, each by a message routed after the one
    // that met the previous expectation.
    std::size_t position = mark;
    // One deadline serves the whole step, not each expectation. After a miss has used it up, the
    // remaining expectations are only checked against what has already arrived.
    auto deadline = started + std::chrono::milliseconds(m_scenario.stepTimeoutMs);
    for (const auto& expectation : step.expect) {
        bool found = false;
        // Held while scanning, because OnFeed appends to m_messages from another thread and may
        // move its elements; the wait releases it so that new messages can come in.
        std::unique_lock lock(m_mutex);
        for (;;) {
            // `position` survives a wake-up, so each pass looks only at new messages. With a mark
            // of 7, a first expectation met by message 8 leaves `position` at 9, and the second
            // one starts there.
            for (; position < m_messages.size(); ++position) {
                if (expectation.Matches(m_messages[position]["Package"])) {
                    found = true;
                    ++position;
                    break;
                }
            }
            if (found || m_changed.wait_until(lock, deadline) == std::cv_status::timeout) {
                if (!found) {
                    // One last look at what arrived with the time-out.
                    for (; position < m_messages.size(); ++position)
                        if (expectation.Matches(m_messages[position]["Package"])) {
                            found = true;
                            ++position;
                            break;
                        }
                }
                break;
            }
        }
        if (!found) {
            outcome.missing.push_back(expectation.Describe());
            position = mark; // later expectations may still have been met
        }
    }
    outcome.took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return outcome;
}

bool DemoRun::StartHostCommand(os::ChildProcess& host, const std::string& routerAddress, const fs::path& outDir)
{
    // The log path handed over comes from an absolute folder, so it holds even if the host works
    // in another directory.
    const std::string command = Substitute(m_options.hostCommand, {{"router", routerAddress},
                                                                   {"name", m_scenario.plugin},
                                                                   {"log", (outDir / "plugin.log").string()}});
    const std::string output = (outDir / "host.log").string();
    std::error_code ignored;
    // Removes the output of an earlier run, so that it is not mistaken for this one's. Failing to
    // remove it is no reason to stop.
    fs::remove(output, ignored);
    m_out << "  host     " << command << "\n";
    std::string error;
    if (!host.Start(command, output, &error)) {
        m_err << "ruraze demo: " << error << "\n";
        return false;
    }
    return true;
}

void DemoRun::StopHostCommand(os::ChildProcess& host)
{
    // The host stops its plug-in on a line "stop"; one that does not listen
    // is ended after a grace period.
    host.WriteLine("stop");
    // Closing the input after the line also ends a host that reads until end of file.
    host.CloseInput();
    // No value means the host is still running after the 10 s. Neither that nor a non-zero exit
    // code changes the demo's result; both are only reported.
    std::optional<int> code = host.Wait(10s);
    if (!code) {
        m_err << "ruraze demo: the host command did not stop within 10 s of a line \"stop\"; ended it\n";
        host.Kill();
    } else if (*code != 0) {
        m_err << "ruraze demo: the host command exited with " << *code << " (see host.log)\n";
    }
}

int DemoRun::Run()
{
    ZZ_TRACE_SCOPE("RurazeDevkit::DemoRun::Run");
    auto begun = std::chrono::steady_clock::now();
    std::string error;
    // A scenario given by the user is taken as it is, with no fallback to the candidates, so a
    // mistyped path is reported rather than replaced by the shipped file.
    std::string scenarioPath =
        m_options.scenario.empty() ? FirstExisting(ScenarioCandidates()) : m_options.scenario;
    if (scenarioPath.empty()) {
        m_err << "ruraze demo: no scenario file found (give --scenario FILE)\n";
        return 2;
    }
    auto scenario = Scenario::Load(scenarioPath, &error);
    if (!scenario) {
        m_err << "ruraze demo: " << error << "\n";
        return 2;
    }
    m_scenario = *scenario;
    const bool external = !m_options.hostCommand.empty();
    std::string libraryPath =
        m_options.library.empty() ? FirstExisting(LibraryCandidates()) : m_options.library;
    // An external host brings its own plug-in, so a missing library matters only when it is to be
    // loaded here.
    if (libraryPath.empty() && !external) {
        m_err << "ruraze demo: the plug-in library was not found (build RUrazeBusiness or give --library "
                 "FILE)\n";
        return 2;
    }
    fs::path outDir = fs::absolute(m_options.out);
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (ec) {
        m_err << "ruraze demo: cannot create " << outDir.string() << ": " << ec.message() << "\n";
        return 2;
    }
    m_trace.open(outDir / "trace.jsonl", std::ios::out | std::ios::trunc);
    // Shared because the router keeps the log callback in a copyable function object, while a
    // stream cannot be copied; the callback holds the file open for as long as it exists.
    auto routerLog = std::make_shared<std::ofstream>(outDir / "router.log", std::ios::out | std::ios::trunc);
    if (!m_trace || !*routerLog) {
        m_err << "ruraze demo: cannot write into " << outDir.string() << "\n";
        return 2;
    }
    m_diagram = SequenceDiagram(m_scenario.name.empty() ? "ruraze demo" : m_scenario.name);
    m_out << "ruraze demo: " << m_scenario.name << "\n"
          << "  scenario " << scenarioPath << "\n"
          << "  plug-in  " << (external ? "run by the host command" : libraryPath) << "\n";

    DevRouter router([routerLog](const std::string& line) { *routerLog << line << "\n" << std::flush; });
    // Set before Listen, so that the feed is observed from the first connection on. OnFeed uses
    // this object, which therefore has to outlive the router's activity.
    router.SetObserver([this](const Json::Value& record) { OnFeed(record); });
    // Port 0 lets the system pick a free port, so several demos can run side by side; the real
    // address is read back from the router afterwards.
    if (!router.Listen(RouterAddress("127.0.0.1", 0), &error)) {
        m_err << "ruraze demo: " << error << "\n";
        return 2;
    }
    auto address = RouterAddress::Parse(router.Address(), &error);
    m_out << "  router   " << router.Address() << "\n\nstarting the scripted peers and the plug-in\n";

    asio::io_context peerIo;
    // Without the guard, run() would return as soon as no work was pending, possibly before the
    // first peer connects.
    auto work = asio::make_work_guard(peerIo);
    std::thread peerThread([&peerIo] { peerIo.run(); });
    std::vector<std::unique_ptr<ScriptedPeer>> peers;
    // From here on a failure sets `status` instead of returning: the peer thread is running, and
    // destroying a thread that has not been joined ends the process. Later stages are skipped
    // while the teardown below still runs.
    int status = 0;
    PluginLibrary plugin;
    os::ChildProcess host;
    std::vector<StepOutcome> outcomes;
    std::set<std::string> wanted;
    for (const auto& script : m_scenario.peers) {
        peers.push_back(std::make_unique<ScriptedPeer>(peerIo, script));
        if (!peers.back()->Connect(*address, &error)) {
            m_err << "ruraze demo: " << error << "\n";
            status = 2;
            break;
        }
        wanted.insert(script.names.begin(), script.names.end());
    }
    // Captures `wanted` by reference, so the same check covers the plug-in too once its name is
    // added below. It reads m_registered and so must run through WaitUntil, which holds the lock.
    auto allRegistered = [this, &wanted] {
        for (const auto& name : wanted)
            if (!m_registered.count(name))
                return false;
        return true;
    };
    // The plug-in is started only after the peers are registered, so that they can already be
    // reached when it comes up.
    if (status == 0 && !WaitUntil(allRegistered, 5s)) {
        m_err << "ruraze demo: the scripted peers did not all register in time\n";
        status = 2;
    }
    if (status == 0 && !external) {
        RurazeLog::LogConfig logConfig;
        logConfig.level = RurazeLog::Level::Info;
        logConfig.toStderr = false;
        logConfig.file = (outDir / "plugin.log").string();
        // Logging is set up before the library is loaded, and away from stderr, so the plug-in's
        // lines go to plugin.log and not into the conversation. An external host gets the path
        // through {log} instead.
        RurazeLog::Configure(logConfig);
        if (!plugin.Load(libraryPath, &error)) {
            m_err << "ruraze demo: " << error << "\n";
            status = 2;
        }
    }
    if (status == 0) {
        if (external)
            status = StartHostCommand(host, router.Address(), outDir) ? 0 : 2;
        else
            plugin.Start(m_scenario.plugin, router.Address());
    }
    if (status == 0) {
        wanted.insert(m_scenario.plugin);
        // A host under Wine or a debugger takes longer to come up.
        const auto registration = external ? 60s : 10s;
        const auto deadline = std::chrono::steady_clock::now() + registration;
        bool registered = false;
        bool hostEnded = false;
        // Waits in slices of 250 ms rather than once for the whole time, so a host that dies at
        // the start is noticed within about one slice instead of after 60 s. A registration seen
        // in the same slice takes precedence over the host's end.
        while (!registered && !hostEnded && std::chrono::steady_clock::now() < deadline) {
            registered = WaitUntil(allRegistered, 250ms);
            hostEnded = !registered && external && !host.Running();
        }
        if (hostEnded) {
            m_err << "ruraze demo: the host command ended before the plug-in registered (see "
                  << (outDir / "host.log").string() << ")\n";
            status = 2;
        } else if (!registered) {
            m_err << "ruraze demo: the plug-in did not register with the router as " << m_scenario.plugin
                  << " within " << registration.count() << " s\n";
            status = 2;
        }
    }
    if (status == 0) {
        // A step with missing messages does not stop the ones after it, so one run shows every
        // failure.
        for (std::size_t i = 0; i < m_scenario.steps.size(); ++i) {
            const ScenarioStep& step = m_scenario.steps[i];
            ScriptedPeer* from = nullptr;
            for (auto& peer : peers)
                if (peer->Name() == step.from)
                    from = peer.get();
            outcomes.push_back(PlayStep(i, step, *from));
            for (const auto& missing : outcomes.back().missing)
                m_out << "    MISSING: " << missing << "\n";
        }
    }

    // The plug-in goes first, while the router and the peers are still up, and logging is shut
    // down only after it, so its last lines can still be written.
    plugin.Unload();
    if (external)
        StopHostCommand(host);
    RurazeLog::Shutdown();
    for (auto& peer : peers)
        peer->Close();
    // Dropping the guard lets run() return once the remaining handlers are done. The peers are
    // destroyed only after the join, when no handler can touch them any more, and the router stops
    // last so that it still sees them leave.
    work.reset();
    peerThread.join();
    peers.clear();
    router.Stop();

    std::size_t messages = 0;
    {
        std::lock_guard lock(m_mutex);
        messages = m_messages.size();
        m_trace.close();
        // Written before `status` is looked at, so a run that failed during set-up also leaves its
        // trace and diagram behind for diagnosis.
        if (!m_diagram.WriteTo((outDir / "sequence.svg").string(), &error)) {
            m_err << "ruraze demo: " << error << "\n";
            status = 2;
        }
    }
    if (status != 0)
        return status;

    std::size_t missingCount = 0;
    for (const auto& outcome : outcomes)
        missingCount += outcome.missing.size();
    // Covers the whole run, including start-up and teardown, so it exceeds the sum of the step
    // times. Dividing by 1000.0 keeps the fraction: 4250 ms prints as 4.25 s.
    auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
    m_out << "\nsummary: " << outcomes.size() << " steps, " << messages << " messages routed, "
          << m_scenario.ExpectationCount() - missingCount << " of " << m_scenario.ExpectationCount()
          << " expected messages seen, " << took.count() / 1000.0 << " s\n";
    for (const auto& outcome : outcomes)
        m_out << "  " << (outcome.missing.empty() ? "ok     " : "FAILED ") << outcome.title << " ("
              << outcome.took.count() << " ms)\n";
    m_out << "output: " << outDir.string() << "\n"
          << "  trace.jsonl   every feed record of the router, one JSON object a line\n"
          << "  sequence.svg  the sequence diagram, one lane per application\n"
          << "  plugin.log    the plug-in's log\n"
          << "  router.log    the router's log\n";
    // Missing messages are listed again under their step's title, because the lines printed during
    // the run may be far up in the conversation.
    if (missingCount > 0) {
        m_out << "demo FAILED: " << missingCount << " expected message(s) missing:\n";
        for (const auto& outcome : outcomes)
            for (const auto& missing : outcome.missing)
                m_out << "  [" << outcome.title << "] " << missing << "\n";
        return 1;
    }
    m_out << "demo passed" << std::endl;
    return 0;
}

} // namespace RurazeDevkit
