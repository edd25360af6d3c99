/*
 * Turns argv into a checked set of options. Parse walks the arguments as option and value pairs,
 * Take stores each one in its field, and Valid judges the whole set once the last is stored, so
 * options may come in any order and a repeated one keeps its last value. Usage gives the caller
 * the exit status for a refused command line.
 */
#include "bench/load/LoadOptions.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace RurazeBench {

int LoadOptions::Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s --router ADDR (--to NAME | --to-each PREFIX) [--connections N] [--depth D]\n"
                 "          [--requests R] [--seconds S] [--warmup S] [--threads T] [--name PREFIX]\n"
                 "          [--trace FILE] [--pad BYTES]\n"
                 "       %s --listen ADDR --to NAME [--depth D] [--requests R] [--seconds S]\n"
                 "          [--warmup S] [--name PREFIX] [--trace FILE]\n",
                 program, program);
    return 2;
}

bool LoadOptions::Parse(int argc, char** argv)
{
    // Set before the pairs are read so that --name can replace it; the process id keeps the names
    // of two runs at once apart.
    prefix = "Business_Load" + std::to_string(getpid()) + "_";
    // The program's name plus whole pairs makes argc odd: two options give 5. An even argc means
    // an option without its value.
    if (argc % 2 == 0)
        return false;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!Take(argv[i], argv[i + 1]))
            return false;
    return Valid();
}

std::string LoadOptions::ReceiverOf(unsigned connection) const
{
    // With --to-each Peer_ connection 3 sends to Peer_3; with --to the number plays no part.
    return toEach.empty() ? to : toEach + std::to_string(connection);
}

bool LoadOptions::Take(const std::string& option, const char* value)
{
    // Numbers are converted without an error report: text that starts with no number becomes 0,
    // which Valid refuses for connections, depth, requests and seconds, but accepts for threads,
    // pad and warmup.
    if (option == "--router")
        router = value;
    else if (option == "--listen")
        listen = value;
    else if (option == "--to")
        to = value;
    else if (option == "--to-each")
        toEach = value;
    else if (option == "--name")
        prefix = value;
    else if (option == "--trace")
        trace = value;
    else if (option == "--connections")
        connections = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    else if (option == "--depth")
        depth = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    else if (option == "--threads")
        threads = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    else if (option == "--pad")
        pad = std::strtoull(value, nullptr, 10);
    else if (option == "--requests")
        requests = std::strtoull(value, nullptr, 10);
    else if (option == "--seconds")
        seconds = std::strtod(value, nullptr);
    else if (option == "--warmup")
        warmup = std::strtod(value, nullptr);
    else
        return false;
    return true;
}

bool LoadOptions::Valid() const
{
    // Comparing the two empty() results works as an exclusive or: both given or neither given
    // fails, exactly one passes.
    const bool oneTarget = router.empty() != listen.empty();
    const bool oneReceiver = to.empty() != toEach.empty();
    // A listener takes exactly one connection, the plug-in's, which it knows by --to.
    const bool listenerFits = !Listening() || (connections == 1 && !to.empty());
    return oneTarget && oneReceiver && listenerFits && connections > 0 && connections <= 1000 && depth > 0 &&
           depth <= 4096 && pad <= 9'000'000 && requests > 0 && seconds > 0 && seconds <= 600 &&
           warmup >= 0 && warmup <= 60;
}

} // namespace RurazeBench
