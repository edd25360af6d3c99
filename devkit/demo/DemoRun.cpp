/*
 * Plays a scenario against a business plug-in and writes down what happened: a router is started
 * inside the process, scripted peers and the plug-in connect to it, and each step's request is
 * judged by the messages the router's feed then reports. The feed enters through OnFeed, which
 * stores records, messages and registered names under m_mutex and signals m_changed; the running
 * thread sleeps in WaitUntil on the same pair. A further thread turns a request to stop into
 * m_interrupted. Run sets up, plays, stops everything and writes the outputs last, because the
 * trace can be completed and its folder renamed only after the feed and the log files are closed.
 */
#include "devkit/demo/DemoRun.h"

#include "devkit/client/RequestBuilder.h"
#include "devkit/demo/DemoInputs.h"
#include "devkit/demo/ScenarioReader.h"
#include "devkit/demo/ScriptedPeer.h"
#include "devkit/loglib/LogSetup.h"
#include "devkit/router/DevRouter.h"
#include "devkit/router/FeedRecord.h"
#include "devkit/trace/SequenceDiagram.h"
#include "devkit/trace/TrafficLine.h"
#include "framework/log/Log.h"
#include "os/ChildProcess.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace RurazeDevkit {

ZZ_LOG_UNIT("DemoRun");

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// `text` with every {key} of `values` replaced.
std::string Substitute(std::string text, const std::vector<std::pair<std::string, std::string>>& values)
{
    // The pairs are applied one after another to the whole text, so a placeholder that an earlier
    // value brings in is replaced too when its key comes later in the list.
    for (const auto& [key, value] : values) {
        const std::string placeholder = "{" + key + "}";
        // The search goes on behind the inserted value; a value that contains its own placeholder
        // would otherwise be replaced for ever.
        for (std::size_t at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + value.size()))
            text.replace(at, placeholder.size(), value);
    }
    return text;
}

// The router stamps its lines with the clock alone; the demo's log gives the
// date and the zone as well, like every other time of the folder.
std::string Stamped(const std::string& line)
{
    // A clock such as "12:34:56.789" takes 12 characters. The length is tested first, so that a
    // short line is not indexed past its end. Cutting at 12 keeps the blank after the clock, which
    // is why a blank is added just in the other case.
    const bool clock = line.size() > 12 && line[2] == ':' && line[5] == ':' && line[8] == '.';
    return FeedRecord::NowText() + (clock ? line.substr(12) : " " + line);
}

} // namespace

DemoRun::DemoRun(Options options, std::ostream& out, std::ostream& err)
    : m_options(std::move(options)), m_out(out), m_err(err)
{
}

DemoRun::~DemoRun()
{
    // Run normally has stopped everything by now. This call matters when CheckInputs refused the
    // run after loading the library or opening the router's log, since Run then returns without
    // stopping.
    Stop();
}

// ---------------------------------------------------------------------------
// The run

int DemoRun::Run()
{
    ZZ_TRACE_SCOPE("RurazeDevkit::DemoRun::Run");
    m_begun = std::chrono::steady_clock::now();
    // A refusal here skips WriteOutputs, so no output folder is committed; the result is still
    // built, for a caller that reads it instead of the error stream.
    if (!CheckInputs()) {
        BuildResult(2, "not set up: " + m_setUpProblem, 0, Tally{});
        return 2;
    }
    m_signalThread = std::thread([this] {
        std::string cause = m_signals.Wait();
        // Stop cancels the wait to end this thread. That is no request from outside, so it must
        // not mark the run as interrupted.
        if (cause == "cancelled")
            return;
        {
            std::lock_guard lock(m_mutex);
            m_interrupted = true;
            m_stopCause = cause;
        }
        // Wakes a WaitUntil in progress, whose condition also looks at m_interrupted; without it
        // the wait would last until the next feed record or its deadline.
        m_changed.notify_all();
    });
    // The first part that fails keeps the later ones from starting, but the run is still stopped
    // and written out, so a failed set-up leaves its trace and logs behind.
    if (StartRouter() && StartPeers() && StartPlugin())
        Play();
    Stop();
    return WriteOutputs();
}

