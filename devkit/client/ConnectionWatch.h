// What `ruraze host` says about the plug-in's connection to its router: one
// line when it starts waiting for the router, one when it is connected, one
// when the router goes away, instead of only the plug-in's connect error
// every second. It reads the plug-in's own log lines (a log capture of the
// logging stand-in).
//
// The capture must not lower the level the plug-in logs at: a capture at
// Info makes every info line of the request path get built, which costs the
// plug-in more CPU than the request itself. So when the host logs above Info
// the watch captures errors only (the connect and receive errors, which say
// "waiting" and "went away"), and learns that the plug-in is connected from
// the router instead: while not connected it asks the router's list of
// registrations (as `ruraze list` does) for the plug-in's name, a few times a
// second. A router that does not answer the list (not the development router)
// would be asked for as long as the host runs, a connection each time: it is
// asked once, and the watch says once that it cannot tell the connection.
//
// Threads: a thread of its own reads the capture and calls the report; the
// destructor stops and joins it.
#pragma once

#include "devkit/loglib/LogCapture.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace RurazeDevkit {

class ConnectionWatch
{
public:
    enum class State
    {
        Starting,
        Waiting,
        Connected,
    };

    // What one ask of the router's list told.
    enum class ListAnswer
    {
        Listed,     // the plug-in's name is registered
        NotListed,  // a list without it
        NoRouter,   // nobody listens at the address, or the ask could not be sent
        Unanswered, // a router that gives no list: no answer in time, a close, another record
    };

    // The line for one log record, if it changes `state` (pure, for tests):
    // a connect error while not waiting, "connected." and "disconnected."
    // lines of the plug-in's channel, a receive error while connected.
    static std::optional<std::string> Next(State& state, const RurazeLog::LogRecord& record,
                                           const std::string& address);

    // Whether `record` is the plug-in's error for a connect that failed.
    static bool IsConnectError(const RurazeLog::LogRecord& record);

    // The line of a tool that waits for its router to come up: `ruraze host`
    // and `ruraze peers` say the same.
    static std::string WaitingLine(const std::string& address);

    // Starts watching. `report` is called on the watch's thread, one line at
    // a time.
    ConnectionWatch(std::string address, std::function<void(const std::string&)> report);
    // The same for a host that logs at `level`: above Info, only errors are
    // captured and the connection is confirmed by the router's list, in which
    // the plug-in registers as `pluginName`. `changed`, when given, is called
    // on the watch's thread with the new state just before the line that
    // says it is reported.
    ConnectionWatch(std::string address, std::function<void(const std::string&)> report,
                    RurazeLog::Level level, std::string pluginName, std::function<void(State)> changed = {});
    ~ConnectionWatch();
    // Reads the router's answer to "ruraze.list" for `pluginName` (pure, for
    // tests).
    static ListAnswer ReadList(const std::string& payload, const std::string& pluginName);

    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

private:
    void Run();
    // Asks the router's list for `m_pluginName`; blocks for the connect and
    // the answer's wait.
    ListAnswer AskRouter() const;
    // The line for one answer, if it changes `state`; clears `askRouter`
    // when the router is not to be asked again.
    std::optional<std::string> Heard(ListAnswer answer, State& state, bool& askRouter) const;

    std::string m_address;
    std::function<void(const std::string&)> m_report;
    std::function<void(State)> m_changed;
    std::string m_pluginName; // empty: the capture sees the "connected." line
    RurazeLog::LogCapture m_capture;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace RurazeDevkit
