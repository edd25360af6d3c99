// ruraze: the developer kit's command-line tool. Runs the plug-in without the
// platform, shows and drives its traffic, and plays a meeting room's day.
#include "devkit/loglib/LogSetup.h"
#include "devkit/ruraze/AppsCommand.h"
#include "devkit/ruraze/DemoRun.h"
#include "devkit/ruraze/HostCommand.h"
#include "devkit/ruraze/ListCommand.h"
#include "devkit/ruraze/MonitorCommand.h"
#include "devkit/ruraze/PeersCommand.h"
#include "devkit/ruraze/RouterCommand.h"
#include "devkit/ruraze/SendCommand.h"
#include "framework/log/Log.h"

#include <CLI/CLI.hpp>

#include <iostream>

// Turns the command line into one filled options struct and hands that struct to the command it
// belongs to. Each subcommand is described to CLI11 with its options bound by reference to its own
// struct, a local of main that lives until the command returns. Parsing starts no command: it
// writes the structs and marks the chosen subcommand, and the parsed() tests at the end then start
// that command and make its result the exit code. A new subcommand therefore needs two pieces, its
// description before the parse and its test after it.
ZZ_LOG_UNIT("main");

int main(int argc, char** argv)
{
    // The tools' own diagnostics follow RURAZE_LOG_LEVEL / RURAZE_LOG_FILE;
    // `host` and `demo` configure the logging for the plug-in themselves.
    RurazeLog::ConfigureFromEnvironment();

    CLI::App app{"ruraze: run the RUraze business plug-in without the platform, watch and drive its traffic, "
                 "and play a meeting room's day.\nThe main job: `ruraze demo`."};
    // Exactly one subcommand per run: a bare `ruraze` ends in a ParseError, and at most one
    // parsed() test below can be true, so their order does not matter.
    app.require_subcommand(1);
    // CLI11 reads "/name" as an option on Windows; there it is a path (a
    // Wine path of the Linux file system, say), so options start with "-"
    // everywhere.
    app.allow_windows_style_options(false);
    std::string router;
    // Help text only, shared by the five subcommands that take --router. Nothing here reads
    // $RURAZE_ROUTER or fills in the default address: without the option the field keeps the value
    // its Options struct starts with.
    auto routerHelp =
        "router address, tcp://127.0.0.1:PORT (default: $RURAZE_ROUTER or tcp://127.0.0.1:17600)";

    RurazeDevkit::RouterCommand::Options routerOptions;
    // A subcommand copies the parent's settings when it is added, so allow_windows_style_options
    // has to be called before this first add_subcommand. Called later, it would leave "/name" an
    // option inside the subcommands on Windows.
    auto* routerCmd = app.add_subcommand("router", "run a development router on loopback until Ctrl-C");
    routerCmd->add_option("--listen", routerOptions.listen, "address to listen on; port 0 picks a free one");
    routerCmd->add_flag("--quiet", routerOptions.quiet, "no line per routed message");

    RurazeDevkit::HostCommand::Options hostOptions;
    auto* hostCmd = app.add_subcommand("host", "load a plug-in library and run it on a router until Ctrl-C");
    // A name without dashes makes this a positional argument, as in `ruraze host
    // ./libRUrazeBusiness.so`.
    hostCmd->add_option("LIBRARY", hostOptions.library, "the plug-in library (libRUrazeBusiness.so)")
        ->required();
    // capture_default_str copies the field's present value into the help, so the default has to be
    // in the struct before this line; a value set later would not show.
    hostCmd->add_option("--name", hostOptions.name, "the plug-in's business name")->capture_default_str();
    hostCmd->add_option("--router", hostOptions.router, routerHelp);
    hostCmd->add_option("--log-level", hostOptions.logLevel, "trace, debug, info, warn, error or off")
        ->capture_default_str();
    hostCmd->add_option("--log-file", hostOptions.logFile, "also write the log to this file");
    // The switch is worded negatively while the struct holds the positive logToStderr, so it is
    // parsed into this local and turned round after the parse.
    bool hostNoStderr = false;
    hostCmd->add_flag("--no-stderr-log", hostNoStderr, "write the log to the file only");

    RurazeDevkit::SendCommand::Options sendOptions;
    auto* sendCmd = app.add_subcommand(
        "send",
        "send one request as an application and print its answer (exit 0 Success, 1 Failure or time-out, "
        "2 bad usage or no router)");
    sendCmd->add_option("--as", sendOptions.request.as, "sending application (Platform = Business_Platform)")
        ->required();
    sendCmd
        ->add_option("--to", sendOptions.request.to,
                     "addressed application as the kind takes it (event/query: RUrazeApp means "
                     "Business_RUrazeApp; ability: the name unchanged)")
        ->required();
    // Positionals are filled in the order they are added: in `send --as A --to B query X`, "query"
    // goes here and "X" to ACTION_OR_JSON. The check is case-sensitive, so "Query" is a usage
    // error.
    sendCmd->add_option("KIND", sendOptions.request.kind, "event, query or ability")
        ->required()
        ->check(CLI::IsMember({"event", "query", "ability"}));
    sendCmd
        ->add_option("ACTION_OR_JSON", sendOptions.request.content,
                     "an action word, or the whole parameter as a JSON object")
        ->required();
    // No check is attached here or to ACTION_OR_JSON, so malformed JSON passes the parse and is
    // left to SendCommand.
    sendCmd->add_option("--param", sendOptions.request.param, "JSON for the nested \"Parameter\"");
    sendCmd->add_option("--wait", sendOptions.wait, "seconds to wait for the answer")->capture_default_str();
    sendCmd->add_flag("--exact", sendOptions.exactSender,
                      "take --as as the registered name, without \"Business_\"");
    sendCmd->add_option("--router", sendOptions.router, routerHelp);

    RurazeDevkit::MonitorCommand::Options monitorOptions;
    auto* monitorCmd = app.add_subcommand("monitor", "show the router's traffic live until Ctrl-C");
    monitorCmd->add_option("--app", monitorOptions.app, "only traffic of this application");
    monitorCmd->add_flag("--json", monitorOptions.json,
                         "print the full feed records (with the packages) as JSON lines");
    monitorCmd->add_option("--trace", monitorOptions.trace, "also write the JSON lines to this file");
    monitorCmd->add_option("--count", monitorOptions.count, "stop after this many messages");
    monitorCmd->add_option("--router", monitorOptions.router, routerHelp);

    RurazeDevkit::ListCommand::Options listOptions;
    auto* listCmd = app.add_subcommand("list", "the names registered with the running router");
    listCmd->add_flag("--json", listOptions.json, "print the list as JSON");
    listCmd->add_option("--router", listOptions.router, routerHelp);

    RurazeDevkit::AppsCommand::Options appsOptions;
    auto* appsCmd = app.add_subcommand("apps", "the platform's app registry");
    // Not required, so `ruraze apps` without a name is valid too.
    appsCmd->add_option("APP", appsOptions.app, "show this application's functions and events");

    RurazeDevkit::PeersCommand::Options peersOptions;
    auto* peersCmd =
        app.add_subcommand("peers", "run a scenario's scripted peers on a running router until Ctrl-C");
    peersCmd->add_option("--scenario", peersOptions.scenario,
                         "scenario file (default: the shipped meeting-room.json)");
    peersCmd->add_option("--router", peersOptions.router, routerHelp);

    RurazeDevkit::DemoRun::Options demoOptions;
    auto* demoCmd =
        app.add_subcommand("demo", "play a meeting room's day with the real plug-in and scripted peers");
    demoCmd->add_option("--out", demoOptions.out, "output folder for trace.jsonl and sequence.svg")
        ->capture_default_str();
    demoCmd->add_option("--scenario", demoOptions.scenario,
                        "scenario file (default: the shipped meeting-room.json)");
    demoCmd->add_option("--library", demoOptions.library,
                        "plug-in library (default: the built libRUrazeBusiness.so)");
    demoCmd->add_flag("--quiet", demoOptions.quiet, "print only the steps and the summary");
    // excludes looks its partner up by name at once and throws when it is not there, so --library
    // has to be added before this option. Giving both on the command line is a usage error.
    demoCmd->add_option("--host-command", demoOptions.hostCommand,
                        "run the plug-in in this command instead of in-process (a `ruraze host` under Wine or "
                        "a debugger); {router}, {name} and {log} stand for the router's address, the plug-in's "
                        "name and OUT/plugin.log; stopped by a line \"stop\" on its standard input")
        ->excludes("--library");

    // The descriptions above stay outside the try: a mistake in them raises CLI11's
    // ConstructionError, which is no ParseError and must not pass for bad usage.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // A request for help arrives as a ParseError as well; exit prints the text and returns 0
        // for it. Each kind of mistake has its own CLI11 code, 106 for a missing required option
        // for example, and all of them become the 2 that the help of `send` promises for bad
        // usage.
        int code = app.exit(error);
        return code == 0 ? 0 : 2;
    }

    if (routerCmd->parsed())
        return RurazeDevkit::RouterCommand::Run(routerOptions);
    if (hostCmd->parsed()) {
        hostOptions.logToStderr = !hostNoStderr;
        return RurazeDevkit::HostCommand::Run(hostOptions);
    }
    if (sendCmd->parsed())
        return RurazeDevkit::SendCommand::Run(sendOptions);
    if (monitorCmd->parsed())
        return RurazeDevkit::MonitorCommand::Run(monitorOptions);
    if (listCmd->parsed())
        return RurazeDevkit::ListCommand::Run(listOptions);
    if (appsCmd->parsed())
        return RurazeDevkit::AppsCommand::Run(appsOptions, std::cout, std::cerr);
    if (peersCmd->parsed())
        return RurazeDevkit::PeersCommand::Run(peersOptions);
    if (demoCmd->parsed())
        return RurazeDevkit::DemoRun(demoOptions, std::cout, std::cerr).Run();
    // Not reached as long as require_subcommand(1) holds. A subcommand added above without a test
    // here would end up on this line and look like bad usage.
    return 2;
}