// For problems found before anything runs. Unlike SetUpFailed it leaves m_ending alone, because
// Run returns 2 by itself and RecordEnd is not reached. Returning false lets a check end with one
// return statement.
bool DemoRun::Refuse(const std::string& message)
{
    m_err << "ruraze demo: " << message << "\n";
    m_setUpProblem = message;
    return false;
}

bool DemoRun::CheckInputs()
{
    std::string error;
    m_scenarioPath = DemoInputs::ScenarioOr(m_options.scenario);
    if (m_scenarioPath.empty())
        return Refuse("no scenario file found (give --scenario FILE)");
    auto scenario = ScenarioReader::Load(m_scenarioPath, &error);
    if (!scenario) {
        // The reader's message is printed as it stands, without the tool's prefix; the general
        // sentence that follows is what the result's note will hold.
        m_err << error << "\n";
        return Refuse("the scenario is not valid; nothing was started");
    }
    m_scenario = *scenario;
    // {name} and {log} may be left out of the command; {router} is the one placeholder it cannot
    // do without.
    if (!m_options.hostCommand.empty() && m_options.hostCommand.find("{router}") == std::string::npos)
        // The router listens on a port picked for this run: a host told no
        // address would wait for another router for ever.
        return Refuse("the host command names no {router}, so its plug-in cannot find the demo's router "
                      "(its port is picked for each run): add --router {router} to it; nothing was "
                      "started");
    // With a host command m_libraryPath stays empty, and the heading below and the trace header
    // use that to tell the two cases apart.
    if (m_options.hostCommand.empty()) {
        m_libraryPath = m_options.library.empty() ? DemoInputs::DefaultLibrary() : m_options.library;
        if (m_libraryPath.empty())
            return Refuse("the plug-in library was not found (build RUrazeBusiness, give --library FILE or "
                          "set RURAZE_PLUGIN)");
        // Loading runs no StartPlugin yet; it only proves the library is one.
        if (!m_plugin.Load(m_libraryPath, &error)) {
            // DefaultLibrary returns the variable's value even when no such file exists, so the
            // hint names the variable when the path came from there and not from the option.
            if (m_options.library.empty() && !DemoInputs::LibraryFromEnvironment().empty())
                error += std::string(" (named by ") + DemoInputs::kPluginVariable +
                         "; give --library FILE or unset it)";
            return Refuse(error);
        }
    }
    // Created after the scenario and the library have passed their checks, so a mistyped path does
    // not touch the output folder.
    m_folder = std::make_unique<OutputFolder>(m_options.out);
    if (!m_folder->Create(&error))
        return Refuse(error + "; nothing was started");
    if (!m_trace.Open((m_folder->Work() / "trace.jsonl").string(), &error))
        return Refuse(error);
    m_routerLog =
        std::make_shared<std::ofstream>(m_folder->Work() / "router.log", std::ios::out | std::ios::trunc);
    if (!*m_routerLog)
        return Refuse("cannot write into " + m_folder->Work().string());
    // One number source is shared by the scripted peers and the requests of PlayStep. Without a
    // seed m_numbers stays null, and that null pointer is what they are given.
    if (m_options.seed)
        m_numbers = std::make_unique<PackageNumbers>(*m_options.seed);
    m_out << "ruraze demo: " << m_scenario.name << "\n"
          << "  scenario " << m_scenarioPath << "\n"
          << "  plug-in  " << (m_libraryPath.empty() ? "run by the host command" : m_libraryPath) << "\n";
    return true;
}

bool DemoRun::SetUpFailed(const std::string& message)
{
    m_err << "ruraze demo: " << message << "\n";
    // An interruption already noted wins: a set-up step that fails because of it must not turn the
    // ending into "not set up".
    if (m_ending != Ending::Interrupted) {
        m_ending = Ending::NotSetUp;
        m_setUpProblem = message;
    }
    return false;
}

