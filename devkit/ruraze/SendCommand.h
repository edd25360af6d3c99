// `ruraze send`: connects to the router as an application, sends one request
// and prints its answer as indented JSON.
#pragma once

#include "devkit/ruraze/CommandLine.h"
#include "devkit/ruraze/RequestBuilder.h"

#include <string>

namespace RurazeDevkit {

class SendCommand
{
public:
    struct Options
    {
        RequestDraft request;
        std::string router;       // empty: the default address
        int wait = 5;             // seconds to wait for the answer
        bool exactSender = false; // --as is the registered name itself (no "Business_" added)
    };
    // 0 on "Success"; 1 on "Failure" or no answer in time; 2 on bad usage or no router.
    // ACTION_OR_JSON and --param may be "-" (standard input) or "@FILE".
    static int Run(const Options& options);
    static Command Register(CLI::App& parent);
};

} // namespace RurazeDevkit
