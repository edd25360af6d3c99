// ruraze: the developer kit's command-line tool. Runs the plug-in without the
// platform, shows and drives its traffic, and plays a meeting room's day.
#include "devkit/cli/CommandLine.h"
#include "devkit/loglib/LogSetup.h"

#include <csignal>
#include <iostream>

int main(int argc, char** argv)
{
#if defined(SIGPIPE)
    // A console that goes away (`ruraze demo | head -3`) ends the printing,
    // not the run: a write to it then fails, and the stream drops the rest
    // quietly, while the run, its checks and its files complete.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // The tools' own diagnostics follow RURAZE_LOG_LEVEL / RURAZE_LOG_FILE;
    // `host` and `demo` configure the logging for the plug-in themselves. A
    // bad value is a mistake like a bad option.
    if (std::string problem = RurazeLog::EnvironmentProblem(); !problem.empty()) {
        std::cerr << "ruraze: " << problem << "\n";
        return 2;
    }
    RurazeLog::ConfigureFromEnvironment();
    return RurazeDevkit::CommandLine(std::cout, std::cerr).Run(argc, argv);
}