bool DemoRun::StartRouter()
{
    std::string error;
    // The callback holds its own share of the stream, so the stream object lives as long as the
    // router may still call it, whatever happens to m_routerLog.
    auto log = m_routerLog;
    m_router = std::make_unique<DevRouter>([log](const std::string& line) {
        *log << Stamped(line) << "\n" << std::flush;
    });
    // Installed before listening, so that the first connection is already observed.
    m_router->SetObserver([this](const Json::Value& record) { OnFeed(record); });
    // Port 0 lets the system pick a free port; the real address is therefore asked for after
    // Listen has succeeded.
    if (!m_router->Listen(RouterAddress("127.0.0.1", 0), &error))
        return SetUpFailed(error);
    m_routerAddress = m_router->Address();
    {
        // Written before any peer connects, which makes the header the first record of the trace.
        std::lock_guard lock(m_mutex);
        Json::Value header = TraceFile::Header("demo");
        // Absolute and normalized, so the trace names the file whatever folder the tool ran in:
        // "./a/../b.json" in /work becomes "/work/b.json".
        header["Scenario"] = fs::absolute(m_scenarioPath).lexically_normal().string();
        header["ScenarioName"] = m_scenario.name;
        header["Plugin"] = m_libraryPath.empty() ? "host command: " + m_options.hostCommand : m_libraryPath;
        header["PluginName"] = m_scenario.plugin;
        header["Router"] = m_routerAddress;
        if (m_options.seed)
            header["Seed"] = static_cast<Json::UInt64>(*m_options.seed);
        Record(header);
    }
    m_out << "  router   " << m_routerAddress << "\n\nstarting the scripted peers and the plug-in\n";
    return true;
}

bool DemoRun::StartPeers()
{
    std::string error;
    auto address = RouterAddress::Parse(m_routerAddress, &error);
    if (!address)
        return SetUpFailed(error);
    // The guard keeps run() from returning while no peer has given it work yet; Stop releases it.
    m_peerWork.emplace(asio::make_work_guard(m_peerIo));
    m_peerThread = std::thread([this] { m_peerIo.run(); });
    std::set<std::string> wanted;
    for (const auto& script : m_scenario.peers) {
        m_peers.push_back(std::make_unique<ScriptedPeer>(m_peerIo, script, m_numbers.get()));
        if (!m_peers.back()->Connect(*address, &error))
            return SetUpFailed(error);
        wanted.insert(script.names.begin(), script.names.end());
    }
    // WaitUntil calls this with m_mutex held, so it reads m_registered directly and must not lock
    // again. A peer may have several names, and each of them has to be registered.
    auto registered = [this, &wanted] {
        for (const auto& name : wanted)
            if (!m_registered.count(name))
                return false;
        return true;
    };
    // The 5 s are for all the peers together. They count as ready when the router's feed reports
    // them, not when Connect returns.
    if (WaitUntil(registered, std::chrono::steady_clock::now() + 5s))
        return true;
    // WaitUntil gives false for a deadline and for an interruption alike; Interrupted tells them
    // apart and notes the ending.
    return Interrupted() ? false : SetUpFailed("the scripted peers did not all register in time");
}

bool DemoRun::StartPlugin()
{
    const bool external = !m_options.hostCommand.empty();
    if (external) {
        if (!StartHostCommand(m_routerAddress))
            return false;
    } else {
        RurazeLog::LogConfig logConfig;
        logConfig.level = RurazeLog::Level::Info;
        logConfig.toStderr = false;
        logConfig.file = (m_folder->Work() / "plugin.log").string();
        RurazeLog::Configure(logConfig);
        // Tells Stop that the log was configured here and has to be shut; with a host command it
        // is left alone.
        m_pluginLogOpen = true;
        m_plugin.Start(m_scenario.plugin, m_routerAddress);
    }
    // A host under Wine or a debugger takes longer to come up.
    const auto allowed = external ? std::chrono::seconds(kHostCommandWait) : 10s;
    const auto begun = std::chrono::steady_clock::now();
    const auto deadline = begun + allowed;
    auto nextLine = begun + kWaitingLineEvery;
    auto registered = [this] { return m_registered.count(m_scenario.plugin) != 0; };
    for (;;) {
        // Waiting in slices of at most 250 ms lets the loop report progress and notice a dead
        // host. A registration still ends the wait at once, through the feed's notification.
        const auto slice = std::min(deadline, std::chrono::steady_clock::now() + 250ms);
        if (WaitUntil(registered, slice))
            return true;
        if (Interrupted())
            return false;
        if (const auto now = std::chrono::steady_clock::now(); now >= nextLine && now < deadline) {
            // Said on the error stream too, so that a --quiet or --json run
            // is not silent while it waits.
            const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - begun);
            m_err << "ruraze demo: waiting for the plug-in to register with the router as "
                  << m_scenario.plugin << " (" << waited.count() << " s of " << allowed.count() << " s"
                  << (external ? "; the host command's output is in host.log" : "") << ")" << std::endl;
            // Advanced from the planned time, not from now, so the small delays of the slices do
            // not add up.
            nextLine += kWaitingLineEvery;
        }
        // A host that fails at once is reported within about a slice instead of after the whole
        // time allowed. The check comes after the wait, so a registration that has arrived is
        // preferred.
        if (external && !m_host->Running())
            return SetUpFailed("the host command ended before the plug-in registered (see host.log)");
        if (std::chrono::steady_clock::now() >= deadline)
            return SetUpFailed("the plug-in did not register with the router as " + m_scenario.plugin +
                               " within " + std::to_string(allowed.count()) + " s");
    }
}

