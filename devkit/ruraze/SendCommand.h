// `ruraze send`: connects to the router as an application, sends one request
// and prints its answer as indented JSON.
#pragma once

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
    static int Run(const Options& options);
};

} // namespace RurazeDevkit
