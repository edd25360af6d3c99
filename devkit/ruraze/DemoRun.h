// `ruraze demo`: a meeting room's day on one machine. A development router on
// a free loopback port, the real plug-in library loaded in-process, and the
// scripted peers of a scenario file; the steps are sent one after the other,
// each waiting (with a deadline) until the messages it should cause have been
// routed. While it runs it prints the conversation; at the end it writes the
// trace (JSON lines) and a sequence diagram (SVG) to the output folder and
// prints a summary.
//
// Threads: the router's threads, one thread for the peers' io_context (owned
// here, joined before Run returns), the plug-in's own threads between
// StartPlugin and StopPlugin, and the caller's thread, which drives the steps.
#pragma once

#include "devkit/ruraze/Scenario.h"
#include "devkit/ruraze/SequenceDiagram.h"

#include <json/value.h>

#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace os {
class ChildProcess;
}

namespace RurazeDevkit {

class DemoRun
{
public:
    struct Options
    {
        std::string scenario; // empty: the shipped meeting-room.json
        std::string library;  // empty: the built libRUrazeBusiness.so
        std::string out = "out/demo";
        bool quiet = false; // no conversation lines, only steps and the summary
        // Runs the plug-in in this command (a host of its own) instead of
        // loading the library: {router}, {name} and {log} are replaced.
        std::string hostCommand;
    };

    DemoRun(Options options, std::ostream& out, std::ostream& err);

    // 0 when every expected message was seen; 1 when some were missing (they
    // are named); 2 when the demo could not be set up.
    int Run();

    // Where the shipped scenario and the built plug-in are looked for.
    static std::vector<std::string> ScenarioCandidates();
    static std::vector<std::string> LibraryCandidates();

private:
    struct StepOutcome
    {
        std::string title;
        std::vector<std::string> missing;
        std::chrono::milliseconds took{0};
    };

    void OnFeed(const Json::Value& record);
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    StepOutcome PlayStep(std::size_t index, const ScenarioStep& step, class ScriptedPeer& from);
    void WriteTraceLine(const Json::Value& record);
    bool StartHostCommand(class os::ChildProcess& host, const std::string& routerAddress,
                          const std::filesystem::path& outDir);
    void StopHostCommand(os::ChildProcess& host);

    Options m_options;
    std::ostream& m_out;
    std::ostream& m_err;
    Scenario m_scenario;

    std::mutex m_mutex; // everything below
    std::condition_variable m_changed;
    std::vector<Json::Value> m_messages; // "Message" feed records, in routing order
    std::set<std::string> m_registered;
    std::ofstream m_trace;
    SequenceDiagram m_diagram{""};
};

} // namespace RurazeDevkit