void DemoRun::Play()
{
    // A failed step does not end the play, an interruption does. Outcomes are added in step order,
    // so m_outcomes[i] belongs to steps[i] and steps beyond its end were not played.
    for (std::size_t i = 0; i < m_scenario.steps.size(); ++i) {
        if (Interrupted())
            return;
        const ScenarioStep& step = m_scenario.steps[i];
        ScriptedPeer* from = nullptr;
        for (auto& peer : m_peers)
            if (peer->Name() == step.from)
                from = peer.get();
        m_outcomes.push_back(PlayStep(i, step, *from));
        for (const auto& missing : m_outcomes.back().missing)
            m_out << StepJudge::Explain(missing, "    ");
        if (m_outcomes.back().verdict == "interrupted")
            return;
    }
}

DemoRun::StepOutcome DemoRun::PlayStep(std::size_t index, const ScenarioStep& step, ScriptedPeer& from)
{
    StepOutcome outcome{step.title, "passed", {}, 0ms};
    const auto started = std::chrono::steady_clock::now();
    RequestDraft draft;
    draft.as = from.Name();
    draft.to = step.to;
    draft.kind = step.kind;
    draft.content = FeedRecord::Compact(step.parameter);
    draft.timeout = 5;
    draft.numbers = m_numbers.get();
    std::string error;
    auto request = RequestBuilder::Build(draft, &error);
    std::size_t mark = 0;
    {
        // The mark is the number of messages recorded before the request goes out: with 7 of them
        // it is 7, and the judge is given that index as the start of this step's messages. The
        // heading is recorded under the same lock, so what the request causes follows it in the
        // trace.
        std::lock_guard lock(m_mutex);
        mark = m_messages.size();
        // Counted from 1; 0 means the run is still being set up, which RecordEnd relies on for its
        // note.
        m_currentStep = index + 1;
        m_out << "\n" << index + 1 << ". " << step.title << "\n" << std::flush;
        Json::Value heading(Json::objectValue);
        heading["Time"] = FeedRecord::NowText();
        heading["Event"] = "Step";
        heading["Index"] = static_cast<Json::UInt64>(index + 1);
        heading["Title"] = step.title;
        Record(heading);
    }
    if (request) {
        from.Send(*request);
        const auto deadline = started + std::chrono::milliseconds(m_scenario.stepTimeoutMs);
        // The condition is judged again after each feed record, so the step ends as soon as its
        // expectations are met. The result is not needed here, since the missing messages are
        // worked out afresh below.
        WaitUntil([&] { return StepJudge::Unmet(step.expect, m_messages, mark).empty(); }, deadline);
    } else {
        // The reader builds every step's request once, so this is not seen
        // unless the two disagree.
        m_out << "    the step's request cannot be built: " << error << "\n";
    }
    std::lock_guard lock(m_mutex);
    outcome.took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // Judged once more under the lock, so a message that arrived just after the deadline still
    // counts.
    outcome.missing = StepJudge::Missing(step.expect, m_messages, mark);
    // Without a request nothing was sent; a step that expects nothing would otherwise pass.
    if (!request && outcome.missing.empty())
        outcome.verdict = "failed";
    // An interruption changes the verdict just when something is missing: a step whose messages
    // all came stays passed.
    if (!outcome.missing.empty())
        outcome.verdict = m_interrupted ? "interrupted" : "failed";
    Json::Value result =
        StepJudge::ResultRecord(index + 1, step.title, outcome.verdict, outcome.took, outcome.missing);
    Record(result);
    // The trace needs the time and the kind of the record; the list of steps in the result does
    // not, so they are taken out of the copy kept for it.
    result.removeMember("Time");
    result.removeMember("Event");
    m_stepResults.push_back(std::move(result));
    return outcome;
}

