// `ruraze demo`: a meeting room's day on one machine. A development router on
// a free loopback port, the real plug-in library loaded in-process (or run by
// a host command), and the scripted peers of a scenario file; the steps are
// sent one after the other, each waiting (with a deadline) until the messages
// it should cause have been routed. While it runs it prints the conversation;
// at the end it writes the trace (TraceFile.h), the sequence diagram, the
// plug-in's and the router's logs into the output folder and prints a
// summary.
//
// Run is a sequence of steps: check the inputs (scenario, library, output
// folder) before anything starts, start the router, the peers and the
// plug-in, play, stop, write the outputs. Whatever happens after the inputs
// were found good (a failed step, a plug-in that never registers, Ctrl-C or a
// line "stop" on standard input), the output folder is written whole: the
// files go into a sibling folder that replaces the old one at the end
// (OutputFolder), and the trace and the picture say how the run ended.
//
// Threads: the router's threads, one thread for the peers' io_context and one
// for the stop request (both owned here, joined before Run returns), the
// plug-in's own threads between StartPlugin and StopPlugin, and the caller's
// thread, which drives the steps.
#pragma once

#include "devkit/client/PackageNumbers.h"
#include "devkit/common/PluginLibrary.h"
#include "devkit/common/SignalWaiter.h"
#include "devkit/demo/OutputFolder.h"
#include "devkit/demo/Scenario.h"
#include "devkit/demo/StepJudge.h"
#include "devkit/trace/TraceFile.h"

#include <asio.hpp>
#include <json/value.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace os {
class ChildProcess;
}

namespace RurazeDevkit {

class DevRouter;
class ScriptedPeer;

class DemoRun
{
public:
    struct Options
    {
        std::string scenario; // empty: DemoInputs::DefaultScenario()
        std::string library;  // empty: DemoInputs::DefaultLibrary()
        std::string out = "out/demo";
        bool quiet = false; // no conversation lines, only steps and the summary
        // Runs the plug-in in this command (a host of its own) instead of
        // loading the library: {router}, {name} and {log} are replaced.
        std::string hostCommand;
        std::optional<std::uint32_t> seed; // fixed sequence numbers and session ids for the peers
    };

    // How long a host command has to register its plug-in, and how often the
    // demo says that it is still waiting.
    static constexpr std::chrono::seconds kHostCommandWait{60};
    static constexpr std::chrono::seconds kWaitingLineEvery{5};

    static constexpr int kInterrupted = 130;

    DemoRun(Options options, std::ostream& out, std::ostream& err);
    ~DemoRun();
    DemoRun(const DemoRun&) = delete;
    DemoRun& operator=(const DemoRun&) = delete;

    // 0 when every expected message was seen; 1 when some were missing (they
    // are named); 2 when the demo could not be set up; 130 when it was
    // stopped by Ctrl-C, SIGTERM or a line "stop".
    int Run();
    // What the run came to, for `--json`: its outcome, exit code and note,
    // each step's result (as the trace's StepResult records, without their
    // time), the counts and the output folder. Complete once Run returned.
    const Json::Value& Result() const { return m_result; }

private:
    enum class Ending
    {
        Played,     // every step ran (some may have failed)
        NotSetUp,   // the router, a peer or the plug-in did not come up
        Interrupted // a stop request came
    };
    struct StepOutcome
    {
        std::string title;
        std::string verdict;
        std::vector<MissingExpectation> missing;
        std::chrono::milliseconds took{0};
    };

    // What the played steps came to.
    struct Tally
    {
        std::size_t missing = 0; // expected messages of failed steps not seen
        std::size_t failedSteps = 0;
        std::size_t seen = 0; // expected messages seen
    };

    bool CheckInputs();
    // False after saying why the demo cannot start; the reason is kept for
    // the result.
    bool Refuse(const std::string& message);
    bool StartRouter();
    bool StartPeers();
    bool StartPlugin();
    void Play();
    void Stop();
    int WriteOutputs();
    Tally CountOutcomes() const;
    int RecordEnd(const Tally& tally, std::string& note, std::size_t& messages);
    bool WriteFolder();
    void PrintSummary(std::size_t messages, const Tally& tally);
    void BuildResult(int status, const std::string& note, std::size_t messages, const Tally& tally);
    int PrintVerdict(int status, const std::string& note, const Tally& tally);

    StepOutcome PlayStep(std::size_t index, const ScenarioStep& step, ScriptedPeer& from);
    void OnFeed(const Json::Value& record);
    // Writes a record to the trace and keeps it for the picture; m_mutex held.
    void Record(const Json::Value& record);
    // Waits until `done` holds (under m_mutex), the deadline passes or a stop
    // request comes; true only for `done`.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);
    bool Interrupted();
    bool SetUpFailed(const std::string& message);
    bool StartHostCommand(const std::string& routerAddress);
    void StopHostCommand();

    Options m_options;
    std::ostream& m_out;
    std::ostream& m_err;
    std::chrono::steady_clock::time_point m_begun;
    Scenario m_scenario;
    std::string m_scenarioPath;
    std::string m_libraryPath;
    std::unique_ptr<PackageNumbers> m_numbers;
    std::unique_ptr<OutputFolder> m_folder;
    Ending m_ending = Ending::Played;
    std::string m_setUpProblem;

    SignalWaiter m_signals;
    std::thread m_signalThread;

    std::shared_ptr<std::ofstream> m_routerLog;
    std::unique_ptr<DevRouter> m_router;
    std::string m_routerAddress;
    asio::io_context m_peerIo;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_peerWork;
    std::thread m_peerThread;
    std::vector<std::unique_ptr<ScriptedPeer>> m_peers;
    PluginLibrary m_plugin;
    std::unique_ptr<os::ChildProcess> m_host;
    bool m_pluginLogOpen = false;
    std::vector<StepOutcome> m_outcomes;
    std::vector<Json::Value> m_stepResults; // the StepResult records, in step order
    Json::Value m_result{Json::objectValue};

    std::mutex m_mutex; // everything below
    std::condition_variable m_changed;
    std::vector<Json::Value> m_messages; // "Message" feed records, in routing order
    std::set<std::string> m_registered;
    std::vector<Json::Value> m_records; // every trace record, for the picture
    TraceFile m_trace;
    bool m_interrupted = false;
    std::string m_stopCause;
    std::size_t m_currentStep = 0; // from 1; 0 before the first
};

} // namespace RurazeDevkit
