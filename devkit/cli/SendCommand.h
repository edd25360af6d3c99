// `ruraze send`: sends one request as an application and prints its answer
// as indented JSON; for "All", every answer under a line that names the
// connection it came from. --json prints one JSON line per answer instead,
// -q none. The names are checked against the app registry first, and what
// the request cannot be meant to do is warned of (RequestCheck).
//
// It connects to the router as a request tool ("ruraze.send"), not as the
// application it speaks for: the peer registered under that name keeps
// receiving what is addressed to it, and the router routes back to the tool
// only the answers to the tool's own request, and tells it at once when
// nobody registered the receiver. --take-name is for standing in for a peer
// outright: the tool registers the name itself and, while it runs, takes
// that name's traffic from the peer that holds it.
#pragma once

#include "devkit/cli/Command.h"
#include "devkit/client/RequestBuilder.h"

#include <string>

namespace RurazeDevkit {

class SendCommand
{
public:
    // The exit codes.
    static constexpr int kSuccess = 0;      // every answer "Success"
    static constexpr int kFailure = 1;      // an answer "Failure" (any one, for "All")
    static constexpr int kUsage = 2;        // bad usage, no router, or the router went away
    static constexpr int kTimedOut = 3;     // no answer (or not every answer, for "All") in time
    static constexpr int kNotDelivered = 4; // nobody registered the receiver
    // The longest --wait, an hour: a "Timeout" the packages carry.
    static constexpr double kLongestWait = 3600;

    struct Options
    {
        RequestDraft request;
        std::string router;       // empty: the default address
        double wait = 5;          // seconds to wait for the answer (fractions too)
        bool exactSender = false; // the names as they are: no "Business_" added to --as, no registry look-up
        bool takeName = false;    // register --as at the router instead of connecting as a tool
        bool json = false;        // one JSON line per answer, with the connection it came from
        bool quiet = false;       // no answers and no progress line: the exit code alone
    };
    // One of the exit codes above. ACTION_OR_JSON and --param may be "-"
    // (standard input) or "@FILE".
    static int Run(const Options& options);
    static Command Register(CLI::App& parent);
};

} // namespace RurazeDevkit