// The order matters. The plug-in goes first, while the router and the peers are still there to
// take part in its stopping. The peers follow, then the router that feeds OnFeed, then the log the
// router writes to. The signal thread is last, so a request to stop during all this is still
// noted. Parts that were never started are skipped.
void DemoRun::Stop()
{
    m_plugin.Unload();
    if (m_host) {
        StopHostCommand();
        m_host.reset();
    }
    if (m_pluginLogOpen) {
        // Closes plugin.log: the folder is renamed once every file is shut.
        RurazeLog::Configure({RurazeLog::Level::Off, false, ""});
        RurazeLog::Shutdown();
        m_pluginLogOpen = false;
    }
    for (auto& peer : m_peers)
        peer->Close();
    // Without the guard run() returns once the closed peers have no work left, and the join can
    // end. The peers are destroyed after it, because handlers on that thread may still use them.
    m_peerWork.reset();
    if (m_peerThread.joinable())
        m_peerThread.join();
    m_peers.clear();
    if (m_router) {
        m_router->Stop();
        m_router.reset();
    }
    if (m_routerLog) {
        m_routerLog->close();
        m_routerLog.reset();
    }
    m_signals.Cancel();
    if (m_signalThread.joinable())
        m_signalThread.join();
}

int DemoRun::WriteOutputs()
{
    const Tally tally = CountOutcomes();
    std::string note;
    std::size_t messages = 0;
    // The end record must be written before WriteFolder closes the trace.
    const int status = RecordEnd(tally, note, messages);
    // Outputs that cannot be written make the exit code 2, even when every step passed.
    if (!WriteFolder()) {
        BuildResult(2, "the output folder was not written: " + m_setUpProblem, messages, tally);
        return 2;
    }
    BuildResult(status, note, messages, tally);
    m_result["Out"] = m_folder->Final().string();
    PrintSummary(messages, tally);
    return PrintVerdict(status, note, tally);
}

DemoRun::Tally DemoRun::CountOutcomes() const
{
    Tally tally;
    for (std::size_t i = 0; i < m_outcomes.size(); ++i) {
        // An interrupted step counts neither as failed nor its messages as missing, but what it
        // did see is counted. A step with 3 expectations and 1 missing adds 2 to seen; the minimum
        // keeps the unsigned difference from wrapping below zero.
        tally.missing += m_outcomes[i].verdict == "failed" ? m_outcomes[i].missing.size() : 0;
        tally.failedSteps += m_outcomes[i].verdict == "failed" ? 1 : 0;
        tally.seen += m_scenario.steps[i].expect.size() -
                      std::min(m_outcomes[i].missing.size(), m_scenario.steps[i].expect.size());
    }
    return tally;
}

// The trace's last record says how the run ended; the exit code with it.
int DemoRun::RecordEnd(const Tally& tally, std::string& note, std::size_t& messages)
{
    std::lock_guard lock(m_mutex);
    // Also catches a request that came after the last check, during the final step or while
    // stopping; it overrides a failed set-up as well.
    if (m_interrupted)
        m_ending = Ending::Interrupted;
    messages = m_messages.size();
    Json::Value end(Json::objectValue);
    end["Time"] = FeedRecord::NowText();
    end["Event"] = "End";
    // The exit codes are 0 for passed, 1 for failed steps, 2 for not set up and kInterrupted;
    // BuildResult and PrintVerdict work from this number.
    int status = 0;
    if (m_ending == Ending::Interrupted) {
        note = m_currentStep > 0 ? "interrupted at step " + std::to_string(m_currentStep)
                                 : "interrupted while setting up";
        end["Outcome"] = "interrupted";
        end["Note"] = note + " (" + m_stopCause + ")";
        status = kInterrupted;
    } else if (m_ending == Ending::NotSetUp) {
        note = "not set up: " + m_setUpProblem;
        end["Outcome"] = "not set up";
        end["Note"] = note;
        status = 2;
    } else {
        end["Outcome"] = tally.failedSteps > 0 ? "failed" : "passed";
        status = tally.failedSteps > 0 ? 1 : 0;
    }
    Record(end);
    return status;
}

