/*
 * Registers with a router as the monitor and turns the stream of records it receives into output
 * lines. Each record passes through parsing, the application filter, the optional trace file and
 * standard output, in that order. Status and error texts go to stderr, which leaves stdout to the
 * records alone.
 */
#include "devkit/ruraze/MonitorCommand.h"

#include "devkit/ruraze/DevRouter.h"
#include "devkit/ruraze/FeedRecord.h"
#include "devkit/ruraze/RequestBuilder.h"
#include "devkit/ruraze/ToolClient.h"
#include "devkit/ruraze/TrafficLine.h"
#include "framework/log/Log.h"

#include <fstream>
#include <iostream>

namespace RurazeDevkit {

ZZ_LOG_UNIT("MonitorCommand");

int MonitorCommand::Run(const Options& options)
{
    ZZ_TRACE_SCOPE("RurazeDevkit::MonitorCommand::Run");
    std::string error;
    RouterAddress address;
    if (!RouterAddress::FromOption(options.router, "ruraze monitor", address))
        return 2;
    // Opened before connecting, so an unwritable path ends the command without contacting the
    // router. An existing file is emptied even if the connection then fails.
    std::ofstream trace;
    if (!options.trace.empty()) {
        trace.open(options.trace, std::ios::out | std::ios::trunc);
        if (!trace) {
            std::cerr << "ruraze monitor: cannot write '" << options.trace << "'\n";
            return 2;
        }
    }
    ToolClient client;
    client.InterruptOnSignals();
    if (!client.Connect(address, std::chrono::milliseconds(2000), &error) ||
        !client.Send(RequestBuilder::Registration(DevRouter::kMonitorSender).Serialize(), &error)) {
        std::cerr << "ruraze monitor: " << error << "\n";
        return 2;
    }
    std::cerr << "monitoring " << address.ToString() << (options.app.empty() ? "" : " for " + options.app)
              << "; Ctrl-C stops" << std::endl;
    int messages = 0;
    for (;;) {
        std::string payload;
        auto received = client.Receive(payload, std::chrono::milliseconds(1000));
        // A quiet second is no reason to stop; the loop simply waits again.
        if (received == ToolClient::Received::TimedOut)
            continue;
        if (received == ToolClient::Received::Closed) {
            std::cerr << "ruraze monitor: the router went away" << std::endl;
            return 0;
        }
        if (received == ToolClient::Received::Interrupted)
            return 0;
        auto record = RequestBuilder::ParseJson(payload, nullptr);
        if (!record || !record->isObject())
            continue;
        if (!options.app.empty() && !TrafficLine::Concerns(*record, options.app))
            continue;
        // The compact form is built even without --json because the trace file takes it in either
        // mode.
        std::string line = FeedRecord::Compact(*record);
        if (trace.is_open())
            trace << line << "\n" << std::flush;
        std::cout << (options.json ? line : TrafficLine::Format(*record)) << std::endl;
        // Other events are printed but not counted, and the count is checked after printing. With
        // count 2, the first message gives 1 >= 2 and the loop goes on; the second is printed,
        // gives 2 >= 2 and ends the run.
        if (FeedRecord::Text(*record, "Event") == "Message" && options.count > 0 &&
            ++messages >= options.count)
            return 0;
    }
}

} // namespace RurazeDevkit
