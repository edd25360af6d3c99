// A guard for work that must end: a stop, a destruction, a notified wait.
// A run that has not finished within its limit is a hang, and the test
// binary aborts with a line instead of hanging.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace RurazeTest {

template <class Work> void FinishWithin(std::chrono::seconds limit, const char* what, Work&& work)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread runner([&] {
        work();
        done.set_value();
    });
    if (finished.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not finish within %lld s\n", what,
                     static_cast<long long>(limit.count()));
        std::abort();
    }
    runner.join();
}

} // namespace RurazeTest