// The trace and the picture into the work folder, which then replaces the
// output folder; false with the reason on the error stream.
bool DemoRun::WriteFolder()
{
    SequenceDiagram diagram(m_scenario.name.empty() ? "ruraze demo" : m_scenario.name);
    // The picture is drawn from the records kept in memory, the same ones in the same order as in
    // the trace. No lock is taken, since Stop has already ended the feed.
    for (const auto& record : m_records)
        diagram.Add(record);
    std::string error;
    bool written = m_trace.Close(&error);
    if (written)
        written = diagram.WriteTo((m_folder->Work() / "sequence.svg").string(), &error);
    // Commit is tried when both files were written, so a failed write leaves the former output in
    // place.
    if (!written || !m_folder->Commit(&error)) {
        m_err << "ruraze demo: " << error << "\n";
        m_setUpProblem = error;
        return false;
    }
    return true;
}

void DemoRun::BuildResult(int status, const std::string& note, std::size_t messages, const Tally& tally)
{
    const char* outcome = status == kInterrupted ? "interrupted"
                          : status == 2          ? "not set up"
                          : status == 1          ? "failed"
                                                 : "passed";
    // Starts from an empty object. After an early refusal the scenario may not have been loaded,
    // and the counts are then those of an empty one; note and path are left out when empty.
    m_result = Json::Value(Json::objectValue);
    m_result["Outcome"] = outcome;
    m_result["ExitCode"] = status;
    if (!note.empty())
        m_result["Note"] = note;
    if (!m_scenarioPath.empty())
        m_result["Scenario"] = m_scenarioPath;
    m_result["ScenarioName"] = m_scenario.name;
    m_result["Steps"] = Json::Value(Json::arrayValue);
    for (const auto& step : m_stepResults)
        m_result["Steps"].append(step);
    m_result["StepCount"] = static_cast<Json::UInt64>(m_scenario.steps.size());
    m_result["Expected"] = static_cast<Json::UInt64>(m_scenario.ExpectationCount());
    m_result["Seen"] = static_cast<Json::UInt64>(tally.seen);
    m_result["Messages"] = static_cast<Json::UInt64>(messages);
}

void DemoRun::PrintSummary(std::size_t messages, const Tally& tally)
{
    auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_begun);
    m_out << "\nsummary: " << m_outcomes.size() << " of " << m_scenario.steps.size() << " steps played, "
          << messages << " messages routed, " << tally.seen << " of " << m_scenario.ExpectationCount()
          << " expected messages seen, " << took.count() / 1000.0 << " s\n";
    for (std::size_t i = 0; i < m_scenario.steps.size(); ++i) {
        // The marks are all seven characters wide, so the titles line up.
        const char* mark = i >= m_outcomes.size()                   ? "-      "
                           : m_outcomes[i].verdict == "passed"      ? "ok     "
                           : m_outcomes[i].verdict == "interrupted" ? "STOPPED"
                                                                    : "FAILED ";
        m_out << "  " << mark << " " << m_scenario.steps[i].title;
        if (i < m_outcomes.size())
            m_out << " (" << m_outcomes[i].took.count() << " ms)";
        else
            m_out << " (not played)";
        m_out << "\n";
    }
    m_out << "output: " << m_folder->Final().string() << "\n"
          << "  trace.jsonl   a header, every feed record of the router and the step results, one JSON "
             "object a line\n"
          << "  sequence.svg  the sequence diagram, one lane per application\n"
          << "  plugin.log    the plug-in's log\n"
          << "  router.log    the router's log\n";
    if (!m_options.hostCommand.empty())
        m_out << "  host.log      the host command's output\n";
    m_out << "(all times UTC)\n";
}

int DemoRun::PrintVerdict(int status, const std::string& note, const Tally& tally)
{
    if (status == kInterrupted) {
        m_out << "demo " << note << " (" << m_stopCause
              << "); the trace and the picture hold everything until then" << std::endl;
        return status;
    }
    if (status == 2) {
        m_out << "demo " << note << std::endl;
        return status;
    }
    if (status == 1) {
        m_out << "demo FAILED: " << tally.failedSteps << " step(s), " << tally.missing
              << " expected message(s) missing:\n";
        // With status 1 no step was interrupted, so the lines listed match the missing count
        // above. A step whose request could not be built may count as failed without a line here.
        for (const auto& outcome : m_outcomes)
            for (const auto& missing : outcome.missing)
                m_out << "  [" << outcome.title << "] " << missing.expectation.Describe() << "\n";
        return 1;
    }
    m_out << "demo passed" << std::endl;
    return 0;
}

// ---------------------------------------------------------------------------
// Feed, trace and waiting

void DemoRun::Record(const Json::Value& record)
{
    // Callers hold m_mutex: feed records and the run's own headings come from different threads
    // and must reach the file and the list in the same order.
    m_trace.Write(record);
    m_records.push_back(record);
}

void DemoRun::OnFeed(const Json::Value& record)
{
    {
        std::lock_guard lock(m_mutex);
        Record(record);
        // A name is dropped again when it unregisters, so m_registered holds who is registered
        // now, not who ever was.
        std::string event = FeedRecord::Text(record, "Event");
        if (event == "Register")
            m_registered.insert(FeedRecord::Text(record, "Name"));
        else if (event == "Unregister")
            m_registered.erase(FeedRecord::Text(record, "Name"));
        if (event == "Message")
            m_messages.push_back(record);
        // Even a quiet run shows garbage.
        if (!m_options.quiet || event == "Garbage")
            m_out << "    " << TrafficLine::Format(record) << "\n" << std::flush;
    }
    // Signalled after the lock is released, so the woken thread can take it at once.
    m_changed.notify_all();
}

bool DemoRun::WaitUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    bool met = false;
    // An interruption is looked at first, so it gives false even if the condition has come true
    // meanwhile. `done` runs under m_mutex and must not take it.
    m_changed.wait_until(lock, deadline, [&] { return m_interrupted || (met = done()); });
    return met;
}

bool DemoRun::Interrupted()
{
    std::lock_guard lock(m_mutex);
    // Asking has an effect: the ending is set here, which keeps a later SetUpFailed from replacing
    // it.
    if (m_interrupted)
        m_ending = Ending::Interrupted;
    return m_interrupted;
}

bool DemoRun::StartHostCommand(const std::string& routerAddress)
{
    const std::string log = (m_folder->Work() / "plugin.log").string();
    // {log} points the host at the same plugin.log in the work folder that a plug-in loaded here
    // writes to, so the output folder looks alike in both cases.
    const std::string command = Substitute(
        m_options.hostCommand, {{"router", routerAddress}, {"name", m_scenario.plugin}, {"log", log}});
    m_out << "  host     " << command << "\n";
    m_host = std::make_unique<os::ChildProcess>();
    std::string error;
    if (!m_host->Start(command, (m_folder->Work() / "host.log").string(), &error)) {
        // Dropped so that Stop does not try to talk to a process that never started.
        m_host.reset();
        return SetUpFailed(error);
    }
    return true;
}

void DemoRun::StopHostCommand()
{
    // The host stops its plug-in on a line "stop"; one that does not listen
    // is ended after a grace period.
    m_host->WriteLine("stop");
    m_host->CloseInput();
    // The first second passes silently, as a prompt host needs no message; with the 9 s below the
    // grace period is 10 s. An empty code means the process is still running.
    std::optional<int> code = m_host->Wait(1s);
    if (!code) {
        m_err << "ruraze demo: the host command is still running after a line \"stop\"; waiting 9 s more "
                 "before ending it"
              << std::endl;
        code = m_host->Wait(9s);
    }
    if (!code) {
        m_err << "ruraze demo: the host command did not stop within 10 s of a line \"stop\"; ended it\n";
        m_host->Kill();
    } else if (*code != 0) {
        // A bad exit code is reported, but it does not change the outcome of the demo.
        m_err << "ruraze demo: the host command exited with " << *code << " (see host.log)\n";
    }
}

} // namespace RurazeDevkit
